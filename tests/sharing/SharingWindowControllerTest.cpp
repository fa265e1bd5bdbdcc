/*
 * Drives a SharingWindowController through its clicks and pane callbacks, with recording fake
 * panes standing in for those of Facebook, Twitter, Tumblr and Flickr. The fixture installs pane
 * factories before each test and puts the earlier ones back afterwards. open() builds a
 * controller, gives it a delegate and a picture, and then adds its view to a real window. A test
 * next presses buttons or makes the pane report something, and checks the controls, the dialogs
 * and the pane's counters. Work the controller puts on the main queue has to be drained by the
 * test that depends on it.
 */
#include "sharing/SharingWindowController.h"

#include "SharingTestSupport.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKCustomPopoverView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Picture.h"
#include <QLineEdit> // TextField hands out its editor inline.

#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <QFile>

#include <cmath>

namespace {

// The casts drop any fraction, so 1600 x 799.5 would read "1600 x 799". The test below passes
// whole image sizes, where nothing is lost.
std::string sizeTitleOf(Size size)
{
    return std::to_string(long(size.width)) + " x " + std::to_string(long(size.height));
}

// A pane that does what a test tells it and records what the window asks of it. It speaks
// to the window through the delegate protocol of its service type.
class FakePane : public SharingServiceProtocol
{
public:
    // The window and the counter are borrowed, so both must outlive the pane. The counter is still
    // written in the destructor.
    FakePane(SharingWindowController& window, int type, int* destroyed)
        : window_(window), type_(type), destroyed_(destroyed)
    {
    }
    ~FakePane() override
    {
        // The pane owns the view it made. If nobody asked for one, view_ is still null and the
        // delete does nothing.
        delete view_;
        ++*destroyed_;
    }

    View* view() override
    {
        // Made on the first call and kept, so a test that asks again gets the very view the window
        // placed and can check its superview and frame.
        if (!view_)
            view_ = new View(SharingWindowController::paneFrameForSharingType(type_));
        return view_;
    }
    void cancelRequest() override { ++cancels; }
    void quitController() override
    {
        // The count comes first, then the release request goes out within the same call. The
        // window has therefore already heard tkXxxViewControllerWantsRelease when quitController()
        // returns to it.
        ++quits;
        wantsRelease();
    }
    // The result tells the window whether work is under way. True leaves Upload disabled until the
    // pane reports its end, false hands it back at once.
    bool performOperation() override
    {
        ++operations;
        return startsWork;
    }
    bool canUpload() override { return uploadable; }
    // Only the Facebook pane answers true, and so Log Out is expected for no other service in
    // these tests.
    bool respondsToLogOut() const override { return type_ == SharingWindowController::Facebook; }
    void logOut() override { ++logOuts; }
    void run() override { ++runs; }

    void wantsRelease()
    {
        // Each service has a release callback of its own, so the type picks which one to send. A
        // type outside these sends nothing.
        switch (type_) {
        case SharingWindowController::Facebook: window_.tkFacebookViewControllerWantsRelease(this); break;
        case SharingWindowController::Twitter: window_.tkTwitterViewControllerWantsRelease(this); break;
        case SharingWindowController::Tumblr: window_.tkTumblrViewControllerWantsRelease(this); break;
        case SharingWindowController::Flickr: window_.tkFlickrViewControllerWantsRelease(this); break;
        default: break;
        }
    }
    // Panes of every type report uploads through the callbacks with Twitter in their names; the
    // Tumblr test below relies on this as well.
    void startUpload() { window_.tkStartUpladingTwitterViewController(this); }
    void reportPercent(std::uint64_t percent) { window_.tkUpladingTwitterViewControllerUploadPercents(this, percent); }
    void finishUpload() { window_.tkFinishUpladingTwitterViewController(this); }

