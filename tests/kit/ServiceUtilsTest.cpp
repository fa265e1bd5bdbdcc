/*
 * Runs the static ServiceUtils helpers against tables of inputs and expected answers. Much of what
 * the helpers read is shared by the whole process: the system version, the screen scales, the
 * network test, the main bundle, the panel service and a cache folder on disk. A test therefore
 * installs its replacement first, calls the helper, and then puts the old state back, either in
 * its own body or in a fixture's TearDown. Without that step a later test would run against
 * leftovers. The fixtures at the end build on each other: the alert tests reuse the temporary
 * bundle of the help tests.
 */
#include "kit/ServiceUtils.h"

#include "FakeEditorServices.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ServiceUtilsTest, CurrentVersionCompareComparesTheComponentsBothVersionsHave)
{
    struct Case
    {
        // An empty string clears the override, so such a row compares with 10.8.5, the version the
        // last check of this test expects.
        const char* running;
        const char* given;
        // The sign tells how the given version stands to the running one: -1 for an older one such
        // as 10.7 against 10.8.5, 1 for a newer one such as 10.9.
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},           {"", "10.7", -1},        {"", "10.9", 1},        {"", "10.8", 0},
        {"", "10.8.5.1", 0},   {"", "10.8.5", 0},       {"", "10.8.6", 1},      {"", "10", 0},
        {"", "11", 1},         {"", "9.9.9", -1},       {"", "10.x.5", -1},     {"", "10.10", 1},
        {"10.6.8", "10.7", 1}, {"10.6.8", "10.6", 0},   {"", "10.8b", 0},       {"", "99999999999", 1},
    };
    for (const Case& c : cases) {
        ServiceUtils::setSystemVersionForTesting(QString::fromLatin1(c.running));
        EXPECT_EQ(ServiceUtils::currentVersionCompare(QString::fromLatin1(c.given)), c.expected)
            << "running " << ServiceUtils::systemVersion().toStdString() << ", given " << c.given;
    }
    // The override is static and outlives the test, so it has to be cleared here. The check after
    // it also pins the version that the rows with an empty running version rely on.
    ServiceUtils::setSystemVersionForTesting({});
    EXPECT_EQ(ServiceUtils::systemVersion(), "10.8.5");
}

