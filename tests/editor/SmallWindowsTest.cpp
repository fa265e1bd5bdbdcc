/*
 * Drives the small windows opened from menu commands (about, preferences, acknowledgements), the
 * tutorial help windows, the commands that open web links, and the stored sort and hide settings.
 * The fixture swaps the surroundings for recorders: panels answer at once, modal runs return
 * immediately and are counted, and programs are not started but their address is noted. A test
 * therefore runs a command, presses a control, and reads the counters and stored settings. Closing
 * a command's window makes its controller accessor return null. The replaced services are
 * process-wide, so the fixture puts them back.
 */
#include "editor/AboutWindowController.h"
#include "editor/AcknowledgementsWindowController.h"
#include "editor/DefaultsComboBox.h"
#include "editor/KelvaneLinks.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/PreferencesWindowController.h"
#include "editor/SortHidePostProcessSupportManager.h"
#include "editor/TKEraseHelpWindowController.h"
#include "editor/TKVideoHelpWindowController.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "canvas/TKImageView.h"
#include "filters/CustomFilterRegistration.h"
#include "kit/TKHyperlinkTextField.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopHandOff.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ColorTransform.h"
#include "support/TestColorProfiles.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SmallWindowsTest : ::testing::Test
{
    SmallWindowsTest()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        // Settings go to a temporary store, so the tests neither read nor change the user's own.
        UserDefaults::useTemporaryStoreForTesting();
        // Ownership of the service passes to PanelService; the raw pointer stays behind to queue
        // answers and read alerts, and the service that was in place is kept for the destructor.
        auto panels = std::make_unique<ImmediatePanelService>();
        this->panels = panels.get();
        previousPanels = PanelService::setShared(std::move(panels));
        // Starts no program: checks that xdg-open is asked for, notes its first argument as a URL
        // and completes at once with handOffFailure, where nullopt means success.
        DesktopHandOff::setLauncher([this](const QString& program, const QStringList& arguments,
                                           DesktopHandOff::Completion done) {
            EXPECT_EQ(program, "xdg-open");
            opened.push_back(QUrl(arguments.value(0)));
            done(handOffFailure);
        });
        // The run returns at once instead of blocking, so a command comes back with its window
        // still open; its result is just the running count.
        commands.setModalRun({[this](Window*) { return ++runs; }, [this] { ++stops; }});
    }
    ~SmallWindowsTest() override
    {
        // Drained first, while the recorders are still installed, so that queued work does not
        // reach the real services.
        Dispatch::drainMainQueue();
        DesktopHandOff::setLauncher({});
        KelvaneLinks::setCurrentForTesting(KelvaneLinks::fromBuild());
        PanelService::setShared(std::move(previousPanels));
        Bundle::setMainBundleForTesting(QString());
    }

    PictavoWindowCommands commands;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    std::vector<QUrl> opened;
    std::optional<QString> handOffFailure;
    int runs = 0;
    int stops = 0;
};

TEST_F(SmallWindowsTest, VersionLabelReadsTheBundleVersions)
{
    // The label joins both versions, "1.2" and "345" giving "Version 1.2 (345)"; without a short
    // version it stays empty even though a build number is there.
    const struct
    {
        const char* shortVersion;
        const char* build;
        const char* expected;
    } cases[] = {{"1.2", "345", "Version 1.2 (345)"}, {"2.0", "100", "Version 2.0 (100)"}, {"", "7", ""}};
    for (const auto& c : cases) {
        QTemporaryDir bundle;
        ASSERT_TRUE(PropertyList::writeFile(bundle.filePath(QStringLiteral("Info.plist")),
                                            Dictionary{{"CFBundleShortVersionString", c.shortVersion},
                                                       {"CFBundleVersion", c.build}}));
        Bundle::setMainBundleForTesting(bundle.path(), {"en"});
        AboutWindowController about;
        about.window();
        EXPECT_EQ(about.versionLabel()->stringValue(), c.expected);
    }
}

