/*
 * These tests drive a tips window that opens on a welcome page or on the first of five tips, with
 * page dots, a startup choice and a mailing-list sign-up. The fixture replaces what would block or
 * need a user: alerts are recorded and the modal run is only counted. A sign-up has two halves:
 * subscribe refuses an empty address or shows progress, and a delayed part checks the address and
 * asks the service. Tests of the second half turn on the manual clock before subscribing, then
 * call finishSignUp to move time on and wait for the answer.
 */
#include "editor/TKPageControl.h"
#include "editor/TKTipsWindowController.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/TKAbstractButton.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QObject>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// A loopback mailing-list service answering every sign-up with one reply.
class FakeMailingList
{
public:
    explicit FakeMailingList(std::string reply)
    {
        // The reply is captured by copy because the handler runs later, on the server's thread,
        // when the constructor's argument is gone.
        server_.Post("/subscribe", [reply](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply, "application/json");
        });
        // Binding happens before the thread starts, so the port the system picked is known when
        // url() is called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the server is listening, so a request or a quick stop cannot come before it
        // has started.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~FakeMailingList()
    {
        // Stopping makes the listening call return. Joining first would wait for ever, and
        // destroying the thread without joining would end the program.
        server_.stop();
        thread_.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/subscribe").arg(port_)); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class TipsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        UserDefaults::useTemporaryStoreForTesting();
        auto panels = std::make_unique<ImmediatePanelService>();
        // The plain pointer is taken before ownership moves to the shared slot. It lets tests read
        // the alerts and is valid until TearDown puts the previous service back.
        panels_ = panels.get();
        previousPanels_ = PanelService::setShared(std::move(panels));
    }
    void TearDown() override
    {
        PanelService::setShared(std::move(previousPanels_));
        // Done here as well as in the tests, so one that stops early at an ASSERT does not leave
        // the clock manual for the next.
        Dispatch::setManualClock(false);
        Bundle::setMainBundleForTesting(QString());
    }

    // A controller whose modal run is only recorded.
    std::unique_ptr<TKTipsWindowController> makeController(bool welcome)
    {
        auto controller = std::make_unique<TKTipsWindowController>();
        // Chosen before window() is called, so the window comes up on the right page.
        controller->setShowWelcomeScreen(welcome);
        // The first function stands for the blocking modal loop and returns at once, so runModal
        // comes straight back to the test. The second counts requests to end it.
        controller->setModalRun({[this](Window*) {
                                     ++runs_;
                                     return 0;
                                 },
                                 [this] { ++stops_; }});
        // The result is not needed; the call makes sure the window and its views exist before a
        // test reads them.
        controller->window();
        return controller;
    }

