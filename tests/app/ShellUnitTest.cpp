/*
 * Tests the shell of the photo editor, from its command line to its open window. The first groups
 * call static functions directly: they parse arguments, load toolkit translations, compare desktop
 * entries with the readable file types, and create, refuse and sweep undo cache folders on disk.
 * The ShellTest cases then drive an open document through its controller, menus and synthetic key
 * events, with dialog answers queued before the step that asks for them. State is read after
 * settle, or through pumpUntil where a result may arrive later.
 */
#include "ShellTestSupport.h"
#include "support/ScopedEnvironment.h"

#include "app/DesktopIntegration.h"
#include "app/LaunchArguments.h"
#include "app/PictavoCompare.h"
#include "app/PictavoOpening.h"
#include "canvas/TKImageView.h"
#include "kit/TKSlider.h"
#include "platform/foundation/FileLocations.h"
#include "platform/services/PluginHosts.h"

#include <QMimeDatabase>
#include <QTranslator>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// imagePath has to know which options take a value, as that value would otherwise pass for the
// photo. -TKPresetPath uses up /tmp/p.vlp, so c.jpg is the result and d.jpg is ignored;
// -TKPluginMode takes none, so b.tif right after it is the photo.
TEST(LaunchArgumentsTest, ThePhotoIsTheFirstArgumentThatIsNoOptionOrOptionValue)
{
    struct Case
    {
        QStringList arguments;
        QString photo;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a.png"}, "a.png"},
        {{"-TKPluginMode", "b.tif"}, "b.tif"},
        {{"-TKPresetPath", "/tmp/p.vlp", "c.jpg", "d.jpg"}, "c.jpg"},
        {{"-platform", "offscreen", "-TKPluginOriginalImageName", "Doc", "e.png"}, "e.png"},
        {{"-TKPhotoshopPluginOwner"}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(LaunchArguments::imagePath(test.arguments), test.photo) << test.arguments.join(' ').toStdString();
}

TEST(LaunchArgumentsTest, ReadsWhatTheDesktopAndTheUserPass)
{
    using Action = LaunchArguments::CommandLine::Action;
    struct Case
    {
        QStringList arguments;
        Action action;
        QString photo;
        QString callback = {};
        int warnings = 0;
    };
    const Case cases[] = {
        {{"/photos/a.png"}, Action::Open, "/photos/a.png"},
        // What a desktop passes for %U: spaces and non-ASCII letters %-escaped.
        {{"file:///photos/my%20holiday%20%C3%A4.jpg"}, Action::Open, "/photos/my holiday ä.jpg"},
        {{"file://localhost/photos/a%25b.png"}, Action::Open, "/photos/a%b.png"},
        {{"FILE:///photos/a.png"}, Action::Open, "/photos/a.png"},
        {{"file://server/photos/a.png"}, Action::Open, {}, {}, 1},
        {{"sftp://server/photos/a.png"}, Action::Open, {}, {}, 1},
        {{"kelvane://callback?oauth_token=t"}, Action::Open, {}, "kelvane://callback?oauth_token=t"},
        {{"a.png", "kelvane://callback#x"}, Action::Open, {}, "kelvane://callback#x", 1},
        {{"a.png", "b.png", "file:///c.png"}, Action::Open, "a.png", {}, 2},
        // "--" ends the options: a photo may begin with "-", or look like an address.
        {{"--", "-x"}, Action::Open, "-x"},
        {{"--", "--version"}, Action::Open, "--version"},
        {{"--", "kelvane:photo.png"}, Action::Open, "kelvane:photo.png"},
        {{"-x"}, Action::Refuse, {}},
        {{"--verbose", "a.png"}, Action::Refuse, {}},
        {{"--version"}, Action::Version, {}},
        {{"a.png", "--help"}, Action::Help, {}},
        {{"-session", "1234", "-reverse", "a.png"}, Action::Open, "a.png"},
        {{""}, Action::Open, {}},
    };
    // The row with -session 1234 -reverse covers options meant for Qt: the first takes a value,
    // the second none, and neither may be refused.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.join(' ').toStdString());
        const LaunchArguments::CommandLine line = LaunchArguments::parse(test.arguments);
        EXPECT_EQ(line.action, test.action);
        EXPECT_EQ(line.photo, test.photo);
        EXPECT_EQ(line.callbackURL, test.callback);
        EXPECT_EQ(line.warnings.size(), test.warnings) << line.warnings.join('\n').toStdString();
        EXPECT_EQ(line.error.isEmpty(), test.action != Action::Refuse);
    }
    EXPECT_TRUE(LaunchArguments::parse({"-x"}).error.contains("kelvane -- -x"));
}

// installToolkitTranslations returns null for English, the language of the toolkit's source texts.
// For German it returns a translator that is already installed and that the caller has to delete.
TEST(DesktopIntegrationTest, TheToolkitSpeaksTheApplicationsLanguage)
{
    EXPECT_EQ(DesktopIntegration::installToolkitTranslations("en"), nullptr);
    QTranslator* german = DesktopIntegration::installToolkitTranslations("de");
    ASSERT_NE(german, nullptr) << "qt6-translations-l10n is not installed";
    // The file dialog's and the standard buttons' texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Datei&name:");
    // The translator works for the whole process, so German texts would reach later tests if it
    // stayed installed.
    QCoreApplication::removeTranslator(german);
    delete german;
    Bundle::setMainBundleForTesting(KELVANE_BUNDLE_DIR);
    EXPECT_FALSE(DesktopIntegration::applicationIcon().isNull());
}

// Looks up the suffixes of each image type named in the two desktop entries. One readable suffix
// is enough for a type to pass, so a rare suffix of a format need not be readable.
TEST(DesktopIntegrationTest, TheDesktopEntriesOfferOnlyTypesThePanelsAndDropsTake)
{
    // A file manager offers Kelvane for these types: each must be one it opens.
    const QStringList readable = PictavoOpening::readableFileTypes();
    const QMimeDatabase mimeTypes;
    for (const char* entry : {KELVANE_RESOURCES_DIR "/../desktop/org.kelvane.kelvane.desktop",
                              KELVANE_RESOURCES_DIR "/applications/org.kelvane.kelvane-edit.desktop"}) {
        SCOPED_TRACE(entry);
        QFile file(QString::fromUtf8(entry));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList types;
        // MimeType= is nine characters long, so mid(9) leaves the list itself. A semicolon at its
        // end would give an empty last type, which SkipEmptyParts drops.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("MimeType="))
                types = QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
        // Without this check a missing MimeType line would leave the loop below with nothing to
        // test, and the case would pass.
        ASSERT_FALSE(types.isEmpty());
        for (const QString& type : types) {
            const QStringList suffixes = mimeTypes.mimeTypeForName(type).suffixes();
            if (!type.startsWith("image/") || suffixes.isEmpty())
                continue;
            const bool offered = std::any_of(suffixes.begin(), suffixes.end(),
                                             [&](const QString& suffix) { return readable.contains(suffix); });
            EXPECT_TRUE(offered) << type.toStdString() << " (" << suffixes.join(' ').toStdString() << ")";
        }
    }
}

TEST(UndoCacheFolderTest, RemovesOnlyItsOwnKindOfFolder)
{
    const QString own = UndoCacheFolder::create();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(own.startsWith(UndoCacheFolder::root() + '/'));
    EXPECT_TRUE(own.startsWith(FileLocations::cachesDirectory() + "/UndoCache/"));
    QTemporaryDir foreign;
    const QString sibling = FileLocations::applicationSupportDirectory() + "/NotUndo";
    QDir().mkpath(sibling);
    // The list runs from plainly wrong to nearly right. Root itself is refused although it
    // contains the folder just created. The last path begins with that valid folder and climbs two
    // levels up from it, so a test of the prefix alone would accept it.
    for (const QString& refused : {QString(), QString("relative/UndoCache"), foreign.path(), sibling,
                                   UndoCacheFolder::root(), own + "/../../NotUndo"})
        EXPECT_FALSE(UndoCacheFolder::remove(refused)) << refused.toStdString();
    EXPECT_TRUE(QFileInfo(foreign.path()).isDir());
    EXPECT_TRUE(QFileInfo(sibling).isDir());
    EXPECT_TRUE(UndoCacheFolder::remove(own));
    EXPECT_FALSE(QFileInfo::exists(own));
    QDir(sibling).removeRecursively();
}

// sweepStale goes by the process number at the start of a folder's name: a folder whose process
// has gone is deleted, one whose process still runs stays. The test needs one number of each kind.
TEST(UndoCacheFolderTest, SweepsWhatGoneInstancesLeftInTheDataFolderOfEarlierVersions)
{
    const QString earlier = FileLocations::applicationSupportDirectory() + "/UndoCache";
    // A child that ends at once supplies a process number that was real and is free again. waitpid
    // has to collect it first, because an uncollected child still exists for the system and its
    // number would count as alive. _exit leaves without running exit handlers or flushing buffers
    // copied from the parent.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QString gone = earlier + QStringLiteral("/%1-old").arg(child);
    // The process that started the test is normally still waiting for it, so its number serves as
    // that of another live instance.
    const QString live = earlier + QStringLiteral("/%1-old").arg(::getppid());
    ASSERT_TRUE(QDir().mkpath(gone));
    ASSERT_TRUE(QDir().mkpath(live));
    QFile(gone + "/state.tiff").open(QIODevice::WriteOnly);
    UndoCacheFolder::sweepStale();
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo(live).isDir());
    ASSERT_TRUE(QDir(live).removeRecursively());
    // The first sweep had to keep the outer folder for the sake of the live one. Now that it is
    // empty, a second sweep removes the folder itself.
    UndoCacheFolder::sweepStale();
    EXPECT_FALSE(QFileInfo::exists(earlier));
}

