/*
 * Builds a small resource folder on disk, points the main bundle at it, and checks resource
 * lookup, translated strings, language choice and the info dictionary. A test picks its languages
 * through use(), which sets the main bundle again and hands it back, so files written beforehand
 * are there to be read. The main bundle is shared by the process, so the fixture resets it after
 * each test. A separate suite at the end reads the shipped English and German string tables and
 * compares them.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class BundleTest : public ::testing::Test
{
protected:
    // German has no OnlyEnglish key and the French table lacks a semicolon; the fallback tests
    // depend on both gaps.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write("HelpList.plist", "<plist><dict><key>Array</key><array/></dict></plist>");
        write("kernels/SetAlpha.cifilter", "kernel");
        write("en.lproj/Localizable.strings", "\"Erase\" = \"Erase\";\n\"Version\" = \"Version\";\n\"OnlyEnglish\" = \"English text\";\n");
        write("de.lproj/Localizable.strings", "/* German */\n\"Erase\" = \"Entfernen\";\n\"Version\" = \"Version\";\n");
        write("de.lproj/Local.png", "png");
        write("fr.lproj/Localizable.strings", "\"Erase\" = \"Effacer\"\n"); // missing ';'
    }
    // Runs before the temporary folder is deleted, so the main bundle is not left set to a folder
    // that has gone.
    void TearDown() override { Bundle::setMainBundleForTesting(QString()); }

    // Makes parent folders as needed and replaces a file that already exists. A failed ASSERT here
    // leaves this helper but not the test that called it.
    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    Bundle& use(const QStringList& languages)
    {
        Bundle::setMainBundleForTesting(dir.path(), languages);
        return Bundle::mainBundle();
    }

    QTemporaryDir dir;
};

TEST_F(BundleTest, FindsResourcesByNameAndType)
{
    Bundle& bundle = use({"de"});
    struct Case
    {
        QString name, type;
        QString expected; // relative to the folder; empty = not found
    };
    // A name may carry its own extension or a subfolder, and Local.png is found inside de.lproj
    // although the caller never names that folder. Names that climb out, are absolute or are empty
    // give an empty path.
    const Case cases[] = {
        {"HelpList", "plist", "HelpList.plist"},
        {"HelpList.plist", "", "HelpList.plist"},
        {"kernels/SetAlpha", "cifilter", "kernels/SetAlpha.cifilter"},
        {"Local", "png", "de.lproj/Local.png"},
        {"Missing", "plist", ""},
        {"../escape", "plist", ""},
        {"/etc/passwd", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + "." + c.type).toStdString());
        const QString path = bundle.pathForResource(c.name, c.type);
        EXPECT_EQ(path, c.expected.isEmpty() ? QString() : dir.filePath(c.expected));
    }
}

TEST_F(BundleTest, LocalizedStringsFallBackToEnglishThenTheKey)
{
    struct Case
    {
        QStringList languages;
        QString key, expected;
    };
    // German is found for de-AT by dropping the region. OnlyEnglish comes from the English table
    // even though English is not among the languages, and a key in neither table comes back as
    // itself.
    const Case cases[] = {
        {{"de-AT", "en"}, "Erase", "Entfernen"},
        {{"de"}, "OnlyEnglish", "English text"},
        {{"de"}, "kStringNoTranslation", "kStringNoTranslation"},
        {{"ja"}, "Erase", "Erase"},
        {{"fr"}, "Erase", "Erase"}, // malformed table: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString() + " " + c.key.toStdString());
        EXPECT_EQ(use(c.languages).localizedString(c.key), c.expected);
    }
    // A table name that climbs out of the language folder yields the key; the ordinary German
    // table would have given Entfernen.
    EXPECT_EQ(use({"de"}).localizedString("Erase", "../../Localizable"), QStringLiteral("Erase"));
}