    // Tests change these fields on a live pane. The factory overwrites uploadable with the
    // fixture's value as it makes the pane.
    bool uploadable = true;
    bool startsWork = true;
    int cancels = 0, quits = 0, operations = 0, logOuts = 0, runs = 0;

private:
    SharingWindowController& window_;
    int type_;
    int* destroyed_;
    View* view_ = nullptr;
};

// Holds everything a test shares with its panes. Panes write to panesDestroyed when they go, so
// TearDown() drops the controller by hand while the fixture is still whole, rather than leaving it
// to the order in which members are destroyed.
class SharingWindowControllerTest : public SharingTestBase
{
protected:
    void SetUp() override
    {
        SharingTestBase::SetUp();
        for (const int type : {SharingWindowController::Facebook, SharingWindowController::Twitter,
                               SharingWindowController::Tumblr, SharingWindowController::Flickr}) {
            // The setter hands back the factory it replaces, which is kept by type for TearDown().
            saved[type] = SharingWindowController::setPaneFactoryForSharingType(
                type, [this, type](SharingWindowController& window) {
                    // This runs when the window wants a pane, not during SetUp(). A test that
                    // needs a pane unable to upload must therefore set the fixture's uploadable
                    // before it calls open().
                    auto pane = std::make_unique<FakePane>(window, type, &panesDestroyed);
                    pane->uploadable = uploadable;
                    // The bare pointer is noted before ownership moves to the caller. Entries stay
                    // after their pane is gone, so the size of made counts the panes ever made,
                    // while an old entry may no longer be followed.
                    made.push_back(pane.get());
                    return std::unique_ptr<SharingServiceProtocol>(std::move(pane));
                });
        }
        window = std::make_unique<Window>(Rect(0, 0, 1000, 800), 0);
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        // The controller goes before the window that shows its view, and before the base class
        // takes down its own support.
        controller.reset();
        for (const auto& [type, factory] : saved)
            SharingWindowController::setPaneFactoryForSharingType(type, factory);
        window.reset();
        SharingTestBase::TearDown();
    }

    // The window for a service, shown in the main window as the main window controller does.
    SharingWindowController& open(int type, std::shared_ptr<AppImage> image = imageOfSize(40, 30))
    {
        // A test may open several windows in turn. The old view leaves the main window and its
        // controller is destroyed first, which makes references from an earlier open() invalid.
        if (controller) {
            controller->view()->removeFromSuperview();
            controller.reset();
        }
        controller = std::make_unique<SharingWindowController>(type);
        // Delegate and picture are set before view() is first called, so the view is built with
        // both in place.
        controller->setDelegate(&mainWindowController);
        controller->setSharingImage(std::move(image));
        window->contentView()->addSubview(controller->view());
        return *controller;
    }

    // The cast holds only for services with a fake factory. Mail has none here, so this must not
    // be used while the Mail pane is on show. With no pane at all it gives null.
    FakePane* current() const { return static_cast<FakePane*>(controller->currentViewController()); }