TEST_F(ShellTest, WithoutAPhotoTheStartScreenShowsAndOnlyOpenAndQuitAreOffered)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isSplashViewShown());
    auto item = [](PictavoMenus::Command command) { return menuItemFor(command); };
    EXPECT_TRUE(item(PictavoMenus::OpenImage)->validate());
    EXPECT_FALSE(item(PictavoMenus::ImportImage)->validate()); // the start screen has its own Import
    EXPECT_FALSE(item(PictavoMenus::SaveImage)->validate());
    EXPECT_FALSE(item(PictavoMenus::Copy)->validate());
    EXPECT_FALSE(item(PictavoMenus::RevertToOriginal)->validate());
    EXPECT_TRUE(item(PictavoMenus::ExitApp)->validate());
    EXPECT_FALSE(item(PictavoMenus::Undo)->validate());
    // The key equivalents reach the same items.
    EXPECT_EQ(item(PictavoMenus::OpenImage)->keyEquivalent(), "o");
    EXPECT_EQ(item(PictavoMenus::ExitApp)->keyEquivalent(), "q");
    EXPECT_EQ(item(PictavoMenus::Redo)->keyEquivalent(), "Z");
    EXPECT_EQ(item(PictavoMenus::Print)->keyEquivalent(), "p");
}