TEST(ServiceUtilsTest, PluginFlagsMatchWholeArgumentsOfTheManagerElseOfTheProcess)
{
    ScopedEditorServices editor;
    struct Case
    {
        QStringList arguments;
        bool pluginMode;
        bool photoshopOwner;
    };
    // The position of a flag in the list does not matter, but its exact spelling does: a longer
    // word, a prefix, an attached "=1" or lower case makes it an ordinary argument. The Lightroom
    // flag in the first row must not count as Photoshop ownership. The last row is an empty list,
    // which is still a list and differs from having none, the state tested after the loop.
    const Case cases[] = {
        {{"/tmp/image.tiff", "-TKLightroomPluginOwner", "-TKPluginMode"}, true, false},
        {{"-TKPluginMode", "/tmp/image.tiff", "-TKPhotoshopPluginOwner"}, true, true},
        {{"/tmp/image.tiff", "-TKPluginModeX", "x-TKPhotoshopPluginOwner"}, false, false},
        {{"-TKPluginMode=1", "-tkpluginmode"}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        editor->arguments = c.arguments;
        EXPECT_EQ(ServiceUtils::isPluginMode(), c.pluginMode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(ServiceUtils::isPhotoshopPluginOwner(), c.photoshopOwner) << c.arguments.join(' ').toStdString();
    }

    // Without the manager's list the process's own arguments (this test program's) count.
    editor->arguments.reset();
    EXPECT_FALSE(ServiceUtils::isPluginMode());
}

TEST(ServiceUtilsTest, ValidateEmailMatchesTheWholeString)
{
    // The last domain part passes with two to four letters (co, com, info) and fails with one or
    // six. An underscore is accepted before the @ but not in the domain. The rows with a blank at
    // either end, and the one with a second address after a line break, fail because the pattern
    // has to cover the whole string, not just one line or a part of it.
    const std::pair<const char*, bool> cases[] = {
        {"user@example.com", true},
        {"first.last+tag%x_y-z@mail.example.co", true},
        {"a@b.info", true},
        {"UPPER@EXAMPLE.DE", true},
        {"user@example.c", false},
        {"user@example.museum", false},
        {"user@example.com ", false},
        {" user@example.com", false},
        {"us er@example.com", false},
        {"user@example", false},
        {"@example.com", false},
        {"user@@example.com", false},
        {"user@exa_mple.com", false},
        {"", false},
        {"user@example.com\nother@example.com", false},
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(ServiceUtils::validateEmail(QString::fromLatin1(address)), valid) << address;
}

TEST(ServiceUtilsTest, TextFieldValidationRefusesLeadingBlanksAndOddAccountNames)
{
    struct Case
    {
        QString text;
        // Expected answers for the field types 0, 1 and 2, then for isTextFieldStringValid, which
        // takes no type.
        bool type0, type1, type2, older;
    };
    // A leading blank is refused by all four checks, also the Unicode em space 0x2003, so testing
    // for an ASCII space would not do. Types 0 and 1 accept the rest. Type 2 and the older check
    // both refuse the underscore and the accented letter, but they part on "two words": the older
    // one allows a space inside the text. Empty text passes everywhere.
    const Case cases[] = {
        {"", true, true, true, true},
        {"abc123", true, true, true, true},
        {"user_name1", true, true, false, false},
        {" abc", false, false, false, false},
        {"\nabc", false, false, false, false},
        {QString(QChar(0x2003)) + "abc", false, false, false, false},
        {"two words", true, true, false, true},
        {QStringLiteral("caf\u00e9"), true, true, false, false},
    };
    for (const Case& c : cases) {
        const std::string shown = c.text.toStdString();
        EXPECT_EQ(ServiceUtils::isTextFieldStringValidForTextFieldType(c.text, 0), c.type0) << shown;
        EXPECT_EQ(ServiceUtils::isTextFieldStringValidForTextFieldType(c.text, 1), c.type1) << shown;
        EXPECT_EQ(ServiceUtils::isTextFieldStringValidForTextFieldType(c.text, 2), c.type2) << shown;
        EXPECT_EQ(ServiceUtils::isTextFieldStringValid(c.text), c.older) << shown;
    }
}

TEST(ServiceUtilsTest, RetinaTestsReadTheMainAndTheFirstScreen)
{
    using Factors = ServiceUtils::ScreenScaleFactors;
    struct Case
    {
        // The first value is the one isRetina depends on, the second the one parentScreenIsRetina
        // depends on. The mixed rows 2.0/1.0 and 1.0/2.0 would expose a mix-up of the two. A
        // missing value counts as not retina.
        Factors factors;
        bool retina;
        bool parentRetina;
    };
    const Case cases[] = {
        {{2.0, 1.0}, true, false},
        {{1.0, 2.0}, false, true},
        {{1.0, 1.0}, false, false},
        {{std::nullopt, std::nullopt}, false, false},
    };
    for (const Case& c : cases) {
        // The lambda refers to c, so it may be called only during this pass of the loop. The next
        // pass, or the reset after the loop, replaces it.
        ServiceUtils::setScreenScaleFactorsSourceForTesting([&] { return c.factors; });
        EXPECT_EQ(ServiceUtils::isRetina(), c.retina);
        EXPECT_EQ(ServiceUtils::parentScreenIsRetina(), c.parentRetina);
    }
    ServiceUtils::setScreenScaleFactorsSourceForTesting({});
}

TEST(ServiceUtilsTest, ConnectedToNetworkAsksTheInstalledTest)
{
    // Both answers are tried, so a helper that returned a constant would fail one of the passes.
    for (bool reachable : {true, false}) {
        ServiceUtils::setReachabilityTestForTesting([reachable] { return reachable; });
        EXPECT_EQ(ServiceUtils::connectedToNetwork(), reachable);
    }
    ServiceUtils::setReachabilityTestForTesting({});
}

// Lets a test build a bundle out of files in a temporary folder. Files go in through write, then
// the test passes the folder to setMainBundleForTesting.
class BundleFixture : public ::testing::Test
{
protected:
    // Runs before dir is destroyed, so the main bundle is moved off the temporary folder while
    // that folder still exists.
    void TearDown() override { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void write(const QString& name, const QByteArray& contents)
    {
        // A name may contain a folder, as in "de.lproj/Localizable.strings", and QFile does not
        // create missing folders itself.
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile file(dir.filePath(name));
        // A failed ASSERT leaves just this helper, not the calling test, and it requires the
        // function to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The contents reach the disk when file goes out of scope, so they are complete once the
        // helper returns.
        file.write(contents);
    }

    QTemporaryDir dir;
};

using ServiceUtilsHelpTest = BundleFixture;

TEST_F(ServiceUtilsHelpTest, HelpArrayIsTheSelectedTabsElementOrTheLast)
{
    // The outer array holds one inner array per tab, here two, each with a single entry whose text
    // tells which one was picked.
    write("HelpList.plist", R"(<plist version="1.0"><dict><key>Array</key><array>
        <array><dict><key>helpText</key><string>draw</string></dict></array>
        <array><dict><key>helpText</key><string>adjust</string></dict></array>
        </array></dict></plist>)");
    Bundle::setMainBundleForTesting(dir.path());
    ScopedEditorServices editor;

    // With two elements, tabs 0 and 1 pick their own. Tabs 2 and 7 lie past the end and fall back
    // to the last element instead of failing.
    const std::pair<unsigned long, const char*> cases[] = {{0, "draw"}, {1, "adjust"}, {2, "adjust"}, {7, "adjust"}};
    for (const auto& [tab, text] : cases) {
        editor->selectedTab = tab;
        const Value help = ServiceUtils::getHelpArray();
        // Has to be an ASSERT, since the following lines dereference the pointer.
        ASSERT_NE(help.arrayPointer(), nullptr) << tab;
        ASSERT_EQ(help.arrayPointer()->size(), 1u);
        EXPECT_EQ(help.arrayPointer()->front().dictionary()->string("helpText"), QString::fromLatin1(text));
    }
}

TEST_F(ServiceUtilsHelpTest, HelpArrayIsNullWithoutAList)
{
    Bundle::setMainBundleForTesting(dir.path());
    EXPECT_TRUE(ServiceUtils::getHelpArray().isNull());

    write("HelpList.plist", "<plist><dict><key>Array</key><array/></dict></plist>");
    // The bundle is installed a second time so that the next answer comes from one set up after
    // the list was written.
    Bundle::setMainBundleForTesting(dir.path());
    // An empty list has no last element to fall back on, so the answer is null just as without the
    // file.
    EXPECT_TRUE(ServiceUtils::getHelpArray().isNull());
}

TEST_F(ServiceUtilsHelpTest, CurrentLocalizationIsThePreferredOneElseEnglish)
{
    write("de.lproj/Localizable.strings", "\"Ok\" = \"OK\";");
    write("en.lproj/Localizable.strings", "\"Ok\" = \"Ok\";");
    // Both languages exist in the folder, so "de" can win only through the preference, not because
    // it is the sole choice.
    Bundle::setMainBundleForTesting(dir.path(), {"de"});
    EXPECT_EQ(ServiceUtils::currentLocalization(), "de");

    QTemporaryDir bare;
    // This bundle has neither French nor English files, yet the answer is "en": the fallback does
    // not depend on an English folder being there.
    Bundle::setMainBundleForTesting(bare.path(), {"fr"});
    EXPECT_EQ(ServiceUtils::currentLocalization(), "en");
}

TEST(ServiceUtilsFoldersTest, SharingPhotosLiesInTheApplicationsOwnCacheFolder)
{
    const QString folder = ServiceUtils::sharingPhotosDirectory();
    EXPECT_EQ(folder, FileLocations::cachesDirectory() + "/SharingPhotos");
    // The added slash makes this a test for a real subfolder. Without it, a sibling whose name
    // merely starts with the same text would pass too.
    EXPECT_TRUE(folder.startsWith(ServiceUtils::applicationCashesDirrectory() + '/'));
    EXPECT_EQ(ServiceUtils::appLibraryDir(), FileLocations::applicationSupportDirectory());
    EXPECT_EQ(ServiceUtils::getApplicationName(), "KelvanePRO");
}

class ServiceUtilsUploadTest : public ::testing::Test
{
protected:
    // The name chosen for an upload depends on what the folder already holds, so files left by an
    // earlier run would change the expected names.
    void SetUp() override { FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory()); }
    void TearDown() override { FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory()); }

    static std::shared_ptr<AppImage> image()
    {
        // Six by four pixels at four bytes each, 96 bytes in all, which matches the size and
        // format given to Bitmap::make.
        std::vector<std::uint8_t> pixels(6 * 4 * 4, 0x80);
        return AppImage::withBitmap(Bitmap::make(6, 4, PixelFormat::rgba8(), std::move(pixels)));
    }
    // Occupies a name in the sharing folder. The text "taken" lets the test see later whether an
    // upload wrote over the file.
    static void touch(const QString& name)
    {
        QDir().mkpath(ServiceUtils::sharingPhotosDirectory());
        QFile file(ServiceUtils::sharingPhotosDirectory() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("taken");
    }
    // Exports the small image without properties. The default null error means the helper must
    // also work when the caller wants no error details.
    static QString upload(ServiceUtils::Error* error = nullptr)
    {
        return ServiceUtils::preparedImagePathToExportImageImageProperties(error, *image(), {});
    }
};

TEST_F(ServiceUtilsUploadTest, UploadFileTakesTheFirstFreeName)
{
    struct Case
    {
        QStringList existing;
        QString expected;
    };
    // The search starts at the plain name and then tries 2, 3 and so on. The last row shows that
    // it takes the first gap, not one more than the highest number: with just " 2" present, the
    // plain name is free and is used.
    const Case cases[] = {
        {{}, "KelvaneExportedImage.jpg"},
        {{"KelvaneExportedImage.jpg"}, "KelvaneExportedImage 2.jpg"},
        {{"KelvaneExportedImage.jpg", "KelvaneExportedImage 2.jpg"}, "KelvaneExportedImage 3.jpg"},
        {{"KelvaneExportedImage 2.jpg"}, "KelvaneExportedImage.jpg"},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not once per row, so the file uploaded for the previous row
        // has to be cleared here.
        FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory());
        for (const QString& name : c.existing)
            touch(name);
        const QString path = upload();
        EXPECT_EQ(path, ServiceUtils::sharingPhotosDirectory() + '/' + c.expected);
        for (const QString& name : c.existing) {
            QFile file(ServiceUtils::sharingPhotosDirectory() + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "taken") << "overwrote " << name.toStdString();
        }
    }
}

TEST_F(ServiceUtilsUploadTest, UploadFileIsAJpegWithTheGivenProperties)
{
    const Dictionary properties{{"{TIFF}", Dictionary{{"Make", "Kelvane Test Camera"}}}};
    const QString path = ServiceUtils::preparedImagePathToExportImageImageProperties(nullptr, *image(), properties);
    ASSERT_FALSE(path.isEmpty());

    // A copy of the user's photo: only the user may read it, or list the folder.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(ServiceUtils::sharingPhotosDirectory()).permissions() & 0x0077, 0);

    // The result is judged by reading the file back, so type, size and camera name come from what
    // was really written and not from the arguments.
    auto source = ImageSource::createWithFile(path);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->type(), "public.jpeg");
    const Dictionary written = source->propertiesAtIndex(0);
    EXPECT_EQ(written.integer("PixelWidth"), 6);
    EXPECT_EQ(written.dictionary("{TIFF}").string("Make"), "Kelvane Test Camera");
}

TEST_F(ServiceUtilsUploadTest, FailuresAnswerNoPath)
{
    // An image without a bitmap: no path and the error left alone.
    ServiceUtils::Error error{"untouched", 1, {}};
    // The error was filled with a recognisable value beforehand. Finding it again shows that this
    // failure is reported by the empty path alone.
    EXPECT_TRUE(ServiceUtils::preparedImagePathToExportImageImageProperties(&error, AppImage(), {}).isEmpty());
    EXPECT_EQ(error.domain, "untouched");

    // A file where the folder should be: the write fails with the I/O status.
    FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory());
    QFile blocker(ServiceUtils::sharingPhotosDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(upload(&error).isEmpty());
    EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(error.code, -36);
    // The blocker is a plain file, so it is removed as a file to leave the path free for later
    // tests.
    QFile::remove(ServiceUtils::sharingPhotosDirectory());
}

} // namespace

