/*
 * Checks how the photo leaves the window: through the share popover, the File menu, a sharing
 * dialog or a direct command. The fixture replaces program launching, the network test, the
 * service keys and the upload client with recorders and switches, so a test sets a switch, gives a
 * command, settles and reads what was recorded. Most routes first need a temporary TIFF, written
 * in the background under a progress sheet, and the recorders note whether that sheet was up when
 * they were called. The replacements are shared by the whole process, so they are put back after
 * each test.
 */
#include "ShellTestSupport.h"
#include "support/DesktopFixture.h"

#include "app/PictavoSharing.h"
#include "app/ShellText.h"
#include "kit/NGButton.h"
#include "kit/ServiceUtils.h"
#include "kit/TKProgress.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/MenuItem.h"
#include "platform/foundation/DesktopHandOff.h"
#include "platform/foundation/FileLocations.h"
#include "platform/net/ServiceKeys.h"
#include "platform/services/TKShareManager.h"
#include "sharing/MailComposer.h"
#include "sharing/SharingServiceProtocol.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKShareController.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

namespace {

// A web service's pane that does nothing.
class IdlePane : public SharingServiceProtocol
{
public:
    // The view may be destroyed together with its parent view. The QPointer is null by then and
    // deleting null does nothing, so the view is not deleted twice.
    ~IdlePane() override { delete view_; }
    View* view() override
    {
        // Created on first request, and again should the earlier view have been destroyed, because
        // the QPointer then reads as null.
        if (!view_)
            view_ = new View(SharingWindowController::paneFrameForSharingType(SharingWindowController::Flickr));
        return view_;
    }
    void cancelRequest() override {}
    void quitController() override {}
    bool performOperation() override { return false; }
    bool canUpload() override { return false; }

private:
    QPointer<View> view_;
};

// The window on a small photo, with programs, the mail composer, the network and the web
// services' keys faked; Flickr has a pane.
class ShellShareTest : public ShellTest
{
protected:
    // The base fixture comes first, then the replacements, and the photo is opened last so that
    // the window works with them from its first image. Several of the lambdas capture this and
    // have to be removed in TearDown() before the fixture goes away.
    void SetUp() override
    {
        ShellTest::SetUp();
        // Fades end at once, so tests need not wait for them. The fade-out test turns this off for
        // itself and on again at its end.
        Animator::setInstant(true);
        // The desktop of the fixture folder; its programs and the mail composer are not started.
        TKShareManager::setDesktopLocations(fixtureDesktopLocations());
        DesktopHandOff::setLauncher([this](const QString& program, const QStringList& arguments,
                                           DesktopHandOff::Completion done) {
            // Mail and desktop programs go through the same launcher. Returning here keeps a mail
            // out of the exports, and the last argument is kept because it is the attached file.
            if (program == MailComposer::composerProgram()) {
                mails.push_back(arguments.last());
                done(std::nullopt);
                return;
            }
            Window* window = controller()->window();
            // The sheet is sampled before done() is called, since completing the launch is what
            // allows it to come down.
            exports.push_back({program, arguments, window && TKProgress::isProgressActive(window)});
            // No value means that the program started; a text is the reason for the failure.
            done(programStarts ? std::nullopt : std::optional<QString>(QStringLiteral("“true” ended with status 1.")));
        });
        // Mail counts as available only while its composer program can be found. The shell is
        // present on the system, and it is not run because the launcher above intercepts the
        // start.
        previousComposer = MailComposer::setProgram(QStringLiteral("/bin/sh"));
        // Reads the member on each call, so a test can go offline and online again without
        // installing another function.
        ServiceUtils::setReachabilityTestForTesting([this] { return online; });
        TKShareManager::setSharingService(SharingServiceNameComposeMessage, [this](const auto& items) {
            Window* window = controller()->window();
            // The first item has to be the path as a string; std::get throws when it holds another
            // type.
            messages.push_back({std::get<std::string>(items.at(0)), window && TKProgress::isProgressActive(window)});
            return true;
        });
        savedKeys = net::ServiceKeys::current();
        // Works on a copy, so the services not set here keep the keys they had, and savedKeys
        // stays untouched for TearDown().
        net::ServiceKeys keys = savedKeys;
        keys.smugmugApiKey = QStringLiteral("0123456789abcdefABCDEF0123456789");
        keys.smugmugApiSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
        keys.flickrApiKey = QStringLiteral("flickr-key");
        keys.flickrSharedSecret = QStringLiteral("flickr-secret");
        net::ServiceKeys::setCurrentForTesting(keys);
        // The setter hands back the factory it replaces, which is kept for TearDown(). The same
        // pattern serves the composer and the SmugMug uploader.
        previousFlickrPane = SharingWindowController::setPaneFactoryForSharingType(
            SharingWindowController::Flickr, [](SharingWindowController&) { return std::make_unique<IdlePane>(); });
        previousSmugMug = PictavoSharing::setSmugMugUploader(
            [this](Window* window, std::shared_ptr<AppImage> image, const QString& name, const QString& key,
                   const QString& secret) {
                smugMugUploads.push_back({window, image, name, key, secret});
            });

        ASSERT_TRUE(writeImage(path("photo.png"), "public.png", makeBitmap(64, 48, [](int x, int y) {
            return std::array<std::uint8_t, 3>{std::uint8_t(x * 4), std::uint8_t(y * 5), 90};
        })));
        open(path("photo.png"));
        ASSERT_TRUE(controller() && controller()->state().image);
    }