// A first start offers the plug-in only where a host that lacks it is found, names that host, and
// installs it when the user says so; otherwise nothing is shown and a later start may offer it.
TEST_F(ShellTest, TheFirstStartOffersThePluginOnlyWhereAHostLacksIt)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c);
    ScopedEnvironment environment;
    // Creates an empty file with its parent folders and makes it executable for the owner, which
    // is enough for the host search to find it. The canonical path is returned because it is later
    // compared with the target of a symbolic link, and a temporary folder may itself be reached
    // through one.
    const auto executable = [this](const QString& name) {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QFileInfo(file.fileName()).canonicalFilePath();
    };
    const QString program = executable("app/kelvane-gimp");
    PluginHosts::setPluginProgram(program);
    // GIMP2_DIRECTORY can move GIMP's settings folder. The rows give theirs through
    // XDG_CONFIG_HOME, so a value from the developer's session must not take part.
    environment.set("GIMP2_DIRECTORY", QString());
    const struct {
        const char* name;
        bool gimp;
        bool installed;
        bool offered;
    } rows[] = {
        {"no host", false, false, false},
        {"GIMP with the plug-in", true, true, false},
        {"GIMP without it", true, false, true},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets folders of its own, so the link made in one row cannot be found in the
        // next.
        const QString desktop = QStringLiteral("desktop%1/").arg(row++);
        QDir().mkpath(path(desktop + "bin"));
        if (r.gimp)
            executable(desktop + "bin/gimp-2.10");
        const QString installed = path(desktop + "config/GIMP/2.10/plug-ins/kelvane-gimp/kelvane-gimp");
        if (r.installed) {
            QDir().mkpath(QFileInfo(installed).absolutePath());
            QFile::link(program, installed);
        }
        // PATH holds the row's bin folder and nothing else, which keeps a GIMP really installed on
        // the machine out of the result.
        environment.set("PATH", path(desktop + "bin"));
        environment.set("XDG_CONFIG_HOME", path(desktop + "config"));
        // The preference records that the offer was made. It is cleared for each row and has to
        // end up true just where an offer was shown, so that a start without a host leaves the
        // question open.
        UserDefaults::standardUserDefaults().setBoolForKey(false, kShowPluginInstallationPaneOnceKey);
        panels->alerts.clear();
        // The answer has to be queued before the launch step asks. Rows without an offer do not
        // use it up, which is why the queue is emptied at the end of the loop.
        panels->alertAnswers.push_back({AlertFirstButtonReturn, false}); // Install

        c->startScreen().continueLaunchingApplication();
        settle();
        EXPECT_EQ(alertsWithText("Install the Kelvane plug-in for GIMP 2.10?"), r.offered ? 1 : 0);
        EXPECT_EQ(panels->alerts.size(), r.offered ? 2u : 0u); // the offer, then what came of it
        EXPECT_EQ(alertsWithText("The Kelvane plug-in is installed for GIMP 2.10."), r.offered ? 1 : 0);
        // With the plug-in already there this reads the link the row made, and after an offer the
        // link the installer made. Without a host there is no link and the target is empty.
        EXPECT_EQ(QFileInfo(installed).symLinkTarget(), r.gimp ? program : QString());
        EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(kShowPluginInstallationPaneOnceKey), r.offered);
        if (r.offered) {
            ASSERT_EQ(panels->alerts[0].buttons, (std::vector<std::string>{"Install", "Not Now"}));
            EXPECT_NE(panels->alerts[0].informativeText.find("no password is needed"), std::string::npos);
        }
        panels->alertAnswers.clear();
    }
    // Install Plug-ins in the Edit menu is always there.
    MenuItem* install = menuItemFor(PictavoMenus::InstallPlugins);
    ASSERT_TRUE(install);
    EXPECT_EQ(install->tag(), PictavoMenus::kInstallPluginsTag);
    EXPECT_TRUE(install->validate());
    PluginHosts::setPluginProgram({});
}