    std::unique_ptr<Window> window;
    FakeMainWindowController mainWindowController;
    std::unique_ptr<SharingWindowController> controller;
    std::map<int, SharingWindowController::PaneFactory> saved;
    std::vector<FakePane*> made;
    bool uploadable = true;
    int panesDestroyed = 0;
};

TEST_F(SharingWindowControllerTest, SizesOfferTheUsualWebSizesBelowTheLongSide)
{
    // The image's own size comes first, then 1600, 1280, 1024, 800 and 640 for the long side, as
    // far as they are smaller than it. At 1600 x 1200 the preset 1600 is not repeated, while at
    // 1601 x 800 it appears as 1600 x 799.5, since the list keeps fractions. For the upright 900 x
    // 1700 the height is the side that gets the preset. At 500 x 300 no preset is smaller, so one
    // entry remains.
    const struct
    {
        Size image;
        std::vector<Size> offered;
    } cases[] = {
        {{1600, 1200}, {{1600, 1200}, {1280, 960}, {1024, 768}, {800, 600}, {640, 480}}},
        {{1600, 900}, {{1600, 900}, {1280, 720}, {1024, 576}, {800, 450}, {640, 360}}},
        {{1601, 800}, {{1601, 800}, {1600, 800 * 1600 / 1601.0}, {1280, 800 * 1280 / 1601.0},
                       {1024, 800 * 1024 / 1601.0}, {800, 800 * 800 / 1601.0}, {640, 800 * 640 / 1601.0}}},
        {{2000, 2000}, {{2000, 2000}, {1600, 1600}, {1280, 1280}, {1024, 1024}, {800, 800}, {640, 640}}},
        {{900, 1700}, {{900, 1700}, {900 * 1600 / 1700.0, 1600}, {900 * 1280 / 1700.0, 1280},
                       {900 * 1024 / 1700.0, 1024}, {900 * 800 / 1700.0, 800}, {900 * 640 / 1700.0, 640}}},
        {{500, 300}, {{500, 300}}},
    };
    for (const auto& c : cases) {
        SharingWindowController sharing(SharingWindowController::Mail);
        auto image = std::make_shared<AppImage>(c.image);
        sharing.setSharingImage(image);
        // The result is not needed. The call makes the controller build its view before the sizes
        // and the combo box title are read.
        sharing.view();
        EXPECT_EQ(sharing.possibleResolutions(), c.offered) << c.image.width << " x " << c.image.height;
        EXPECT_EQ(sharing.resolutionComboBox()->title(), sizeTitleOf(c.image));
    }
}

TEST_F(SharingWindowControllerTest, ImageForSharingIsTheChosenSize)
{
    auto image = imageOfSize(1700, 900);
    SharingWindowController& sharing = open(SharingWindowController::Mail, image);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();

    EXPECT_EQ(sharing.imageForSharing(), image) << "index 0 is the image itself, not a copy";

    // For 1700 x 900 the list runs 1700, 1600, 1280, so index 2 means 1280 wide. The height is 900
    // * 1280 / 1700 = 677.6, and the bitmap gets the rounded 678.
    defaults.setIntegerForKey(2, kResolutionsPopoverSelectedCellKey);
    const auto scaled = sharing.imageForSharing();
    ASSERT_TRUE(scaled && scaled->bitmap());
    EXPECT_EQ(scaled->pixelSize(), Size(1280, std::round(900 * 1280 / 1700.0)));

    // This image has six sizes, with indexes 0 to 5, so 9 lies past the end.
    defaults.setIntegerForKey(9, kResolutionsPopoverSelectedCellKey);
    EXPECT_EQ(sharing.imageForSharing(), image) << "an index never offered is the full size";

    // A new window starts again at the full size.
    defaults.setIntegerForKey(2, kResolutionsPopoverSelectedCellKey);
    // The stored index is still 2 at this point, so full size can only come from the new window
    // resetting it. From here on the reference named sharing is dead, because open() destroyed its
    // controller.
    SharingWindowController& second = open(SharingWindowController::Mail, image);
    EXPECT_EQ(second.imageForSharing(), image);
}

TEST_F(SharingWindowControllerTest, SizeListStoresTheChoiceAndClosesItself)
{
    SharingWindowController& sharing = open(SharingWindowController::Mail, imageOfSize(2000, 1000));
    sharing.buttonResolutionClick(nullptr);
    TKCustomPopoverView* list = sharing.resolutionPopoverView();
    ASSERT_TRUE(list);
    EXPECT_TRUE(sharing.isResolutionPopUpActive());
    // The list hangs in the main window's content view, beside the controller's view and not
    // inside it. It must therefore be removed separately when the controller goes.
    EXPECT_EQ(list->superview(), window->contentView());
    EXPECT_EQ(sharing.tkPopoverViewTableViewCellsArray(),
              (std::vector<std::string>{"2000 x 1000", "1600 x 800", "1280 x 640", "1024 x 512", "800 x 400",
                                        "640 x 320"}));
    EXPECT_EQ(sharing.tkPopoverViewSelectedCellIndex(), 0);

    // The test plays the list's part: it first reports the chosen index and then asks to be let
    // go. Index 3 of this list is 1024 x 512.
    sharing.tkPopoverViewDidSelectCellAtIndex(list, 3);
    sharing.tkPopoverViewWantsRelease(list, true);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kResolutionsPopoverSelectedCellKey), 3);
    EXPECT_EQ(sharing.resolutionComboBox()->title(), "1024 x 512");
    EXPECT_EQ(sharing.resolutionComboBoxRepresentedSize(), Size(1024, 512));
    EXPECT_FALSE(sharing.resolutionPopoverView());
    EXPECT_FALSE(sharing.isResolutionPopUpActive());
    EXPECT_EQ(sharing.imageForSharing()->pixelSize(), Size(1024, 512));

    // The button opens and closes the list.
    sharing.buttonResolutionClick(nullptr);
    // A reopened list marks the stored choice, not the first row.
    EXPECT_EQ(sharing.tkPopoverViewSelectedCellIndex(), 3);
    sharing.buttonResolutionClick(nullptr);
    EXPECT_FALSE(sharing.resolutionPopoverView());
}