    // Restores everything while the window still exists and leaves the base fixture for last. An
    // empty function or nullopt removes a replacement for which no earlier value was kept.
    void TearDown() override
    {
        ServiceUtils::setReachabilityTestForTesting({});
        PictavoSharing::setSmugMugUploader(previousSmugMug);
        SharingWindowController::setPaneFactoryForSharingType(SharingWindowController::Flickr, previousFlickrPane);
        net::ServiceKeys::setCurrentForTesting(savedKeys);
        TKShareManager::setSharingService(SharingServiceNameComposeMessage, {});
        MailComposer::setProgram(previousComposer);
        DesktopHandOff::setLauncher({});
        TKShareManager::setDesktopLocations(std::nullopt);
        ShellTest::TearDown();
    }

    PictavoSharing& sharing() { return controller()->sharing(); }
    // The photo's file for other programs, written off the main thread; its path once handed on.
    QString sharedTiff()
    {
        // The starting text tells three outcomes apart: it stays when the callback did not run,
        // becomes empty when the write failed, and is a path on success.
        QString handed = QStringLiteral("not handed on");
        sharing().withSharingImagePath([&handed](PictavoSharing&, const QString& path) { handed = path; });
        // The callback writes to a local variable by reference, so it has to run in here, before
        // the function returns.
        settle();
        return handed;
    }

    // Opens the popover and gives it these answers, the later ones as clicks during its fade.
    void answerPopover(const std::vector<std::string>& answers)
    {
        controller()->buttonShareClick(nullptr);
        TKShareController* shown = TKShareController::shownController();
        ASSERT_TRUE(shown);
        // The callback is copied out once, so a second answer can still be given after the first
        // has started to close the popover.
        const TKShareController::SelectionCallback callback = shown->shareSelectionCallback();
        for (const std::string& answer : answers)
            callback(answer);
        settle();
    }

