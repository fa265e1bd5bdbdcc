/*
 * Checks how the sharing window gets its service panes: registerAll() installs the factories, and
 * choosing a service either opens its pane or explains why it cannot. The factories are held
 * outside the fixture, so SetUp() takes the old ones away before registering and TearDown() puts
 * them back. open() builds a controller for one service inside a real window, replacing the one
 * before it. The tests then look at the current pane, the alerts, the log and the requests sent.
 */
#include "PaneTestSupport.h"

#include "kit/TKAttributedTextField.h"
#include "platform/appkit/Window.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKTumblrViewController.h"
#include "sharing/WebServicePanes.h"

class WebServicePanesTest : public PaneTestBase
{
protected:
    void SetUp() override
    {
        PaneTestBase::SetUp();
        // The setter returns the factory it replaces. This must come before registerAll(), or the
        // saved factories would be the newly registered ones and TearDown() would not restore the
        // earlier state.
        for (int type : kTypes)
            saved[type] = SharingWindowController::setPaneFactoryForSharingType(type, {});
        WebServicePanes::registerAll();
        window = std::make_unique<Window>(Rect(0, 0, 1000, 800), 0);
    }

    void TearDown() override
    {
        // The view is taken out of the window before its controller goes, and the window goes
        // last. A test that never called open() has no controller.
        if (controller) {
            controller->view()->removeFromSuperview();
            controller.reset();
        }
        for (const auto& [type, factory] : saved)
            SharingWindowController::setPaneFactoryForSharingType(type, factory);
        window.reset();
        PaneTestBase::TearDown();
    }

    // The returned reference is valid until the next open() or TearDown(), both of which destroy
    // the controller.
    SharingWindowController& open(int type)
    {
        if (controller) {
            controller->view()->removeFromSuperview();
            controller.reset();
        }
        controller = std::make_unique<SharingWindowController>(type);
        controller->setDelegate(&mainWindowController);
        controller->setSharingImage(imageOfSize(40, 30));
        window->contentView()->addSubview(controller->view());
        return *controller;
    }

    // Services whose factories are saved and restored.
    static constexpr int kTypes[] = {SharingWindowController::Facebook, SharingWindowController::Twitter,
                                     SharingWindowController::Tumblr, SharingWindowController::Flickr};
    std::map<int, SharingWindowController::PaneFactory> saved;
    std::unique_ptr<Window> window;
    FakeMainWindowController mainWindowController;
    std::unique_ptr<SharingWindowController> controller;
};

namespace {

// A Qt message handler is a plain function pointer, so the lambda below can capture nothing; the
// messages go through this static list instead.
std::vector<QString>& loggedMessages()
{
    static std::vector<QString> messages;
    return messages;
}

} // namespace

// A service whose application keys are missing offers no pane and says why when it is chosen,
// not when the application starts.
TEST_F(WebServicePanesTest, WithoutKeysAServiceSaysWhyAndShowsNoPane)
{
    // Keys are replaced by a default-constructed set, then the factories are registered again; the
    // log must stay empty at that point.
    net::ServiceKeys::setCurrentForTesting(net::ServiceKeys());
    loggedMessages().clear();
    // The handler that was in place is kept so that it can be installed again at the end.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { loggedMessages().push_back(message); });
    WebServicePanes::registerAll();
    EXPECT_TRUE(loggedMessages().empty());
    const std::pair<int, const char*> services[] = {{SharingWindowController::Facebook, "Facebook"},
                                                    {SharingWindowController::Twitter, "Twitter"},
                                                    {SharingWindowController::Tumblr, "Tumblr"},
                                                    {SharingWindowController::Flickr, "Flickr"}};
    for (const auto& [type, name] : services) {
        SCOPED_TRACE(name);
        // Cleared for each service, so that exactly one alert belongs to the one being opened.
        panels->alerts.clear();
        SharingWindowController& sharing = open(type);
        EXPECT_EQ(sharing.currentViewController(), nullptr);
        ASSERT_EQ(alertTexts().size(), 1u);
        const std::string reason =
            std::string(name) + " sharing is not available: no application keys in this copy of Kelvane — see README.";
        EXPECT_EQ(alertTexts()[0], reason);
        // The same sentence goes to the log, once per service; the service's name in it keeps the
        // counts apart.
        EXPECT_EQ(std::count(loggedMessages().begin(), loggedMessages().end(), QString::fromStdString(reason)), 1);
    }
    qInstallMessageHandler(previous);
    Dispatch::drainMainQueue();
    EXPECT_TRUE(requests().empty());
}

// With its keys a service's pane opens in the window and starts its sign-in at once.
TEST_F(WebServicePanesTest, WithKeysThePaneOpensAndStartsItsSignIn)
{
    // Only the first leg of the sign-in is served, which is all the pane needs to open the
    // browser.
    mock.server().Post("/oauth/request_token", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content("oauth_token=rt&oauth_token_secret=rts", "text/plain");
    });
    SharingWindowController& sharing = open(SharingWindowController::Tumblr);
    // The cast gives null for a missing pane and also for a pane of another service.
    ASSERT_NE(dynamic_cast<TKTumblrViewController*>(sharing.currentViewController()), nullptr);
    ASSERT_TRUE(wait([&] { return !opened.empty(); }));
    EXPECT_EQ(requests(), std::vector<std::string>{"POST /oauth/request_token"});
    EXPECT_TRUE(alertTexts().empty());
}