TEST_F(BundleTest, PreferredLocalizationsFollowTheUsersLanguages)
{
    // English is not added when a user language matches; it stands in when none does, as with ja.
    // The full list of localizations stays the same whatever the languages are.
    EXPECT_EQ(use({"de-DE", "fr"}).preferredLocalizations(), (QStringList{"de", "fr"}));
    EXPECT_EQ(use({"ja"}).preferredLocalizations(), (QStringList{"en"}));
    EXPECT_EQ(use({"ja"}).localizations(), (QStringList{"de", "en", "fr"}));
}

TEST_F(BundleTest, InfoDictionaryHasNameAndVersionsAndHonoursInfoPlist)
{
    Bundle& bundle = use({"en"});
    EXPECT_EQ(bundle.infoDictionary().string("CFBundleName"), QStringLiteral("Kelvane"));
    EXPECT_FALSE(bundle.infoDictionary().string("CFBundleShortVersionString")->isEmpty());
    EXPECT_FALSE(bundle.infoDictionary().string("CFBundleVersion")->isEmpty());

    // A plist adds its keys to the built-in ones, so CFBundleName must survive a file that does
    // not mention it.
    write("Info.plist", "<plist><dict><key>CFBundleHelpBookName</key><string>Help</string></dict></plist>");
    Bundle& reloaded = use({"en"});
    EXPECT_EQ(reloaded.objectForInfoDictionaryKey("CFBundleHelpBookName"), Value("Help"));
    EXPECT_EQ(reloaded.objectForInfoDictionaryKey("CFBundleName"), Value("Kelvane"));

    // A key without a value makes the plist malformed, and the built-in name must still be
    // answered.
    write("Info.plist", "<plist><dict><key>broken</key></dict></plist>");
    EXPECT_EQ(use({"en"}).objectForInfoDictionaryKey("CFBundleName"), Value("Kelvane"));
}

TEST_F(BundleTest, MissingFolderAnswersNothingWithoutFailing)
{
    Bundle::setMainBundleForTesting(dir.filePath("nowhere"));
    Bundle& bundle = Bundle::mainBundle();
    EXPECT_TRUE(bundle.pathForResource("HelpList", "plist").isEmpty());
    EXPECT_EQ(bundle.localizedString("Erase"), QStringLiteral("Erase"));
    // Even the English fallback is absent here, because the folder holds no en.lproj.
    EXPECT_TRUE(bundle.preferredLocalizations().isEmpty());
}

} // namespace

namespace {

TEST(ShippedStringsTest, GermanHasEveryEnglishKeyInThisPlatformsTerms)
{
    QString error;
    const auto english = StringsFile::readFile(QStringLiteral(KELVANE_RESOURCES_DIR "/en.lproj/Localizable.strings"), &error);
    // The tables are dereferenced below, so a file that cannot be read has to end the test here.
    ASSERT_TRUE(english) << error.toStdString();
    const auto german = StringsFile::readFile(QStringLiteral(KELVANE_RESOURCES_DIR "/de.lproj/Localizable.strings"), &error);
    ASSERT_TRUE(german) << error.toStdString();
    // The check runs from English to German: an additional German key does not fail it.
    for (auto it = english->cbegin(); it != english->cend(); ++it)
        EXPECT_TRUE(german->contains(it.key())) << "no German for " << it.key().toStdString();
    // The desktop's words, not another platform's: "Datei", "Speichern", "Einfügen", "Rückgängig".
    EXPECT_EQ(german->value("File"), "Datei");
    EXPECT_EQ(german->value("Save"), "Speichern");
    EXPECT_EQ(german->value("Paste"), "Einfügen");
    EXPECT_EQ(german->value("Undo"), "Rückgängig");
    // The search is case-sensitive and matches inside words, hence both spellings of some terms.
    // The failure message names the key whose value holds the term.
    for (auto it = german->cbegin(); it != german->cend(); ++it)
        for (const char* foreign : {"Ablage", "Sichern", "sichern", "Einsetzen", "Widerrufen", "widerrufen"})
            EXPECT_FALSE(it.value().contains(QLatin1String(foreign))) << it.key().toStdString();
}

} // namespace