    struct Export
    {
        QString program;
        QStringList files;
        // True when the progress sheet was up at the moment the program was launched, not when the
        // test looks.
        bool sheetShown;
    };
    struct Message
    {
        std::string path;
        bool sheetShown;
    };
    struct SmugMugUpload
    {
        Window* window;
        std::shared_ptr<AppImage> image;
        QString name, key, secret;
    };
    std::vector<Export> exports;
    std::vector<Message> messages;
    std::vector<SmugMugUpload> smugMugUploads;
    std::vector<QString> mails;
    // These two switches are read by the fakes at call time: the first decides whether a launch
    // reports success, the second whether the network is reachable.
    bool programStarts = true;
    bool online = true;
    QString previousComposer;
    net::ServiceKeys savedKeys;
    PictavoSharing::SmugMugUploader previousSmugMug;
    SharingWindowController::PaneFactory previousFlickrPane;
};

TEST_F(ShellShareTest, PopoverAnswersAreRoutedOncePerShowing)
{
    // Each row gives the answers and then how often each target must be reached, in the order save
    // panels, exports, messages, mails and SmugMug uploads. In the last row the second answer
    // comes during the fade, so its mail count stays 0.
    const struct
    {
        const char* name;
        std::vector<std::string> answers;
        bool programStarts;
        std::size_t savePanels, exports, messages, mails, smugMug;
        // The type of the sharing window left open, or 0 when there must be none.
        int sharingWindow;
    } cases[] = {
        {"export", {"export"}, true, 1, 0, 0, 0, 0, 0},
        {"desktop application", {"viewer.desktop"}, true, 0, 1, 0, 0, 0, 0},
        {"desktop application, program fails", {"viewer.desktop"}, false, 0, 1, 0, 0, 0, 0},
        {"sharing service", {"messages"}, true, 0, 0, 1, 0, 0, 0},
        {"mail", {"mail"}, true, 0, 0, 0, 1, 0, 0},
        {"smugmug", {"smugmug"}, true, 0, 0, 0, 0, 1, 0},
        {"web service without a desktop service", {"flickr"}, true, 0, 0, 0, 0, 0, SharingWindowController::Flickr},
        {"unknown", {"lenscroft-9"}, true, 0, 0, 0, 0, 0, 0},
        {"the desktop's chooser", {std::string(TKExportToOtherApplication)}, true, 0, 0, 0, 0, 0, 0},
        {"the application itself", {"kelvane"}, true, 0, 0, 0, 0, 0, 0},
        {"no choice", {"shareNone"}, true, 0, 0, 0, 0, 0, 0},
        {"second answer during the fade", {"viewer.desktop", "mail"}, true, 0, 1, 0, 0, 0, 0},
    };
    // Deliberately not cleared between cases: one row alone picks the desktop's chooser, so
    // exactly one path may be in the list at the end.
    std::vector<QString> chosen;
    TKShareManager::setChooser([&chosen](const QString& file) {
        chosen.push_back(file);
        return true;
    });
    for (const auto& c : cases) {
        // Every count below is for one case, so all records start empty.
        panels->savePanels.clear();
        panels->alerts.clear();
        exports.clear();
        messages.clear();
        mails.clear();
        smugMugUploads.clear();
        programStarts = c.programStarts;
        answerPopover(c.answers);
        EXPECT_EQ(panels->savePanels.size(), c.savePanels) << c.name;
        // Fatal, as are the checks for messages and uploads, because element 0 is read further
        // down.
        ASSERT_EQ(exports.size(), c.exports) << c.name;
        ASSERT_EQ(messages.size(), c.messages) << c.name;
        EXPECT_EQ(mails.size(), c.mails) << c.name;
        ASSERT_EQ(smugMugUploads.size(), c.smugMug) << c.name;
        // The file is named after the photo without its extension, so photo.png becomes
        // photo_edit.tiff in the window's temporary folder.
        const QString tiff = sharing().temporaryFolder() + "/photo_edit.tiff";
        if (!exports.empty()) {
            EXPECT_TRUE(exports[0].sheetShown) << c.name << ": the sheet is up while the program starts";
            EXPECT_EQ(exports[0].program, "/bin/true") << c.name;
            EXPECT_EQ(exports[0].files, (QStringList{"--view", tiff})) << c.name;
            // The sheet comes down either way, but a program that fails to start must also raise
            // this alert, once.
            EXPECT_EQ(alertsWithText("“Photo Viewer” could not open the photo."), c.programStarts ? 0 : 1) << c.name;
        }
        if (!messages.empty()) {
            EXPECT_TRUE(messages[0].sheetShown) << c.name;
            EXPECT_EQ(messages[0].path, tiff.toStdString()) << c.name;
        }
        if (!smugMugUploads.empty()) {
            const SmugMugUpload& upload = smugMugUploads[0];
            EXPECT_EQ(upload.window, controller()->window());
            ASSERT_TRUE(upload.image);
            EXPECT_EQ(upload.image->pixelSize(), Size(64, 48));
            EXPECT_EQ(upload.name, "photo");
            EXPECT_EQ(upload.key, "0123456789abcdefABCDEF0123456789");
            EXPECT_EQ(upload.secret, "0123456789abcdef0123456789abcdef");
        }
        SharingWindowController* window = sharing().sharingController();
        EXPECT_EQ(window ? window->sharingType() : 0, c.sharingWindow) << c.name;
        if (window) {
            EXPECT_FALSE(controller()->painterView()->isEnabled()) << c.name << ": off behind the sharing window";
            // Closes the window the case opened; otherwise the canvas would still be off in the
            // checks below and in the next case.
            sharing().destructiveButtonClickInDialog(nullptr);
            settle();
        }
        // Whatever the answer led to, the window must end in the same state: no sheet, the share
        // button off, the canvas on and no popover.
        EXPECT_FALSE(TKProgress::isProgressActive(controller()->window())) << c.name << ": ended once";
        EXPECT_EQ(controller()->state().shareButton->state(), OffState) << c.name;
        EXPECT_TRUE(controller()->painterView()->isEnabled()) << c.name;
        EXPECT_EQ(TKShareController::shownController(), nullptr) << c.name;
    }
    TKShareManager::setChooser({});
    EXPECT_EQ(chosen, std::vector<QString>{sharing().temporaryFolder() + "/photo_edit.tiff"});
}

TEST_F(ShellShareTest, ShareButtonDuringTheFadeOutLeavesTheCanvasOn)
{
    // Needs a real fade: with instant animation the popover would be gone before the second click
    // could meet it.
    Animator::setInstant(false);
    controller()->buttonShareClick(nullptr);
    TKShareController* shown = TKShareController::shownController();
    ASSERT_TRUE(shown);
    shown->shareSelectionCallback()("shareNone");
    ASSERT_EQ(TKShareController::shownController(), shown) << "still fading out";
    // A click during the fade must not count as opening the popover. That would turn the canvas
    // off with no popover left whose closing turns it on again.
    controller()->buttonShareClick(nullptr);
    EXPECT_TRUE(controller()->painterView()->isEnabled());
    EXPECT_EQ(controller()->state().shareButton->state(), OffState);
    QElapsedTimer timer;
    timer.start();
    // Polls in short steps and gives up after 5000 ms, so a popover that stays fails the check
    // below and does not hang the test.
    while (TKShareController::shownController() && timer.elapsed() < 5000)
        settle(0.05);
    EXPECT_EQ(TKShareController::shownController(), nullptr);
    // Once it has gone, the button opens a new one.
    controller()->buttonShareClick(nullptr);
    ASSERT_TRUE(TKShareController::shownController());
    // Ends the second popover too, since this test would otherwise leave it open.
    TKShareController::shownController()->shareSelectionCallback()("shareNone");
    Animator::setInstant(true);
    settle();
}

TEST_F(ShellShareTest, TargetsThatCannotActSayWhy)
{
    // The fixture supplies keys for SmugMug and Flickr, none for Twitter, so this is the reason
    // expected from the button, the popover and the menu alike.
    const std::string noKeys = "Twitter sharing is not available: no application keys in this copy of Kelvane — see README.";
    const struct
    {
        const char* identifier;
        bool canAct;
        std::string reason; // a part of it
    } cases[] = {
        {"export", true, ""},
        {"viewer.desktop", true, ""},
        {"TKExportToOtherApplication", true, ""},
        {"mail", true, ""},
        {"messages", true, ""},
        {"flickr", true, ""},
        {"smugmug", true, ""},
        {"twitter", false, noKeys},
        {"airdrop", false, "This desktop has no service of this kind"},
        {"missingprogram.desktop", false, "not available"},
        {"kelvane", false, "not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(sharing().validateShareItem(c.identifier), c.canAct);
        // An empty reason is found in any text, so this line says nothing for the targets that can
        // act. The next one covers them by requiring their reason to be empty.
        EXPECT_NE(sharing().unavailableReasonForShareItem(c.identifier).toStdString().find(c.reason), std::string::npos);
        EXPECT_EQ(sharing().unavailableReasonForShareItem(c.identifier).isEmpty(), c.canAct);
    }

    // Chosen in the popover or from "Share to...", a web service without keys says so.
    answerPopover({"twitter"});
    EXPECT_EQ(alertsWithText(noKeys), 1);
    EXPECT_EQ(sharing().sharingController(), nullptr);
    Menu* file = Menu::mainMenu()->itemWithTag(PictavoMenus::kFileMenuTag)->submenu();
    // The share menu has no tag of its own here and is found as the item right after "Open in...".
    MenuItem* shareTo = file->itemAtIndex(file->indexOfItemWithTag(PictavoMenus::kOpenInTag) + 1);
    MenuItem* twitter = shareTo->submenu()->itemWithTag(PictavoSharing::ShareTwitter);
    ASSERT_TRUE(twitter);
    // The item stays enabled although the service cannot act, so that choosing it can explain why.
    // The tooltip gives the same reason beforehand.
    EXPECT_TRUE(twitter->validate());
    EXPECT_EQ(twitter->toolTip(), noKeys);
    EXPECT_TRUE(twitter->sendAction());
    // The alerts are not cleared in between: one came from the popover and one from the menu item.
    EXPECT_EQ(alertsWithText(noKeys), 2);
    EXPECT_EQ(sharing().sharingController(), nullptr);

    // Without a mail composer, mail says so when chosen.
    MailComposer::setProgram(path("no-composer"));
    // The composer path names no existing program, so mail is refused before anything is launched
    // and mails stays empty.
    EXPECT_FALSE(sharing().validateShareItem("mail"));
    answerPopover({"mail"});
    EXPECT_EQ(alertsWithText("“no-composer” is not installed, so no mail program can be started (it comes with xdg-utils)."),
              1);
    EXPECT_TRUE(mails.empty());

    // SmugMug needs its key, its secret and an upload client.
    net::ServiceKeys keys = net::ServiceKeys::current();
    // A single missing half is enough to make the service unavailable, even with the key still
    // set.
    keys.smugmugApiSecret.clear();
    net::ServiceKeys::setCurrentForTesting(keys);
    EXPECT_FALSE(sharing().validateShareItem("smugmug"));
    sharing().shareToSmugMugClick();
    EXPECT_TRUE(smugMugUploads.empty());
    EXPECT_EQ(alertsWithText("SmugMug sharing is not available: no application keys in this copy of Kelvane — see README."), 1);
    // The secret is put back first, so the refusal that follows can come only from the missing
    // uploader.
    keys.smugmugApiSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
    net::ServiceKeys::setCurrentForTesting(keys);
    EXPECT_TRUE(sharing().validateShareItem("smugmug"));
    PictavoSharing::setSmugMugUploader({});
    EXPECT_FALSE(sharing().validateShareItem("smugmug"));
    EXPECT_NE(sharing().unavailableReasonForShareItem("smugmug").indexOf("upload program"), -1);
}

TEST_F(ShellShareTest, TemporaryTiffIsWrittenOnlyWhenNeeded)
{
    const QString first = sharedTiff();
    EXPECT_EQ(first, sharing().temporaryFolder() + "/photo_edit.tiff");
    ASSERT_TRUE(QFileInfo(first).isFile());
    // In Qt's permission bits the two lowest hex digits stand for group and others. A result of 0
    // means that nobody but the owner has any access.
    EXPECT_EQ(QFileInfo(sharing().temporaryFolder()).permissions() & 0x0077, 0) << "private folder";

    // The same image again: the file is not written again.
    {
        // Opening for writing empties the TIFF, and four bytes replace it. A size of 4 after the
        // next request shows that the file was reused, a larger one that it was written again.
        QFile mark(first);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("kept");
    }
    EXPECT_EQ(sharedTiff(), first);
    EXPECT_EQ(QFileInfo(first).size(), 4);

    // A file that went away is written again.
    QFile::remove(first);
    EXPECT_EQ(sharedTiff(), first);
    EXPECT_GT(QFileInfo(first).size(), 4);

    // A new image is written again, under the name of an image without a file.
    controller()->openNewImage(AppImage::withBitmap(makeBitmap(20, 10, [](int, int) {
        return std::array<std::uint8_t, 3>{200, 10, 10};
    })));
    settle();
    // The new image has no file, so the name falls back to Untitled. The width of 20 below tells
    // its TIFF from that of the 64 pixel wide photo.
    const QString untitled = sharedTiff();
    EXPECT_EQ(untitled, sharing().temporaryFolder() + "/Untitled_edit.tiff");
    auto written = readRGBA(untitled);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width(), 20);

    // A write that fails hands on no path, so no program is started; an alert says so.
    controller()->openNewImage(AppImage::withBitmap(makeBitmap(8, 8, [](int, int) {
        return std::array<std::uint8_t, 3>{1, 2, 3};
    })));
    settle();
    QFile::remove(untitled);
    // A folder now stands where the TIFF should go, so the file cannot be created there. The new
    // image above is needed as well, since it makes a fresh write necessary.
    ASSERT_TRUE(QDir().mkpath(untitled));
    panels->alerts.clear();
    // Empty and not the starting text: the callback does run after a failed write, and its caller
    // has to check for an empty path.
    EXPECT_TRUE(sharedTiff().isEmpty());
    sharing().routeShareItem("viewer.desktop");
    settle();
    EXPECT_TRUE(exports.empty());
    // Two requests failed, the direct one and the one for the program, and each reports it once.
    EXPECT_EQ(alertsWithText(localizedString("kStringShareImageNotWritten")), 2);
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));

    // The folder goes with the window.
    const QString folder = sharing().temporaryFolder();
    documents->closeDocument();
    settle();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Changes not yet made a state are rendered at full size for the file, off the main thread