namespace {

// Records the window each alert sheet is attached to.
class RecordingPanelService : public ImmediatePanelService
{
public:
    // Notes the window, then lets the inherited service handle the request, whose alerts list the
    // test reads afterwards.
    void beginAlertSheet(const AlertRequest& request, Window* window,
                         std::function<void(AlertAnswer)> completion) override
    {
        windows.push_back(window);
        ImmediatePanelService::beginAlertSheet(request, window, std::move(completion));
    }
    // In the order of the calls. The pointers are not owned, and an entry is null when there was
    // no window to attach to.
    std::vector<Window*> windows;
};

// Swaps the shared panel service for the recording one during a test, so that alerts can be
// inspected afterwards.
class ServiceUtilsAlertTest : public BundleFixture
{
protected:
    void SetUp() override
    {
        auto service = std::make_unique<RecordingPanelService>();
        // The plain pointer has to be taken before the move. It stays usable until TearDown,
        // because the shared slot owns the service up to then.
        panels = service.get();
        previous = PanelService::setShared(std::move(service));
    }
    void TearDown() override
    {
        PanelService::setShared(std::move(previous));
        // This override replaces the inherited TearDown, so it must be called explicitly or the
        // main bundle would keep pointing at the temporary folder.
        BundleFixture::TearDown();
    }