TEST_F(SharingWindowControllerTest, UploadAndLogOutFollowThePaneOnShow)
{
    using SW = SharingWindowController;
    // Facebook and Flickr hide Upload when the pane cannot upload, whereas Twitter and Tumblr
    // leave it visible but disabled. Log Out needs both a pane that answers to it and one that can
    // upload. Mail hides both buttons, and the fixture's flag does not reach its pane.
    const struct
    {
        int type;
        bool canUpload;
        bool uploadShown, uploadEnabled, logOutShown;
    } cases[] = {
        {SW::Facebook, true, true, true, true},   {SW::Facebook, false, false, false, false},
        {SW::Flickr, true, true, true, false},    {SW::Flickr, false, false, false, false},
        {SW::Twitter, true, true, true, false},   {SW::Twitter, false, true, false, false},
        {SW::Tumblr, true, true, true, false},    {SW::Tumblr, false, true, false, false},
        {SW::Mail, true, false, false, false},
    };
    for (const auto& c : cases) {
        // Has to be set before open(), because the factory copies it into the pane.
        uploadable = c.canUpload;
        SharingWindowController& sharing = open(c.type);
        ASSERT_TRUE(sharing.currentViewController()) << c.type;
        EXPECT_EQ(!sharing.buttonUpload()->isHidden(), c.uploadShown) << c.type << " " << c.canUpload;
        EXPECT_EQ(sharing.buttonUpload()->isEnabled(), c.uploadEnabled) << c.type << " " << c.canUpload;
        EXPECT_EQ(!sharing.buttonLogOut()->isHidden(), c.logOutShown) << c.type << " " << c.canUpload;
    }

    // A pane's credentials change: the window asks again.
    uploadable = false;
    SharingWindowController& sharing = open(SW::Twitter);
    // The fixture's flag only seeds new panes, so the live pane is changed directly. The window
    // learns of it through the callback that follows.
    current()->uploadable = true;
    sharing.tkTwitterControllerDidChangePassword(current());
    EXPECT_TRUE(sharing.buttonUpload()->isEnabled());
}

TEST_F(SharingWindowControllerTest, OpeningShowsTheServicePaneOnce)
{
    SharingWindowController& sharing = open(SharingWindowController::Twitter);
    ASSERT_EQ(made.size(), 1u);
    FakePane* pane = made.front();
    EXPECT_EQ(sharing.twitterViewController(), pane);
    EXPECT_EQ(pane->runs, 1);
    EXPECT_EQ(pane->view()->superview(), sharing.view());
    EXPECT_EQ(sharing.sharingTitleLabel()->stringValue(), localized("Share to Twitter"));
    EXPECT_EQ(sharing.buttonTwitter()->image(), Picture::imageNamed("twitter_on"));
    EXPECT_TRUE(sharing.infoTextField()->isHidden());
    const Rect laidOut = SharingWindowController::paneFrameForSharingType(SharingWindowController::Twitter);
    // The shown pane sits 78 higher and is 50 shorter than the frame laid out for its type. A
    // frame at y 0 with height 300 would become y 78 with height 250.
    EXPECT_EQ(pane->view()->frame(), Rect(laidOut.origin.x, laidOut.origin.y + 78, laidOut.width(),
                                          laidOut.height() - 50));

    // Pressing the service on show does nothing; another service first sends the pane away.
    sharing.buttonTwitterClick(nullptr);
    EXPECT_EQ(made.size(), 1u);
    // The window calls quitController(), the fake answers with its release callback, and only then
    // does the Flickr pane take the empty place.
    sharing.buttonFlickrClick(nullptr);
    EXPECT_EQ(pane->quits, 1);
    EXPECT_EQ(sharing.twitterViewController(), nullptr);
    EXPECT_EQ(sharing.currentViewController(), sharing.flickrViewController());
    EXPECT_EQ(sharing.buttonTwitter()->image(), Picture::imageNamed("twitter_off"));
    EXPECT_EQ(sharing.sharingTitleLabel()->stringValue(), localized("Share to Flickr"));

    // The pane goes on its own.
    current()->wantsRelease();
    // Here the release came without quitController(). The window must fall back to its state
    // without a pane: the info text shows again and Upload is hidden.
    EXPECT_EQ(sharing.currentViewController(), nullptr);
    EXPECT_FALSE(sharing.infoTextField()->isHidden());
    EXPECT_TRUE(sharing.buttonUpload()->isHidden());
}