// under the progress sheet: the window goes on while it is made.
TEST_F(ShellShareTest, TheFileOfPendingChangesIsRenderedOffTheMainThread)
{
    CIMicroPaintView* canvas = controller()->painterView();
    controller()->adjustButtonClick(nullptr);
    // Leaves a change pending on the canvas that has not been saved as a state, which
    // haveChanges() confirms.
    canvas->setExposure(1.0);
    ASSERT_TRUE(canvas->haveChanges());
    QString handed = QStringLiteral("not handed on");
    sharing().withSharingImagePath([&handed](PictavoSharing&, const QString& path) { handed = path; });
    // Checked before settle(): the callback must not have run yet, which a render made inside the
    // call would have allowed.
    EXPECT_EQ(handed, QStringLiteral("not handed on")) << "the render ran on the main thread";
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    settle();
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    const auto written = readRGBA(handed);
    ASSERT_TRUE(written);
    const auto original = readRGBA(path("photo.png"));
    ASSERT_TRUE(original);
    // Compares the green byte of the pixel at x 5, y 10, four bytes per pixel. The photo was made
    // with 10 * 5 = 50 there, so the file must show more than 70.
    EXPECT_GT(written->row(10)[5 * 4 + 1], original->row(10)[5 * 4 + 1] + 20) << "one stop brighter";
}