    // Runs the sign-up's delayed half and waits for the service's answer.
    void finishSignUp(TKTipsWindowController& controller)
    {
        Dispatch::advanceClock(std::chrono::milliseconds(500));
        QDeadlineTimer guard(30'000);
        // The progress view leaving its superview marks the end of the sign-up. After 30 seconds
        // the loop gives up, so a lost answer fails the checks that follow instead of hanging the
        // run.
        while (controller.progressView()->superview() && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    ImmediatePanelService* panels_ = nullptr;
    std::unique_ptr<PanelService> previousPanels_;
    int runs_ = 0;
    int stops_ = 0;
};

TEST_F(TipsWindowTest, TipsHoldTheFiveFixedTexts)
{
    TKTipsWindowController controller;
    const std::vector<TKTip>& tips = controller.tips();
    ASSERT_EQ(tips.size(), 5u);
    // The pictures are deliberately listed out of numeric order: this is the order in which the
    // tips appear.
    const char* images[] = {"Screen2", "Screen4", "Screen3", "Screen1", "Screen5"};
    for (size_t i = 0; i < tips.size(); ++i)
        EXPECT_EQ(tips[i].imageName, images[i]);
    EXPECT_EQ(tips[1].title, "Erased?\nNow Enhance!");
    EXPECT_NE(tips[0].detailedText.find("remove.  Try"), std::string::npos);
}

TEST_F(TipsWindowTest, OpensOnWelcomeOrOnFirstTip)
{
    auto welcome = makeController(true);
    EXPECT_TRUE(welcome->isWelcomeScreen());
    EXPECT_TRUE(welcome->tipView()->isHidden());
    // emailTextField follows the page on show, so the sign-up code can use one getter for both
    // pages.
    EXPECT_EQ(welcome->emailTextField(), welcome->welcomeViewEmailTextField());

    auto tips = makeController(false);
    EXPECT_FALSE(tips->isWelcomeScreen());
    EXPECT_FALSE(tips->tipView()->isHidden());
    EXPECT_EQ(tips->currentIndex(), 0);
    EXPECT_EQ(tips->pageControlView()->numberOfItems(), 5);
    EXPECT_EQ(tips->pageControlView()->selectedIndex(), 0);
    EXPECT_EQ(tips->tipTitleLabel()->stringValue(), tips->tips()[0].title);
    EXPECT_EQ(tips->tipDescriptionLabel()->stringValue(), tips->tips()[0].detailedText);
    EXPECT_NE(tips->tipImageView()->image(), nullptr);
    EXPECT_EQ(tips->emailTextField(), tips->tipEmailTextField());
}

TEST_F(TipsWindowTest, PreviousAndNextWrapAround)
{
    auto controller = makeController(false);
    struct Step
    {
        void (TKTipsWindowController::*action)(Control*);
        long expected;
    };
    // Each step goes on from the one before, starting at 0: back wraps to 4, forward wraps to 0,
    // then 1, then 0 again.
    const Step steps[] = {{&TKTipsWindowController::previousTip, 4}, {&TKTipsWindowController::nextTip, 0},
                          {&TKTipsWindowController::nextTip, 1},     {&TKTipsWindowController::previousTip, 0}};
    for (const Step& step : steps) {
        (controller.get()->*step.action)(nullptr);
        EXPECT_EQ(controller->currentIndex(), step.expected);
        EXPECT_EQ(controller->pageControlView()->selectedIndex(), step.expected);
        EXPECT_EQ(controller->tipTitleLabel()->stringValue(), controller->tips()[size_t(step.expected)].title);
    }
}

TEST_F(TipsWindowTest, SettingTheCurrentIndexAgainDoesNotRefresh)
{
    auto controller = makeController(false);
    // A refresh would overwrite this text, so finding it afterwards proves that setting the same
    // index did nothing.
    controller->tipTitleLabel()->setStringValue("marker");
    controller->setCurrentIndex(0);
    EXPECT_EQ(controller->tipTitleLabel()->stringValue(), "marker");
}

TEST_F(TipsWindowTest, ClickOnFourthDotShowsTipThree)
{
    auto controller = makeController(false);
    TKPageControl* dots = controller->pageControlView();
    const Rect fourth = dots->rectForItemIndex(3);
    // Mouse events carry window coordinates, so the centre of the dot is converted; a null view
    // stands for the window.
    const Point inWindow = dots->convertPointToView(
        Point(fourth.origin.x + fourth.size.width / 2, fourth.origin.y + fourth.size.height / 2), nullptr);
    int actions = 0;
    // The control now has the test's own action, and the controller must still move to the tip, so
    // one click has to reach both.
    dots->setAction([&](Control*) { ++actions; });
    dots->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, inWindow));
    EXPECT_EQ(controller->currentIndex(), 3);
    EXPECT_EQ(controller->tipTitleLabel()->stringValue(), controller->tips()[3].title);
    EXPECT_EQ(actions, 1);

    // Between two dots nothing happens.
    const Point gap = dots->convertPointToView(Point(fourth.origin.x - 1, fourth.origin.y + 1), nullptr);
    dots->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, gap));
    EXPECT_EQ(controller->currentIndex(), 3);
    EXPECT_EQ(actions, 1);
}

TEST_F(TipsWindowTest, PageControlGeometryFollowsTheDotImage)
{
    TKPageControl dots;
    dots.setBackgroundImage(Picture::withSize(Size(9, 9), [](GraphicsContext&) {}));
    dots.setNumberOfItems(5);
    // Dots are 9 wide with 2 between them, so item 2 starts at 2 * 11 = 22. Five dots and four
    // gaps take 45 + 8 = 53.
    EXPECT_EQ(dots.rectForItemIndex(2), Rect(22, 0, 9, 9));
    EXPECT_EQ(dots.intrinsicContentSize(), Size(53, 9));
}