    RecordingPanelService* panels = nullptr;
    std::unique_ptr<PanelService> previous;
};

TEST_F(ServiceUtilsAlertTest, DropdownAlertIsASheetOnTheMainWindowWithTheLocalizedText)
{
    write("de.lproj/Localizable.strings", "\"kNoNetwork\" = \"Keine Verbindung\";\n\"Ok\" = \"Gut\";");
    Bundle::setMainBundleForTesting(dir.path(), {"de"});
    ScopedEditorServices editor;
    Window window(Rect(0, 0, 300, 200));
    editor->window = &window;

    ServiceUtils::displayDropdownAlertViewWithMessage("kNoNetwork");
    ServiceUtils::displayDropdownAlertViewWithMessage("kUntranslated");
    // The third call has no main window to attach its sheet to. It must still present the alert,
    // with a null window.
    editor->window = nullptr;
    ServiceUtils::displayDropdownAlertViewWithMessage("kNoNetwork");

    ASSERT_EQ(panels->alerts.size(), 3u);
    EXPECT_EQ(panels->alerts[0].messageText, "Keine Verbindung");
    EXPECT_EQ(panels->alerts[0].informativeText, "");
    // The button title goes through the same string table as the message: the key "Ok" turns into
    // "Gut".
    EXPECT_EQ(panels->alerts[0].buttons, std::vector<std::string>{"Gut"});
    // A key without a translation is shown as it stands, so the user still gets some text.
    EXPECT_EQ(panels->alerts[1].messageText, "kUntranslated");
    EXPECT_EQ(panels->windows, (std::vector<Window*>{&window, &window, nullptr}));
}

} // namespace