TEST_F(ShellShareTest, CommandsTestTheNetworkAndWaitForARender)
{
    // Offline every command says so and does nothing else.
    online = false;
    sharing().shareToTwitterClick();
    sharing().shareToTumblrClick();
    sharing().shareToMailClick();
    sharing().shareToSmugMugClick();
    // One alert per command. The total of 4 on the next line excludes any further alert of another
    // kind.
    EXPECT_EQ(alertsWithText(localizedString("kStringNoInternetConnectionAlertText")), 4);
    EXPECT_EQ(panels->alerts.size(), 4u);
    EXPECT_EQ(sharing().ngDialogSharing(), nullptr);
    EXPECT_TRUE(mails.empty());
    EXPECT_TRUE(smugMugUploads.empty());
    online = true;

    // While a render runs, a command waits for it; a later command replaces the waiting one.
    CIMicroPaintView* canvas = controller()->painterView();
    controller()->selectModeWithTag(2);
    canvas->setExposure(0.6);
    canvas->fastSaveCurrentStateWithProgress(false);
    // A null result means that the full-size image is not ready. Without this check the commands
    // below might run at once and the waiting would go untested.
    ASSERT_EQ(canvas->fastResultImageFullSize(true), nullptr) << "a render is pending";
    sharing().shareToMailClick();
    // There is room for one waiting command, so this one displaces the mail command above. After
    // the render the dialog must open and no mail may have been sent.
    sharing().showSharingWindowService(SharingWindowController::Mail);
    EXPECT_EQ(sharing().ngDialogSharing(), nullptr);
    settle();
    EXPECT_TRUE(mails.empty()) << "the first command was replaced";
    ASSERT_NE(sharing().ngDialogSharing(), nullptr);
    EXPECT_FALSE(controller()->isShowedSmallProgress());
    // Closes the dialog so that it cannot block the second half of the test.
    sharing().destructiveButtonClickInDialog(nullptr);
    settle();

    // A program chosen while a render runs gets the photo once it has ended.
    canvas->setExposure(0.3);
    canvas->fastSaveCurrentStateWithProgress(false);
    ASSERT_EQ(canvas->fastResultImageFullSize(true), nullptr) << "a render is pending";
    panels->alerts.clear();
    sharing().routeShareItem("viewer.desktop");
    // Nothing may start before the render ends; the one export appears after settle().
    EXPECT_TRUE(exports.empty());
    settle();
    EXPECT_EQ(exports.size(), 1u);
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_FALSE(controller()->isShowedSmallProgress());
}