// Walks the menu bar and compares each item with a list of commands that stay available. A command
// added to the menus is therefore expected to be disabled unless it is added to that list too.
TEST_F(ShellTest, WhileTheProgressPanelIsUpOnlyQuitAndFullScreenAreOffered)
{
    const QString file = path("p.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(40, 40, [](int, int) {
                               return std::array<std::uint8_t, 3>{100, 100, 100};
                           })));
    open(file);
    PictavoViewController* c = controller();
    // The stroke gives the photo an unsaved change, so commands are refused because of the panel
    // and not for want of something to act on.
    stroke({{10, 10}, {30, 30}});
    c->startProgress();
    Dispatch::drainMainQueue();
    EXPECT_EQ(NGDialog::countOfDialogs(), 1);
    // Every command, those of submenus included.
    std::function<void(Menu*)> check = [&](Menu* menu) {
        for (int j = 0; j < menu->numberOfItems(); ++j) {
            MenuItem* item = menu->itemAtIndex(j);
            if (item->isSeparatorItem())
                continue;
            if (item->hasSubmenu() && menu != Menu::mainMenu()) {
                check(item->submenu());
                continue;
            }
            // Quit, full screen, tips, the plug-in installation, and the windows and pages that
            // change no photo.
            using M = PictavoMenus;
            // An item without a command gets CommandEnd, which is not in the list below, so it too
            // must be disabled.
            const auto command = M::commandOfItem(item).value_or(M::CommandEnd);
            const bool always = command == M::ExitApp || command == M::ToggleFullScreen
                || command == M::ShowWelcomeScreen || command == M::About || command == M::Acknowledgements
                || command == M::KelvaneHelp || command == M::FacebookPage || command == M::TutorialVideo
                || command == M::ProductLink || command == M::InstallPlugins || command == M::ProEditionLink
                || command == M::Support || command == M::VisitMakerSite;
            EXPECT_EQ(item->validate(), always) << item->title();
        }
    };
    for (int i = 0; i < Menu::mainMenu()->numberOfItems(); ++i)
        check(Menu::mainMenu()->itemAtIndex(i)->submenu());
    c->stopProgress();
    settle();
    EXPECT_FALSE(c->progressIsActive());
    EXPECT_TRUE(pumpUntil([] { return NGDialog::countOfDialogs() == 0; }));
}