TEST_F(SharingWindowControllerTest, WithoutNetworkAWebServiceSaysSoAndMailStillOpens)
{
    // The network is looked at while the window opens, so this must come before open().
    online = false;
    SharingWindowController& sharing = open(SharingWindowController::Facebook);
    EXPECT_EQ(sharing.currentViewController(), nullptr);
    // The check happens before the factory is called, so no pane is made and then thrown away.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("kStringNoInternetConnectionAlertText")});

    sharing.buttonEmailClick(nullptr);
    EXPECT_EQ(sharing.currentViewController(), sharing.mailViewController());
    EXPECT_NE(sharing.mailViewController(), nullptr);
}

TEST_F(SharingWindowControllerTest, ServiceWithoutAPaneSaysItIsNotAvailable)
{
    // An empty factory means the service has no pane. TearDown() restores the saved factory, so
    // nothing needs undoing here.
    SharingWindowController::setPaneFactoryForSharingType(SharingWindowController::Tumblr, {});
    EXPECT_FALSE(SharingWindowController::hasPaneForSharingType(SharingWindowController::Tumblr));
    SharingWindowController& sharing = open(SharingWindowController::Tumblr);
    EXPECT_EQ(sharing.currentViewController(), nullptr);
    EXPECT_FALSE(sharing.buttonTumblr()->isEnabled());
    EXPECT_FALSE(sharing.infoTextField()->isHidden());
    EXPECT_EQ(sharing.infoTextField()->stringValue(), localized("kStringSharingServiceUnavailable"));
}

TEST_F(SharingWindowControllerTest, AnUploadShowsItsProgressAndGivesUploadBack)
{
    SharingWindowController& sharing = open(SharingWindowController::Twitter);
    FakePane* pane = current();

    // performOperation() returns true in the fake, so Upload stays disabled after the click. The
    // second click below calls the handler directly, past the disabled button, and must still not
    // start another run.
    sharing.buttonUploadClick(nullptr);
    EXPECT_EQ(pane->operations, 1);
    EXPECT_FALSE(sharing.buttonUpload()->isEnabled());
    sharing.buttonUploadClick(nullptr);
    EXPECT_EQ(pane->operations, 1) << "one run at a time";

    pane->startUpload();
    ProgressViewController* panel = sharing.uploadProgressViewController();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(sharing.currentDialog());
    EXPECT_EQ(sharing.currentDialog()->view()->superview(), window->contentView());
    EXPECT_EQ(panel->title(), localized("kStringTwitterImageUploadProgressTitle"));
    EXPECT_EQ(panel->progressTextField()->stringValue(), "0 %");
    pane->reportPercent(42);
    EXPECT_EQ(panel->progressTextField()->stringValue(), "42 %");
    // A report above 100 is capped, so 250 reads as "100 %".
    pane->reportPercent(250);
    EXPECT_EQ(panel->progressTextField()->stringValue(), "100 %");
    EXPECT_FALSE(sharing.buttonUpload()->isEnabled());

    // A normal end takes the panel and its dialog down and enables Upload, but must not call the
    // pane's cancelRequest().
    pane->finishUpload();
    EXPECT_EQ(sharing.uploadProgressViewController(), nullptr);
    EXPECT_EQ(sharing.currentDialog(), nullptr);
    EXPECT_TRUE(sharing.buttonUpload()->isEnabled());
    EXPECT_EQ(pane->cancels, 0);
}

TEST_F(SharingWindowControllerTest, CancelStopsThePaneAndGivesUploadBack)
{
    SharingWindowController& sharing = open(SharingWindowController::Tumblr);
    FakePane* pane = current();
    sharing.buttonUploadClick(nullptr);
    pane->startUpload();
    ProgressViewController* panel = sharing.uploadProgressViewController();
    ASSERT_TRUE(panel);
    // The click destroys or drops the panel, so the pointer is not used again after this line.
    panel->cancelButton()->performClick();
    EXPECT_EQ(pane->cancels, 1);
    EXPECT_EQ(sharing.uploadProgressViewController(), nullptr);
    EXPECT_TRUE(sharing.buttonUpload()->isEnabled());
    // Queued work runs now, while the controller and the window still exist.
    Dispatch::drainMainQueue();
}

