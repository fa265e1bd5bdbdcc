/*
 * Checks the settings store: typed reads, the order in which values are looked up, and the file on
 * disk. A read takes the app's own value first, then the global domain, then the registered
 * defaults. A change shows in memory at once and reaches the file when the main queue is drained
 * or at synchronize, which also takes in what another process wrote. Damaged files are kept under
 * another name, and tests that could block or that depend on process exit run in a child.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::useTemporaryStoreForTesting(); }
    // Bound while the fixture is built, before SetUp runs, so the shared object has to keep its
    // address when SetUp switches it to a temporary store.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
};

TEST_F(UserDefaultsTest, MissingKeysAnswerNothingNoOrZero)
{
    // The typed reads below answer false or 0 for a missing key just as for a stored false or 0;
    // objectForKey is the read that tells them apart.
    EXPECT_TRUE(defaults.objectForKey("kShowWelcomeScreenOnStartupKey").isNull());
    EXPECT_FALSE(defaults.boolForKey("kShowWelcomeScreenOnStartupKey"));
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 0);
    EXPECT_EQ(defaults.doubleForKey("x"), 0.0);
    EXPECT_EQ(defaults.stringForKey("k_Double_Click_Action"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("x"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("TKYouTubeVideoLoadedVideosLinks"), std::nullopt);
}

TEST_F(UserDefaultsTest, TypedReadsConvertStringsAndNumbers)
{
    struct Case
    {
        const char* name;
        Value stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    // An integer read of a string skips leading blanks and stops at the first character that does
    // not fit: " 12px" gives 12 and "0.25" gives 0. A double read takes "0.25" but answers 0.0 for
    // " 12px". As a boolean " 12px" counts as true and "0.25" as false, while the number 2.5 is
    // true and its integer is cut to 2.
    const Case cases[] = {
        {"yes", true, true, 1, 1.0, QStringLiteral("1")},
        {"integer", 2, true, 2, 2.0, QStringLiteral("2")},
        {"double", 2.5, true, 2, 2.5, QStringLiteral("2.5")},
        {"string YES", "YES", true, 0, 0.0, QStringLiteral("YES")},
        {"string true", "true", true, 0, 0.0, QStringLiteral("true")},
        {"numeric string", " 12px", true, 12, 0.0, QStringLiteral(" 12px")},
        {"decimal string", "0.25", false, 0, 0.25, QStringLiteral("0.25")},
        {"other string", "hide bottom menu", false, 0, 0.0, QStringLiteral("hide bottom menu")},
        {"array", Value::Array{1}, false, 0, 0.0, std::nullopt},
        {"dictionary", Dictionary{{"a", 1}}, false, 0, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same key, so a value of one type must fully replace that of
        // another.
        defaults.setObjectForKey(c.stored, "key");
        EXPECT_EQ(defaults.objectForKey("key"), c.stored);
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("key"), c.asString);
    }
    // These two rely on the last case of the table, whose dictionary is still stored under the
    // key.
    EXPECT_EQ(defaults.arrayForKey("key"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("key")->integer("a"), 1);
}

TEST_F(UserDefaultsTest, StoredValuesWinOverGlobalThenRegistered)
{
    // Registered values are the last resort. The second key is registered as false to show that
    // the global domain, which answers true for it in a temporary store, is asked first.
    defaults.registerDefaults(Dictionary{{"DrawingToolbarControllerEraseQualityTag", 1},
                                         {"AppleMiniaturizeOnDoubleClick", false}});
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 1);
    EXPECT_TRUE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick")); // global before registered

    defaults.setIntegerForKey(2, "DrawingToolbarControllerEraseQualityTag");
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 2);
    defaults.setGlobalDomainForTesting(Dictionary{{"AppleMiniaturizeOnDoubleClick", false}});
    EXPECT_FALSE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
    defaults.setBoolForKey(true, "AppleMiniaturizeOnDoubleClick"); // stored in the app's own values
    EXPECT_TRUE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
    // The setter wrote to the app's own values, so the global domain must still hold false.
    EXPECT_EQ(defaults.globalDomain().boolean("AppleMiniaturizeOnDoubleClick"), false);

    // Removing takes away the app's own value only, and the registered 1 shows through again.
    defaults.removeObjectForKey("DrawingToolbarControllerEraseQualityTag");
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 1);
    defaults.setObjectForKey(Value(), "AppleMiniaturizeOnDoubleClick"); // null removes
    EXPECT_FALSE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
}

TEST_F(UserDefaultsTest, ValuesSurviveSynchronizeAndReopen)
{
    const Dictionary videos{{"RemoveUnwantedObjectTutorial.mov", Value::Array{"abc", "def"}}};
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    defaults.setObjectForKey(videos, "TKYouTubeVideoLoadedVideosLinks");
    defaults.setBoolForKey(false, "ShowHelpAboutErasingModesOneTime");
    defaults.setDoubleForKey(0.5, "ratio");
    defaults.setObjectForKey(when, "when");
    defaults.setObjectForKey(QByteArray("\x01\x02", 2), "bytes");
    ASSERT_TRUE(defaults.synchronize());

    // The file on disk holds the values with their types.
    const auto onDisk = PropertyList::readFile(defaults.filePath());
    ASSERT_TRUE(onDisk && onDisk->dictionaryPointer());
    // Compared as a typed value, since a boolean read could not tell a stored false from a key
    // that was never written.
    EXPECT_EQ(onDisk->dictionaryPointer()->value("ShowHelpAboutErasingModesOneTime"), Value(false));
    EXPECT_EQ(onDisk->dictionaryPointer()->dictionary("TKYouTubeVideoLoadedVideosLinks"), videos);

    // A second store on the same path has nothing in memory from the first, so what it answers
    // comes from the file.
    UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(reopened.dictionaryForKey("TKYouTubeVideoLoadedVideosLinks"), videos);
    EXPECT_EQ(reopened.objectForKey("ShowHelpAboutErasingModesOneTime"), Value(false));
    EXPECT_EQ(reopened.doubleForKey("ratio"), 0.5);
    EXPECT_EQ(reopened.objectForKey("when"), Value(when));
    EXPECT_EQ(reopened.objectForKey("bytes"), Value(QByteArray("\x01\x02", 2)));
}

TEST_F(UserDefaultsTest, RefusesValuesWithoutAPlistForm)
{
    // The setter reports nothing, so the refusal shows only in the key staying empty.
    defaults.setObjectForKey(Value::fromObject(std::make_shared<int>(3)), "object");
    EXPECT_TRUE(defaults.objectForKey("object").isNull());
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndWhatCanBeReadIsKept)
{
    // The head holds two good settings ahead of the damage and the tail one after it, so each case
    // shows how far reading goes on.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>recent</key>\n\t<array><string>/photos/a.jpg</string></array>\n"
                            "\t<key>quality</key>\n\t<integer>2</integer>\n";
    const QByteArray tail = "\t<key>welcome</key>\n\t<true/>\n</dict>\n</plist>\n";
    struct Case
    {
        const char* name;
        QByteArray contents;
        bool welcomeKept; // the setting after the damage survives too
    };
    // The first three cases spoil one value but stay well-formed XML, so only that value is lost.
    // The last two contain no "welcome" setting at all, and the expected false is the answer for a
    // missing key.
    const Case cases[] = {
        {"a bad integer", head + "\t<key>size</key>\n\t<integer>12px</integer>\n" + tail, true},
        {"a date in another form", head + "\t<key>when</key>\n\t<date>2024-05-01 10:00</date>\n" + tail, true},
        {"an unknown element", head + "\t<key>odd</key>\n\t<color>red</color>\n" + tail, true},
        {"a key without a value", head + "\t<key>lonely</key>\n</dict>\n</plist>\n", false},
        {"a file cut short", head + "\t<key>welc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Kelvane.plist");
        {
            // The inner scope closes the file, and so writes it out, before the store opens the
            // same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        {
            // The store lives only in this scope, so the checks after it see the folder as the
            // store left it.
            UserDefaults damaged(path);
            EXPECT_EQ(damaged.integerForKey("quality"), 2);
            EXPECT_EQ(damaged.arrayForKey("recent"), Value::Array{QStringLiteral("/photos/a.jpg")});
            EXPECT_EQ(damaged.boolForKey("welcome"), c.welcomeKept);
            damaged.setIntegerForKey(7, "newSetting");
            EXPECT_TRUE(damaged.synchronize());
        }
        // The damaged file is kept aside as it was; the store now holds the readable settings and the new one.
        const QStringList aside = QDir(dir.path()).entryList({"Kelvane.plist.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.front()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.contents);
        const auto rewritten = PropertyList::readDictionaryFile(path);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->integer("quality"), 2);
        EXPECT_EQ(rewritten->integer("newSetting"), 7);
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.integerForKey("newSetting"), 7);
        // The rewritten file can be read in full, so opening it again must not set a second copy
        // aside.
        EXPECT_EQ(QDir(dir.path()).entryList({"Kelvane.plist.unreadable-*"}).size(), 1);
    }
}

TEST_F(UserDefaultsTest, AFileThatIsNoPropertyListIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelvane.plist");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG not settings at all");
    }
    // Nothing can be recovered from these bytes, yet the store starts empty, accepts changes and
    // writes a proper file at the same path.
    UserDefaults damaged(path);
    EXPECT_TRUE(damaged.objectForKey("quality").isNull());
    damaged.setBoolForKey(true, "welcome");
    EXPECT_TRUE(damaged.synchronize());
    EXPECT_EQ(QDir(dir.path()).entryList({"Kelvane.plist.unreadable-*"}).size(), 1);
    EXPECT_EQ(PropertyList::readDictionaryFile(path)->boolean("welcome"), true);
}

TEST_F(UserDefaultsTest, AStoreThatIsAPipeIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    const QString path = dir.filePath("Kelvane.plist");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The store's path is a link to the pipe, so a check that looks only at the link itself would
    // miss what lies behind it.
    ASSERT_TRUE(QFile::link(pipe, path));
    // Neither read (that would block) nor written over; the settings live for the run.
    UserDefaults store(path);
    store.setBoolForKey(true, "welcome");
    EXPECT_TRUE(store.boolForKey("welcome"));
    struct stat info{};
    // Asking for the file's status does not open the pipe, so this cannot block. It must still be
    // a pipe, not a regular file put in its place.
    ASSERT_EQ(stat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(UserDefaultsDeathTest, APipeAtTheSettingsPathNeverStallsTheStart)
{
    // The first use of the settings at start must neither open the pipe (that waits for a
    // writer for ever) nor replace it; the alarm ends a child that stalls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder imitates a configuration home, with the pipe at the place where the standard
    // store looks for its file.
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("Kelvane"));
    const QString pipe = config.filePath("Kelvane/Kelvane.plist");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The environment is changed in the child only, and before the first use of the standard
    // store. Exit code 0 means the setting was kept for the run, 2 that the store used another
    // path and the test would prove nothing, 3 that the setting was lost.
    EXPECT_EXIT(
        {
            alarm(20);
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
            UserDefaults& defaults = UserDefaults::standardUserDefaults();
            // The child ran this test from its start and made a folder of its own.
            if (defaults.filePath() != pipe) {
                // _Exit runs no destructors, so the child's folder is removed by hand on both ways
                // out.
                config.remove();
                std::_Exit(2);
            }
            defaults.setBoolForKey(true, "welcome");
            defaults.synchronize();
            const int code = defaults.boolForKey("welcome") ? 0 : 3;
            config.remove();
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(UserDefaultsDeathTest, ATestStoreLeavesNothingBehind)
{
    // Every test process makes a temporary store; thousands of runs must not fill the disk.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it takes the parent's folder from the
    // environment it inherits.
    const bool parent = !qEnvironmentVariableIsSet("KELVANE_TEST_STORE_FOLDER");
    // Optional, because only the parent makes the folder; a child that made one too would leave
    // the watched place.
    std::optional<QTemporaryDir> temporary;
    if (parent) {
        temporary.emplace();
        qputenv("KELVANE_TEST_STORE_FOLDER", QFile::encodeName(temporary->path()));
    }
    // On Unix, Qt takes its temporary folder from TMPDIR, so the stores land where the parent can
    // look for leftovers. The store is made twice because the second must not strand the folder of
    // the first. It leaves through std::exit and not _Exit, so that clean-up tied to normal
    // process exit gets to run.
    EXPECT_EXIT(
        {
            qputenv("TMPDIR", qgetenv("KELVANE_TEST_STORE_FOLDER"));
            UserDefaults::useTemporaryStoreForTesting();
            UserDefaults::useTemporaryStoreForTesting();
            UserDefaults::standardUserDefaults().setBoolForKey(true, "welcome");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    if (!parent)
        return;
    // Left set, the variable would make a repeated run of this test in the same process take
    // itself for the child.
    qunsetenv("KELVANE_TEST_STORE_FOLDER");
    // Hidden entries are included, so a leftover whose name starts with a dot counts as well.
    EXPECT_TRUE(QDir(temporary->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(UserDefaultsTest, ChangesAreWrittenOnTheNextTurnAndOtherProcessesChangesAreRead)
{
    defaults.setIntegerForKey(4, "quality");
    // Stands for the next turn of the event loop. There is no call to synchronize before it, so
    // the write must have been queued by the setter.
    Dispatch::drainMainQueue();
    EXPECT_EQ(PropertyList::readDictionaryFile(defaults.filePath())->integer("quality"), 4);

    // Another process writes the file: its values are read at the next synchronize, and a
    // change made here meanwhile is kept on top of them.
    UserDefaults other(defaults.filePath());
    other.setIntegerForKey(9, "size");
    ASSERT_TRUE(other.synchronize());
    defaults.setBoolForKey(true, "welcome");
    // The store now has an unwritten change while the file has a newer value. Synchronize must
    // merge both: "size" is taken from the file and "welcome" is laid on top, so neither writer
    // loses a setting.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("size"), 9);
    const auto onDisk = PropertyList::readDictionaryFile(defaults.filePath());
    EXPECT_EQ(onDisk->integer("quality"), 4);
    EXPECT_EQ(onDisk->integer("size"), 9);
    EXPECT_EQ(onDisk->boolean("welcome"), true);
}

TEST_F(UserDefaultsTest, ChangesPostANotification)
{
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(UserDefaults::DidChangeNotification, Value(),
                                                                  [&](const Notification&) { ++changes; });
    defaults.setBoolForKey(true, "kShowWelcomeScreenOnStartupKey");
    defaults.removeObjectForKey("kShowWelcomeScreenOnStartupKey");
    // One for the set and one for the removal. The main queue is not drained in between, so each
    // notification must arrive before the call that caused it returns.
    EXPECT_EQ(changes, 2);
}

} // namespace