// A shortcut for a symbol must match by the character typed, whatever key and Shift state produced
// it, because = and ? sit on different keys on different keyboards.
TEST_F(ShellTest, MenuKeysOfSymbolsWorkAsTypedOnLinuxKeyboards)
{
    const QString file = path("keys.png");
    // x runs to 599 and the cast to eight bits wraps it: pixel 300 holds 44, so the ramp of red
    // repeats across the picture.
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(600, 400, [](int x, int) {
                               return std::array<std::uint8_t, 3>{std::uint8_t(x), 90, 90};
                           })));
    open(file);
    PictavoViewController* c = controller();
    ASSERT_TRUE(c && c->painterView());
    Window* window = c->window();
    const auto press = [&](const std::string& typed, std::uint16_t keyCode, std::uint64_t modifiers) {
        window->sendEvent(Event::keyEvent(EventType::KeyDown, typed, typed, keyCode, modifiers, false, window));
        settle();
    };
    // Ctrl+? is typed with Shift: the help callouts show.
    press("?", 44, CommandKeyMask | ShiftKeyMask);
    EXPECT_TRUE(c->compare().isHelpShown());
    press("\x1b", 53, 0);
    EXPECT_FALSE(c->compare().isHelpShown());
    // Zoom in by Ctrl+= (Shift+0 on a German keyboard), Ctrl++ and the keypad's +.
    struct Case
    {
        const char* name;
        std::string typed;
        std::uint16_t keyCode;
        std::uint64_t modifiers;
    };
    // The character = comes from key 24 and, with Shift, from key 29, while + comes from key 24
    // with Shift and from key 69 without. Neither the key code nor Shift can therefore decide the
    // match.
    const Case zoomIns[] = {
        {"Ctrl+=", "=", 24, CommandKeyMask},
        {"Ctrl+Shift+0 on a German keyboard", "=", 29, CommandKeyMask | ShiftKeyMask},
        {"Ctrl++", "+", 24, CommandKeyMask | ShiftKeyMask},
        {"Ctrl and the keypad's +", "+", 69, CommandKeyMask},
    };
    for (const Case& test : zoomIns) {
        SCOPED_TRACE(test.name);
        c->zoomToFitClick();
        settle();
        const double fitted = c->painterView()->scale();
        press(test.typed, test.keyCode, test.modifiers);
        EXPECT_GT(c->painterView()->scale(), fitted);
    }
}