TEST_F(SmallWindowsTest, AboutRunsOneModalWindowThatOkAndCloseBothEnd)
{
    commands.aboutMenuItemClick();
    AboutWindowController* about = commands.aboutWindowController();
    ASSERT_NE(about, nullptr);
    // A second command while the window exists starts another run on the same controller.
    commands.aboutMenuItemClick();
    EXPECT_EQ(commands.aboutWindowController(), about);
    EXPECT_EQ(runs, 2);

    // The maker's site, without its scheme, as a link.
    EXPECT_EQ(about->hyperlinkLabel()->stringValue(), "www.talvik.invalid");
    ASSERT_TRUE(about->hyperlinkLabel()->hyperlinkInfos());
    EXPECT_EQ(about->hyperlinkLabel()->hyperlinkInfos()->front().url, "https://www.talvik.invalid");

    about->okButton()->performClick();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(commands.aboutWindowController(), nullptr);
    Dispatch::drainMainQueue();

    commands.aboutMenuItemClick();
    commands.aboutWindowController()->window()->performClose();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(commands.aboutWindowController(), nullptr);
}

TEST_F(SmallWindowsTest, QuittingEndsAnOpenAboutWindow)
{
    commands.aboutMenuItemClick();
    Window* window = commands.aboutWindowController()->window();
    commands.closeModalWindows();
    EXPECT_EQ(stops, 1);
    // The window is read after the command and before any drain, so closing must not destroy it at
    // once.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(commands.aboutWindowController(), nullptr);
    // With nothing open, quitting again must not stop a run a second time.
    commands.closeModalWindows();
    EXPECT_EQ(stops, 1);
}

TEST_F(SmallWindowsTest, PreferencesStoreTheChoiceAndTheCropCanvasSeesItAtOnce)
{
    CustomFilterRegistration::registerCustomFilters();
    // Scale changes land at once instead of over time, so scale() can be checked right after each
    // click. Switched off again at the end because the setting is shared.
    Animator::setInstant(true);
    Window canvasWindow(Rect(0, 0, 1030, 830));
    auto* canvas = new TKImageView(Rect(0, 0, 1030, 830));
    canvasWindow.contentView()->addSubview(canvas);
    QImage pixels(400, 300, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(0xff808080);
    canvas->setImageAnimated(AppImage::withBitmap(Picture::bitmapFromQImage(pixels)), false);
    canvas->zoomToActualSizeAnimated(false);
    canvas->setScale(0.5);
    // Sends one event that already carries a click count of two; the reset keeps the second double
    // click from counting on from the first.
    const auto doubleClick = [&] {
        Event::resetClickCount();
        canvas->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {500, 400}, 0, 2, &canvasWindow));
    };
    doubleClick();
    // With no stored choice, which is entry 0, a double click changes nothing.
    EXPECT_EQ(canvas->scale(), 0.5);

    commands.preferencesMenuItemClick();
    PreferencesWindowController* preferences = commands.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->window()->styleMask(), unsigned(WindowStyleTitled | WindowStyleClosable));
    DefaultsComboBox* actions = preferences->doubleClickActionComboBox();
    EXPECT_EQ(actions->indexOfSelectedItem(), 0);
    // As the user picks it from the list.
    emit actions->comboBox()->activated(1);
    // activated is the signal Qt sends for a user's choice, not for one made in code, so the test
    // emits it itself. Entry 1 is stored by its text, not by its number.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(k_Double_Click_Action), QStringLiteral("Image Fit To Screen"));
    doubleClick();
    // The 400 by 300 image is smaller than the 1030 by 830 canvas, and fitting leaves it at full
    // size rather than enlarging it about 2.5 times.
    EXPECT_EQ(canvas->scale(), 1.0);

    // Open again: the same window, showing the stored choice.
    commands.preferencesMenuItemClick();
    EXPECT_EQ(commands.preferencesWindowController(), preferences);
    preferences->window()->performClose();
    EXPECT_EQ(commands.preferencesWindowController(), nullptr);
    // Preferences are not modal: opening and closing them ends no run.
    EXPECT_EQ(stops, 0);
    Dispatch::drainMainQueue();
    // A new controller this time, so the selected entry has to come from the stored setting.
    commands.preferencesMenuItemClick();
    EXPECT_EQ(commands.preferencesWindowController()->doubleClickActionComboBox()->indexOfSelectedItem(), 1);

    emit commands.preferencesWindowController()->doubleClickActionComboBox()->comboBox()->activated(0);
    // Entry 0 is kept as the absence of the key, not as a stored text.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(k_Double_Click_Action), std::nullopt);
    Animator::setInstant(false);
}

