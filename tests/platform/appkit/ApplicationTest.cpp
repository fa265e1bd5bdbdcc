/*
 * Tests the life of the shared Application, from launching through the delegate's say in quitting
 * to the last window closing, and then the parsing of window activation tokens. A recording
 * delegate supplies the replies and an exit handler counts in place of ending the process. Both
 * sit on a singleton, so the fixture installs them before each test and removes them afterwards.
 * The token tests need no application state, just strings and two environment variables.
 */
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationDelegate.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowActivation.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Recorder : ApplicationDelegate
{
    std::vector<std::string> calls;
    // Empty means that the delegate gives no answer, which the application takes as leave to
    // terminate.
    std::optional<TerminateReply> reply;
    std::optional<bool> quitAfterLastWindow;

    void applicationWillFinishLaunching(Application*) override { calls.push_back("willFinish"); }
    void applicationDidFinishLaunching(Application*) override { calls.push_back("didFinish"); }
    std::optional<bool> applicationOpenFile(Application*, const std::string& path) override
    {
        calls.push_back("open " + path);
        return true;
    }
    std::optional<TerminateReply> applicationShouldTerminate(Application*) override
    {
        calls.push_back("shouldTerminate");
        return reply;
    }
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application*) override
    {
        return quitAfterLastWindow;
    }
    void applicationWillTerminate(Application*) override { calls.push_back("willTerminate"); }
};

// The shared application with a recording delegate and an exit that only counts.
struct ApplicationFixture : ::testing::Test
{
    Recorder recorder;
    int exits = 0;

    ApplicationFixture()
    {
        Application::shared().setDelegate(&recorder);
        // Without this handler a successful terminate() would end the test program.
        Application::shared().setExitHandler([this](int) { ++exits; });
    }
    ~ApplicationFixture() override
    {
        // The recorder and the captured fixture are about to die while the application lives on,
        // so both links are cut here.
        Application::shared().setDelegate(nullptr);
        Application::shared().setExitHandler({});
    }
};

TEST_F(ApplicationFixture, LaunchingOpensFilesBetweenTheTwoCallsOnce)
{
    Application& application = Application::shared();
    // Launching happens once per process. If it was done before this test, the order of the calls
    // can no longer be observed and is not checked.
    const bool alreadyLaunched = application.isRunning();
    application.finishLaunching({"/tmp/photo.jpg"});
    // Ignored: neither the second file nor a second pair of launch calls may appear in the log.
    application.finishLaunching({"/tmp/other.jpg"});
    if (!alreadyLaunched) {
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"willFinish", "open /tmp/photo.jpg", "didFinish"}));
    }
    EXPECT_TRUE(application.isRunning());
}

TEST_F(ApplicationFixture, TerminationFollowsTheDelegatesReply)
{
    Application& application = Application::shared();
    int willTerminate = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(ApplicationWillTerminateNotification, Value(),
                                                                 [&](const Notification&) { ++willTerminate; });
    // A cancelled request leaves nothing pending and posts no notification, which is why the count
    // at the end is 2 after three questions.
    recorder.reply = TerminateReply::TerminateCancel;
    application.terminate();
    EXPECT_EQ(exits, 0);

    recorder.reply = TerminateReply::TerminateLater;
    // Waits for the reply; the exit happens inside replyToApplicationShouldTerminate().
    application.terminate();
    EXPECT_EQ(exits, 0);
    application.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(exits, 1);
    application.replyToApplicationShouldTerminate(true); // no second reply without a question
    EXPECT_EQ(exits, 1);

    recorder.reply = std::nullopt; // not answered: terminate now
    application.terminate();
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(willTerminate, 2);
}

TEST_F(ApplicationFixture, ClosingTheLastWindowTerminatesWhenTheDelegateSaysSo)
{
    Window first(Rect(0, 0, 50, 50));
    Window second(Rect(0, 0, 50, 50));
    first.makeKeyAndOrderFront();
    second.makeKeyAndOrderFront();
    const auto windows = Application::shared().windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), &first), windows.end());
    recorder.quitAfterLastWindow = true;
    first.close();
    // One window is still open, so closing the first must not quit although the delegate has
    // already agreed.
    EXPECT_EQ(exits, 0);
    second.close();
    // The recorder's reply is empty here, so the request that follows the last close goes through.
    EXPECT_EQ(exits, 1);
}

} // namespace

namespace {

TEST(WindowActivationTest, OnlyWellFormedTokensTravelAndTheStartupTimeIsRead)
{
    struct Case
    {
        QString token;
        bool wellFormed;
        std::optional<quint32> time;
    };
    // The two checks are independent: a token with a space or a quote is refused as a whole, yet
    // its time still reads as 1. 4294967295 is the largest 32-bit value and passes, one more gives
    // no time, and so does a letter after the digits.
    const Case cases[] = {
        {"openbox-1234-host-kelvane-0_TIME87654321", true, 87654321u},
        {"kwin-5_TIME4294967295", true, 4294967295u},
        {"gnome-shell/Kelvane/2-0-host_TIME0", true, std::nullopt}, // a zero time is no time
        {"kwin-5_TIME4294967296", true, std::nullopt}, // past 32 bits
        {"_TIME12x", true, std::nullopt},
        {"4c1fd7e2-8c3b-4f1e-9b7e-wayland-token", true, std::nullopt},
        {"", false, std::nullopt},
        {"with space_TIME1", false, 1u},
        {"quote\"_TIME1", false, 1u},
        {"back\\slash", false, std::nullopt},
        {QString(257, 'a'), false, std::nullopt},
        {QString::fromUtf8("ümlaut"), false, std::nullopt},
    };
    for (const Case& test : cases) {
        // Shortened so that the 257-character case does not flood a failure message.
        SCOPED_TRACE(test.token.left(40).toStdString());
        EXPECT_EQ(WindowActivation::isWellFormed(test.token), test.wellFormed);
        EXPECT_EQ(WindowActivation::startupIdTime(test.token), test.time);
    }
}

TEST(WindowActivationTest, TokensComeFromTheEnvironmentOnlyWhenWellFormed)
{
    qputenv("DESKTOP_STARTUP_ID", "launcher-1_TIME42");
    // The space makes this one malformed. It must come back empty without affecting the other
    // token.
    qputenv("XDG_ACTIVATION_TOKEN", "bad token");
    const WindowActivation::Tokens tokens = WindowActivation::fromEnvironment();
    // Removed straight after reading, so that later tests and child processes do not inherit them.
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(tokens.startupId, "launcher-1_TIME42");
    EXPECT_TRUE(tokens.activationToken.isEmpty());
}

} // namespace