// The panel's keys go by position, in contrast to the symbol keys of the menus: key 30 works
// whether it types ] or }, and key 7 works even where it types a Cyrillic letter.
TEST_F(ShellTest, ToolPanelKeysWorkByPositionOnAnyLayoutAndWithShift)
{
    const QString file = path("k.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(60, 40, [](int, int) {
                               return std::array<std::uint8_t, 3>{90, 90, 90};
                           })));
    open(file);
    DrawingToolbarController* panel = controller()->toolPanel();
    ASSERT_TRUE(panel);
    Window* window = controller()->window();
    struct Case
    {
        const char* name;
        std::string typed;
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        bool used;
    };
    // Key codes by position: 30 is the key of "]", 7 the key of "x", 44 the key of "/".
    const Case cases[] = {
        {"] plain", "]", 30, 0, true},
        {"] with Shift types }", "}", 30, ShiftKeyMask, true},
        {"x on a Cyrillic layout types ch", "\u0447", 7, 0, true},
        {"/ with Shift types ?", "?", 44, ShiftKeyMask, true},
        {"] with Command belongs to the menus", "]", 30, CommandKeyMask, false},
        {"a letter the panel does not use", "q", 12, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The rows share one panel and their effects add up, so each compares with the state it
        // found and not with fixed values.
        const double size = panel->brushSizeSlider()->doubleValue();
        const bool eraser = panel->eraseMaskButton()->state() == OnState;
        const bool mask = panel->showMaskButton()->state() == OnState;
        window->sendEvent(Event::keyEvent(EventType::KeyDown, test.typed, test.typed, test.keyCode, test.modifiers,
                                          false, window));
        settle();
        const bool changed = panel->brushSizeSlider()->doubleValue() != size ||
                             (panel->eraseMaskButton()->state() == OnState) != eraser ||
                             (panel->showMaskButton()->state() == OnState) != mask;
        EXPECT_EQ(changed, test.used);
    }
}

// There are two canvases: painterView for the paint tool and responderView for cropping and
// rotating. The second is expected to hold an image while it is on show and none while the paint
// tool is in use.
TEST_F(ShellTest, ToolSwitchesShowOneCanvasAndReuseThePaintCanvasAndPanel)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    // Without an image a tool above 2 is kept as it is and nothing is shown for it.
    c->setTool(PictavoTool::Request3);
    EXPECT_EQ(c->tool(), PictavoTool::Request3);
    EXPECT_EQ(c->painterView(), nullptr);

    const QString file = path("t.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(50, 30, [](int, int) {
                               return std::array<std::uint8_t, 3>{30, 60, 90};
                           })));
    open(file);
    ASSERT_EQ(c->tool(), PictavoTool::Paint);
    // Both pointers are kept so that the end of the test can tell the same objects from newly
    // built ones.
    CIMicroPaintView* canvas = c->painterView();
    DrawingToolbarController* panel = c->toolPanel();
    ASSERT_TRUE(canvas && panel);
    EXPECT_EQ(c->state().responderView->image(), nullptr);

    // Leaving the paint tool: the crop and rotate canvas shows the last image, the panel gets it.
    c->setTool(PictavoTool::None);
    EXPECT_EQ(c->tool(), PictavoTool::None);
    EXPECT_TRUE(canvas->isHidden());
    ASSERT_TRUE(c->state().responderView->image());
    EXPECT_EQ(c->state().responderView->image()->pixelSize(), Size(50, 30));
    EXPECT_EQ(panel->imageView(), c->state().responderView.data());

    // Any tool above 2 with an image is the paint tool, with the same canvas and panel.
    c->setTool(PictavoTool::Adjust);
    // The tool asked for is not the tool stored: with an image open Adjust turns into Paint,
    // whereas Request3 above stayed as it was without one.
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_EQ(c->painterView(), canvas);
    EXPECT_EQ(c->toolPanel(), panel);
    EXPECT_FALSE(canvas->isHidden());
    EXPECT_EQ(c->state().responderView->image(), nullptr);
}

} // namespace