TEST_F(SharingWindowControllerTest, APaneThatStopsEarlyGetsUploadBack)
{
    SharingWindowController& sharing = open(SharingWindowController::Twitter);
    // Changed after opening, which is early enough because performOperation() reads it at the
    // click.
    current()->startsWork = false;
    sharing.buttonUploadClick(nullptr);
    EXPECT_EQ(current()->operations, 1);
    EXPECT_TRUE(sharing.buttonUpload()->isEnabled());
    EXPECT_EQ(sharing.uploadProgressViewController(), nullptr);
}

TEST_F(SharingWindowControllerTest, LogOutForgetsTheAccountAndClosesTheDialog)
{
    SharingWindowController& sharing = open(SharingWindowController::Facebook);
    FakePane* pane = current();
    EXPECT_EQ(sharing.buttonLogOut()->frame().origin.x, 140);
    EXPECT_EQ(sharing.buttonUpload()->frame().origin.x, 260);
    sharing.buttonLogOutClick(nullptr);
    EXPECT_EQ(pane->logOuts, 1);
    EXPECT_TRUE(mainWindowController.closeRequests.empty()) << "not from inside the button's click";
    // The close request is queued, since closing the dialog inside the click would take away the
    // button that is still handling it. One request arrives, with a null dialog.
    Dispatch::drainMainQueue();
    EXPECT_EQ(mainWindowController.closeRequests, std::vector<NGDialog*>{nullptr});
}

TEST_F(SharingWindowControllerTest, ReleaseRemovesTheUploadFolderAndThePanes)
{
    open(SharingWindowController::Flickr);
    ASSERT_TRUE(current());
    // A file is put inside so that the folder is not empty. Removing it then has to take the
    // contents along as well.
    ASSERT_TRUE(QDir().mkpath(ServiceUtils::sharingPhotosDirectory()));
    QFile upload(ServiceUtils::sharingPhotosDirectory() + "/KelvaneExportedImage.jpg");
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    upload.close();

    // As the main window controller closes the dialog: the view comes out, the window goes.
    controller->view()->removeFromSuperview();
    controller.reset();
    // The pane belongs to the controller and goes in the same reset, before the main queue is
    // drained.
    EXPECT_EQ(panesDestroyed, 1);
    EXPECT_FALSE(QFileInfo::exists(ServiceUtils::sharingPhotosDirectory()));
    Dispatch::drainMainQueue();
}

TEST_F(SharingWindowControllerTest, ReleaseDuringAnUploadTakesTheProgressDialogAway)
{
    // The destructor turns the manual clock off even when an ASSERT leaves the test early, so
    // later tests do not inherit it.
    struct ManualClock
    {
        ManualClock() { Dispatch::setManualClock(true); }
        ~ManualClock() { Dispatch::setManualClock(false); }
    } clock;
    SharingWindowController& sharing = open(SharingWindowController::Twitter);
    sharing.buttonUploadClick(nullptr);
    current()->startUpload();
    sharing.buttonResolutionClick(nullptr);
    ASSERT_TRUE(sharing.currentDialog() && sharing.resolutionPopoverView());
    // Counted while the progress dialog is open, so its removal shows as exactly one fewer.
    const int dialogsBefore = NGDialog::countOfDialogs();
    controller->view()->removeFromSuperview();
    controller.reset();
    // Drains what the release queued, then moves the clock on so that timed work falls due, and
    // drains again for whatever that put on the queue.
    Dispatch::drainMainQueue();
    Dispatch::advanceClock(std::chrono::seconds(1));
    Dispatch::drainMainQueue();
    EXPECT_EQ(NGDialog::countOfDialogs(), dialogsBefore - 1);
    // The content view is searched because the controller, and with it the way to ask for its
    // list, is gone.
    for (View* view : window->contentView()->subviews())
        EXPECT_EQ(dynamic_cast<TKCustomPopoverView*>(view), nullptr) << "the size list goes with the window";
}

} // namespace