// The monitor profile row: a chosen file is checked, stored and in force at once (the canvases
// hear of it), a file that is no RGB display profile is refused with an alert naming it, and
// the desktop's profile comes back when chosen again.
TEST_F(SmallWindowsTest, MonitorProfileRowChoosesRefusesAndGoesBackToTheDesktop)
{
    QTemporaryDir folder;
    // Writes the bytes and returns the full path; the file is flushed and closed when the local
    // object goes.
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return file.fileName();
    };
    const QString wide = write("wide.icc", testprofiles::monitor());
    const QString gray = write("gray.icc", testprofiles::grayGamma22());
    const QString text = write("notes.icc", {'n', 'o', 't', 'e', 's'});
    DisplayProfile::reload();
    const ColorSpace desktop = DisplayProfile::systemProfile();
    int changes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(kKelvaneDisplayProfileDidChangeNotification, {},
                                                                    [&](const Notification&) { ++changes; });

    commands.preferencesMenuItemClick();
    PreferencesWindowController* preferences = commands.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    QComboBox* box = preferences->monitorProfileComboBox()->comboBox();
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentText(), "Desktop's profile");

    // Cancelled, then two files that are no RGB display profile: nothing changes.
    preferences->chooseMonitorProfileClick();
    const struct
    {
        QString path;
        const char* reason;
    } refused[] = {
        {gray, "The colour profile is not for RGB screens or printers."},
        {text, "The file is not a colour profile."},
        {folder.filePath("missing.icc"), "The profile file cannot be opened."},
    };
    // Each round queues one answer for one panel. The file is refused before anything is stored,
    // so the key stays unset and no change is announced.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        panels->openAnswers.push_back({ModalResponseOK, {r.path.toStdString()}});
        preferences->chooseMonitorProfileClick();
        ASSERT_FALSE(panels->alerts.empty());
        EXPECT_EQ(panels->alerts.back().messageText,
                  "The file “" + QFileInfo(r.path).fileName().toStdString() + "” cannot be used as a monitor profile.");
        EXPECT_EQ(panels->alerts.back().informativeText, r.reason);
    }
    EXPECT_EQ(panels->alerts.size(), std::size(refused));
    EXPECT_EQ(panels->openPanels.size(), std::size(refused) + 1);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(kKelvaneMonitorProfileKey), std::nullopt);
    EXPECT_EQ(changes, 0);

    panels->openAnswers.push_back({ModalResponseOK, {wide.toStdString()}});
    preferences->chooseMonitorProfileClick();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(kKelvaneMonitorProfileKey), wide);
    // The profile in force must hold the file's bytes unchanged, not merely a similar colour
    // space.
    ASSERT_TRUE(DisplayProfile::current().iccProfile);
    EXPECT_EQ(*DisplayProfile::current().iccProfile, testprofiles::monitor());
    EXPECT_EQ(changes, 1);
    // The list gains an entry named after the file, while the in-use line gives the profile's own
    // name, "Wide Display".
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), "wide.icc");
    EXPECT_EQ(preferences->monitorProfileInUseField()->stringValue(), "In use: Wide Display (from the chosen file)");

    // As the user picks the desktop's profile from the list.
    emit box->activated(0);
    // Going back removes the key and the file's entry, and announces the change as the choice did.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(kKelvaneMonitorProfileKey), std::nullopt);
    EXPECT_TRUE(ColorTransform::sameSpace(DisplayProfile::current(), desktop));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentText(), "Desktop's profile");
    preferences->window()->performClose();
    // Leaves a fixed profile in force for later tests instead of the desktop's.
    DisplayProfile::setCurrentForTesting(ColorSpace::sRGB());
}

TEST_F(SmallWindowsTest, AcknowledgementsShowTheBundleTextAndGoWhenClosed)
{
    commands.acknowledgementsMenuItemClick();
    AcknowledgementsWindowController* acknowledgements = commands.acknowledgementsWindowController();
    ASSERT_NE(acknowledgements, nullptr);
    EXPECT_NE(acknowledgements->textView()->string().find("libgphoto2"), std::string::npos);
    EXPECT_FALSE(acknowledgements->textView()->isEditable());
    acknowledgements->window()->performClose();
    EXPECT_EQ(commands.acknowledgementsWindowController(), nullptr);
    EXPECT_EQ(runs + stops, 0);
}