TEST_F(ShellShareTest, SharingWindowOpensInADialogAndCloses)
{
    sharing().showSharingWindowService(SharingWindowController::Mail);
    SharingWindowController* window = sharing().sharingController();
    NGDialog* dialog = sharing().ngDialogSharing();
    ASSERT_TRUE(window && dialog);
    EXPECT_EQ(dialog->view()->superview(), controller()->contentView());
    EXPECT_EQ(dialog->dialogCenterView()->frame().size, Size(650, 650));
    EXPECT_EQ(window->view()->superview(), dialog->dialogCenterView());
    EXPECT_EQ(window->view()->frame().origin, Point(-77, -100));
    EXPECT_NE(window->mailViewController(), nullptr);
    EXPECT_FALSE(controller()->painterView()->isEnabled());

    // Its pane mails the photo; the dialog's close cross ends it.
    auto* pane = window->mailViewController();
    pane->performOperation();
    settle();
    // Fatal, since the recorded path is read next and again after the dialog has closed.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(QFileInfo(mails[0]).isFile());
    dialog->destructiveButtonClick(nullptr);
    settle(2);
    // Asks sharing() again and leaves the earlier window and dialog pointers alone, as closing may
    // have destroyed what they point to.
    EXPECT_EQ(sharing().sharingController(), nullptr);
    // The mail program may read the photo only when the user sends the message.
    EXPECT_TRUE(QFileInfo(mails[0]).isFile()) << "the attachment outlives the window";
    EXPECT_TRUE(controller()->painterView()->isEnabled());

    // The dialog stays over the window through full screen; a send in full screen leaves it and
    // closes the dialog.
    sharing().showSharingWindowService(SharingWindowController::Mail);
    ASSERT_TRUE(sharing().ngDialogSharing());
    controller()->toggleFullScreen();
    settle();
    ASSERT_TRUE(controller()->state().fullScreen);
    ASSERT_TRUE(sharing().sharingController());
    EXPECT_EQ(sharing().ngDialogSharing()->view()->superview(), controller()->contentView());
    EXPECT_TRUE(sharing().ngDialogSharing()->view()->isVisible());
    // One call has to do three things: send the mail, leave full screen and close the dialog.
    sharing().sharingController()->mailViewController()->performOperation();
    settle(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_FALSE(controller()->state().fullScreen);
    EXPECT_EQ(sharing().sharingController(), nullptr);
    // The second send must not clear away the first attachment, so both files are checked.
    EXPECT_TRUE(QFileInfo(mails[0]).isFile() && QFileInfo(mails[1]).isFile());
    // Interaction is disabled for a time along the way and has to be given back, or the window
    // would stay dead to input.
    EXPECT_FALSE(controller()->state().isDisabledInteraction);
}

TEST_F(ShellShareTest, FileMenuExportsAndOpensIn)
{
    Menu* file = Menu::mainMenu()->itemWithTag(PictavoMenus::kFileMenuTag)->submenu();
    MenuItem* exportItem = file->itemWithTag(PictavoMenus::kExportToImageTag);
    MenuItem* openIn = file->itemWithTag(PictavoMenus::kOpenInTag);
    ASSERT_TRUE(exportItem && openIn);
    EXPECT_EQ(file->indexOfItem(openIn), file->indexOfItem(exportItem) + 1);
    EXPECT_EQ(exportItem->keyEquivalent(), "E");
    EXPECT_TRUE(exportItem->validate());
    ASSERT_TRUE(openIn->submenu());
    // The desktop's applications for the photo, by their own names, then its chooser.
    std::vector<std::string> titles;
    // Separators are skipped, so the list below pins the order of the entries but not how they are
    // grouped.
    for (int i = 0; i < openIn->submenu()->numberOfItems(); ++i)
        if (!openIn->submenu()->itemAtIndex(i)->isSeparatorItem())
            titles.push_back(openIn->submenu()->itemAtIndex(i)->title());
    // "Zebra Default" comes first although its name sorts last; the others follow alphabetically,
    // and the chooser closes the list.
    EXPECT_EQ(titles, (std::vector<std::string>{"Zebra Default", "Added Viewer", "Flat App", "Painter", "Photo Viewer",
                                                "Other Application…"}));
    MenuItem* program = openIn->submenu()->itemWithTitle("Photo Viewer");
    ASSERT_TRUE(program);

    EXPECT_TRUE(program->validate());
    EXPECT_TRUE(program->sendAction());
    // The TIFF is written in the background under the sheet; a second request meanwhile is dropped.
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    // Sent while the sheet is still up, so it must be dropped and not queued: one export is
    // expected after settle().
    program->sendAction();
    settle();
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_TRUE(exports[0].sheetShown);
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    // The same image again: the file serves at once.
    program->sendAction();
    // Checked without settle(): the TIFF is current, so the launch happens inside sendAction() and
    // no sheet is needed.
    EXPECT_EQ(exports.size(), 2u);
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));

    // "Share to..." follows "Open in..." with the application's own services.
    MenuItem* shareTo = file->itemAtIndex(file->indexOfItem(openIn) + 1);
    ASSERT_TRUE(shareTo && shareTo->submenu());
    Menu* services = shareTo->submenu();
    MenuItem* mail = services->itemWithTag(PictavoSharing::ShareMail);
    MenuItem* flickr = services->itemWithTag(PictavoSharing::ShareFlickr);
    MenuItem* smugMug = services->itemWithTag(PictavoSharing::ShareSmugMug);
    ASSERT_TRUE(mail && flickr && smugMug);
    EXPECT_EQ(smugMug->title(), "SmugMug");
    EXPECT_TRUE(smugMug->image());
    EXPECT_TRUE(mail->validate() && flickr->validate() && smugMug->validate());
    EXPECT_TRUE(mail->sendAction());
    settle(); // the mail's picture is written off the main thread
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_TRUE(smugMug->sendAction());
    // Also read without settle(), since the uploader receives the image within the command itself.
    EXPECT_EQ(smugMugUploads.size(), 1u);
    // The dialog this opens is left up on purpose, because the checks that follow need something
    // in front of the canvas.
    EXPECT_TRUE(flickr->sendAction());
    ASSERT_TRUE(sharing().sharingController());
    EXPECT_EQ(sharing().sharingController()->sharingType(), SharingWindowController::Flickr);

    // Behind an in-window dialog nothing is exported or shared.
    EXPECT_FALSE(exportItem->validate());
    EXPECT_FALSE(program->validate());
    EXPECT_FALSE(mail->validate());
    // The actions are sent although the items are disabled, so the command itself must refuse, not
    // merely its menu item. The counts stay at 2 exports and 1 mail.
    program->sendAction();
    mail->sendAction();
    settle();
    EXPECT_EQ(exports.size(), 2u);
    EXPECT_EQ(mails.size(), 1u);
    // With the dialog closed the same item becomes valid again, which shows that the dialog alone
    // had disabled it.
    sharing().destructiveButtonClickInDialog(nullptr);
    settle();
    EXPECT_TRUE(mail->validate());

    // Without a composer the mail command says why when chosen.
    MailComposer::setProgram(path("no-composer"));
    // A missing composer differs from an open dialog: the item stays enabled, its tooltip gives
    // the reason, and choosing it raises the alert without sending a mail.
    EXPECT_TRUE(mail->validate());
    EXPECT_NE(mail->toolTip().find("is not installed"), std::string::npos);
    EXPECT_TRUE(mail->sendAction());
    settle(); // the mail's picture is written off the main thread
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_EQ(alertsWithText("“no-composer” is not installed, so no mail program can be started (it comes with xdg-utils)."),
              1);
}

} // namespace