TEST_F(TipsWindowTest, StartupChoiceIsReadAndToggledThrough)
{
    // Stored before the controller exists, so the buttons on both pages must pick it up from the
    // settings.
    UserDefaults::standardUserDefaults().setBoolForKey(true, kShowWelcomeScreenOnStartupKey);
    auto controller = makeController(true);
    EXPECT_TRUE(controller->showTipsAtStartup());
    EXPECT_TRUE(controller->showTipsAtStartButton1()->pushed());
    EXPECT_TRUE(controller->showTipsAtStartButton2()->pushed());

    // Counts change notices to show that each toggle writes the setting once and that setting the
    // buttons does not write it again.
    int writes = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, UserDefaults::DidChangeNotification,
                                                    [&](const Notification&) { ++writes; });
    controller->showTipsAtStart(nullptr);
    EXPECT_FALSE(TKTipsWindowController::showsAtStartup());
    controller->showTipsAtStart(nullptr);
    EXPECT_TRUE(TKTipsWindowController::showsAtStartup());
    EXPECT_EQ(writes, 2);
    // The callback refers to local variables, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(TipsWindowTest, CloseLaunchAndTitleBarEndTheModalRunOnce)
{
    auto controller = makeController(true);
    controller->runModal();
    EXPECT_EQ(runs_, 1);
    controller->launchApp(nullptr);
    EXPECT_EQ(stops_, 1);
    EXPECT_FALSE(controller->window()->isVisible());
    // The window is closed already; this repeats the notice a title bar click would send, and the
    // run must not be stopped a second time.
    controller->windowWillClose(controller->window());
    EXPECT_EQ(stops_, 1);

    // A new run can be stopped again, so the guard against a second stop is reset for each run.
    controller->runModal();
    controller->closeTips(nullptr);
    EXPECT_EQ(stops_, 2);
}

TEST_F(TipsWindowTest, EmptyAddressIsRefusedAtOnce)
{
    auto controller = makeController(true);
    // The field was never filled in. The refusal comes without moving any clock, and progress is
    // never shown.
    controller->subscribe(nullptr);
    ASSERT_EQ(panels_->alerts.size(), 1u);
    EXPECT_EQ(panels_->alerts[0].messageText, "Error");
    EXPECT_EQ(panels_->alerts[0].informativeText, "E-mail Address field cannot be empty");
    EXPECT_EQ(controller->progressView()->superview(), nullptr);
}

TEST_F(TipsWindowTest, BlankAddressIsTrimmedAndRefusedAsIncorrect)
{
    // Holds back the delayed half, so the state in between, with progress shown and the button
    // disabled, can be checked.
    Dispatch::setManualClock(true);
    auto controller = makeController(true);
    // Blanks are not an empty field, so they pass the first check. They are trimmed later, and
    // what is left fails the format check, hence the other message.
    controller->emailTextField()->setStringValue("   ");
    controller->subscribe(nullptr);
    EXPECT_EQ(controller->progressView()->superview(), controller->welcomeView());
    EXPECT_FALSE(controller->subscribeButton()->isEnabled());
    EXPECT_TRUE(panels_->alerts.empty());
    finishSignUp(*controller);
    ASSERT_EQ(panels_->alerts.size(), 1u);
    EXPECT_EQ(panels_->alerts[0].messageText, "Incorrect E-mail format");
    EXPECT_EQ(panels_->alerts[0].informativeText, "");
    EXPECT_TRUE(controller->subscribeButton()->isEnabled());
    EXPECT_TRUE(controller->emailTextField()->isEnabled());
    // The box stays and the controls work again, so the user can correct the address and retry.
    EXPECT_FALSE(controller->subscribeBox()->isHidden());
}

TEST_F(TipsWindowTest, SignUpOutcomeDecidesTheBox)
{
    struct Case
    {
        std::string reply;
        std::string message;
        bool boxHidden;
    };
    const Case cases[] = {{R"({"status":"success"})", "Thank You!", true},
                          {R"({"status":"error"})", "Error", false}};
    for (const Case& c : cases) {
        FakeMailingList service(c.reply);
        ServiceUtils::setMailingListServiceURL(service.url());
        Dispatch::setManualClock(true);
        // The panel service is shared by both passes, so the first pass's alert would spoil the
        // count.
        panels_->alerts.clear();
        auto controller = makeController(true);
        // The blank and the newline must be trimmed for the address to pass the format check and
        // reach the service.
        controller->emailTextField()->setStringValue(" someone@example.com\n");
        controller->subscribe(nullptr);
        finishSignUp(*controller);
        ASSERT_EQ(panels_->alerts.size(), 1u) << c.reply;
        EXPECT_EQ(panels_->alerts[0].messageText, c.message);
        // Only a successful sign-up hides the box; after an error it stays for another try.
        EXPECT_EQ(controller->subscribeBoxHidden(), c.boxHidden);
        EXPECT_EQ(controller->welcomeViewSubscribeBox()->isHidden(), c.boxHidden);
        EXPECT_TRUE(controller->subscribeButton()->isEnabled());

        // The flag is not kept between openings.
        auto next = makeController(true);
        EXPECT_FALSE(next->subscribeBoxHidden());
        EXPECT_FALSE(next->welcomeViewSubscribeBox()->isHidden());
        Dispatch::setManualClock(false);
    }
    // The setting is static and the last service ended with the loop, so its address must not
    // carry over into later tests.
    ServiceUtils::setMailingListServiceURL(QUrl());
}

} // namespace