TEST_F(SmallWindowsTest, LinksOpenTheirSettingInTheBrowserAndOnlyOverHttps)
{
    KelvaneLinks links = KelvaneLinks::fromBuild();
    // Pairs each command with the setting it should open through member pointers, so a new link
    // needs just one more row.
    const struct
    {
        void (PictavoWindowCommands::*command)();
        QUrl KelvaneLinks::*link;
    } cases[] = {
        {&PictavoWindowCommands::novaglassForIPhone, &KelvaneLinks::novaglassForIPhone},
        {&PictavoWindowCommands::novaglassForIPad, &KelvaneLinks::novaglassForIPad},
        {&PictavoWindowCommands::novaglassLink, &KelvaneLinks::novaglass},
        {&PictavoWindowCommands::novaglassProLink, &KelvaneLinks::novaglassPro},
        {&PictavoWindowCommands::tintweaveLink, &KelvaneLinks::tintweave},
        {&PictavoWindowCommands::vividonLink, &KelvaneLinks::vividon},
        {&PictavoWindowCommands::graymarshLink, &KelvaneLinks::graymarsh},
        {&PictavoWindowCommands::pickwellLink, &KelvaneLinks::pickwell},
        {&PictavoWindowCommands::lenscroftLink, &KelvaneLinks::lenscroft},
        {&PictavoWindowCommands::likeToFacebookButtonClick, &KelvaneLinks::facebookPage},
        {&PictavoWindowCommands::showKelvaneHelp, &KelvaneLinks::onlineHelp},
    };
    for (const auto& c : cases) {
        opened.clear();
        (commands.*c.command)();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], links.*c.link);
        EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    }
    EXPECT_TRUE(panels->alerts.empty());

    opened.clear();
    // Just this one address is altered in the copy, so facebookPage still matches the build's and
    // serves the failure case below.
    links.onlineHelp = QUrl(QStringLiteral("file:///etc/passwd"));
    KelvaneLinks::setCurrentForTesting(links);
    commands.showKelvaneHelp();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "This link is not a secure (https) address, so it was not opened.");

    // Without a program to open it the user is told why, with the address.
    handOffFailure = QStringLiteral("No program on this computer is set up to take it.");
    commands.likeToFacebookButtonClick();
    ASSERT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts[1].messageText, "The link could not be opened.");
    EXPECT_NE(panels->alerts[1].informativeText.find("No program on this computer is set up to take it."),
              std::string::npos);
    EXPECT_NE(panels->alerts[1].informativeText.find(links.facebookPage.toDisplayString().toStdString()),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(SmallWindowsTest, SortHideSettingsAreKeptAndResetByName)
{
    auto& manager = SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager();
    // The manager is shared, so anything an earlier test left is cleared first.
    manager.resetToDefaults();
    EXPECT_FALSE(manager.isHiddenForPPName("Vividon"));
    EXPECT_EQ(manager.weightForPPName("Vividon"), 0u);
    manager.setHiddenForPPName(true, "Vividon");
    // Weight and weight in category are kept apart; they are set on different names here and read
    // back through the matching call.
    manager.setWeightInCategoryForPPName(3, "Vividon");
    manager.setWeightForPPName(7, "Graymarsh");
    EXPECT_TRUE(manager.isHiddenForPPName("Vividon"));
    EXPECT_EQ(manager.weightInCategoryForPPName("Vividon"), 3u);
    EXPECT_EQ(manager.weightForPPName("Graymarsh"), 7u);
    // In the settings, under their keys.
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The dictionary under kVisibleKey holds true for a hidden name, so true there means hidden.
    EXPECT_EQ(defaults.dictionaryForKey(SortHidePostProcessSupportManager::kVisibleKey)->boolean("Vividon"), true);
    EXPECT_EQ(defaults.dictionaryForKey(SortHidePostProcessSupportManager::kWeightKey)->integer("Graymarsh"), 7);

    manager.resetToDefaults();
    EXPECT_FALSE(manager.isHiddenForPPName("Vividon"));
    EXPECT_EQ(manager.weightForPPName("Graymarsh"), 0u);
    // Resetting removes the whole key rather than leaving an empty dictionary.
    EXPECT_FALSE(defaults.dictionaryForKey(SortHidePostProcessSupportManager::kVisibleKey));
}

struct ChosenTutorial : TKEraseHelpWindowControllerDelegate
{
    // The modal flag and the chosen video of each close; nullopt when none was chosen.
    std::vector<std::pair<bool, std::optional<std::string>>> closes;
    void tkEraseHelpWindowControllerCloseFromModalRepresentationWithYouTubeWideo(
        TKEraseHelpWindowController*, bool modal, const std::optional<std::string>& name) override
    {
        closes.emplace_back(modal, name);
    }
};

TEST_F(SmallWindowsTest, TheEraseTutorialChooserNamesTheChosenVideoOrNone)
{
    // In button order. The names are compared letter by letter, so they must be spelled as the
    // chooser gives them.
    const char* const expected[] = {
        "RemoveUnwantedObjectTutorial.mov", "RemoveMultipleObjectsTutorial.mov",  "RemoveObjectsusing2algorithms.mov",
        "Removeskinimperfecttions.mov",     "WatermarksRemovalVideoTutorial.mov", "WiresRetouchTutorial.mov",
    };
    for (int i = 0; i < 6; ++i) {
        // Made anew for each button, because choosing closes the window; the owner comes first so
        // that it outlives the chooser pointing at it.
        ChosenTutorial owner;
        TKEraseHelpWindowController chooser;
        chooser.setDelegate(&owner);
        chooser.showWindow();
        ASSERT_TRUE(chooser.tutorialButton(i));
        chooser.tutorialButton(i)->performClick();
        EXPECT_FALSE(chooser.window()->isVisible());
        ASSERT_EQ(owner.closes.size(), 1u) << expected[i];
        EXPECT_TRUE(owner.closes[0].first);
        EXPECT_EQ(owner.closes[0].second, std::optional<std::string>(expected[i]));
    }
    // Its close control names none.
    ChosenTutorial owner;
    TKEraseHelpWindowController chooser;
    chooser.setDelegate(&owner);
    chooser.showWindow();
    chooser.window()->performClose();
    ASSERT_EQ(owner.closes.size(), 1u);
    EXPECT_EQ(owner.closes[0], (std::pair<bool, std::optional<std::string>>{true, std::nullopt}));
}

struct ReleaseRecorder : TKWindowControllerDelegate
{
    std::vector<bool> released;
    void tkWindowControllerWantsReleaseFromModalRepresentation(WindowController*, bool modal) override
    {
        released.push_back(modal);
    }
};

TEST_F(SmallWindowsTest, TheTutorialPlayerFindsOnlyBundleMoviesAndKeepsItsProportion)
{
    QTemporaryDir bundle;
    QFile movie(bundle.filePath("CropImageVideoTutorial.mov"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    // An empty file is enough: the movie is found by name and handed to the recording launcher, so
    // nothing here decodes it.
    movie.close();
    Bundle::setMainBundleForTesting(bundle.path(), {"en"});
    ReleaseRecorder owner;
    TKVideoHelpWindowController player;
    player.setDelegate(&owner);
    // Only the plain name of a file in the bundle plays; a missing one, one with a path step and
    // an empty one hand nothing over and leave the title empty.
    const struct
    {
        const char* name;
        bool plays;
    } cases[] = {{"CropImageVideoTutorial.mov", true},
                 {"Missing.mov", false},
                 {"../CropImageVideoTutorial.mov", false},
                 {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        player.setVideoName(c.name);
        EXPECT_EQ(player.playVideo(), c.plays);
        EXPECT_EQ(opened.size(), c.plays ? 1u : 0u) << "handed to the desktop's player";
        if (c.plays) {
            EXPECT_TRUE(opened[0].isLocalFile());
        } else {
            EXPECT_TRUE(player.movieTitleField()->stringValue().empty()) << "the movie view stays empty";
        }
    }
    Window* window = player.window();
    // Asks for a height of 300 on purpose: the window takes its height from the width of 800 and
    // the aspect ratio instead.
    window->setFrame(Rect(window->frame().minX(), window->frame().minY(), 800, 300), true);
    EXPECT_NEAR(window->frame().height(), 800 / TKVideoHelpWindowController::kAspectRatio, 1.0);
    window->performClose();
    EXPECT_FALSE(player.isPlaying());
    // The player was not run modally, so its release request carries false.
    EXPECT_EQ(owner.released, std::vector<bool>{false});
    // The temporary bundle goes away with this test, so the real one is put back in force before
    // that.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
}

} // namespace
