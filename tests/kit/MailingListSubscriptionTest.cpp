/*
 * Sends subscription requests to an HTTP server on the loopback address and checks the body, which
 * replies count as a yes, the time-out and the addresses that are refused. The fixture points the
 * service URL at the server and puts the old one back afterwards. The server handles requests away
 * from the test's thread, so the answer to give and the recorded requests are guarded by one
 * mutex, while the test runs the Qt event loop until the completion arrives.
 */
#include "kit/ServiceUtils.h"

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

// A loopback stand-in for the mailing-list service: records each request and answers with the
// status and body the test chose.
class FakeMailingListService
{
public:
    FakeMailingListService()
    {
        server_.Post("/subscribe", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            bodies_.push_back(request.body);
            contentType_ = request.get_header_value("Content-Type");
            // The request is recorded before this wait, so a held one can already be seen. Waiting
            // gives up the mutex, which lets the test read the records or release the reply
            // meanwhile.
            released_.wait(lock, [this] { return !holdReplies_; });
            response.status = status_;
            response.set_content(reply_, "application/json");
        });
        // Binding happens before the thread starts, so the port is known, and url() valid, once
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the listening loop, so that the first request and the destructor's stop() find
        // a running server.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~FakeMailingListService()
    {
        // A handler still held in its wait would keep the server thread from ending, so replies
        // are released before stop() and join().
        releaseReplies();
        server_.stop();
        thread_.join();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/subscribe").arg(port_)); }
    void answer(int status, std::string body)
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        reply_ = std::move(body);
    }
    void holdReplies()
    {
        std::lock_guard lock(mutex_);
        holdReplies_ = true;
    }
    void releaseReplies()
    {
        {
            std::lock_guard lock(mutex_);
            holdReplies_ = false;
        }
        // Notifies after the lock is gone, so the woken handler can take the mutex at once.
        released_.notify_all();
    }
    // Returns a copy made under the lock, as the handler may append at any moment.
    std::vector<std::string> bodies() const
    {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::string contentType() const
    {
        std::lock_guard lock(mutex_);
        return contentType_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holdReplies_ = false;
    int status_ = 200;
    std::string reply_ = R"({"status":"success"})";
    std::vector<std::string> bodies_;
    std::string contentType_;
};

class MailingListSubscriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedURL_ = ServiceUtils::mailingListServiceURL();
        ServiceUtils::setMailingListServiceURL(service.url());
    }
    void TearDown() override
    {
        ServiceUtils::setMailingListServiceURL(savedURL_);
        // Also runs after tests that set no time-out, so the short one from a single test is not
        // carried into the next.
        ServiceUtils::setMailingListTimeoutForTesting({});
    }

    // Subscribes and runs the event loop until the completion arrives (nullopt if it never does).
    std::optional<bool> subscribe(const QString& email, bool approve = true)
    {
        std::optional<bool> result;
        bool onMainThread = false;
        ServiceUtils::subscribeUserWithEmailApproveCompletionHandler(email, approve, [&](bool confirmed) {
            onMainThread = Dispatch::isMainThread();
            result = confirmed;
        });
        // A completion called from inside the subscribe call itself would already have set the
        // result here.
        EXPECT_FALSE(result.has_value()) << "the completion must come later, from the main queue";
        runEventLoopUntil([&] { return result.has_value(); });
        // Passes when nothing arrived, because the caller's comparison reports that case: an empty
        // optional equals neither true nor false.
        EXPECT_TRUE(!result || onMainThread);
        return result;
    }

    static void runEventLoopUntil(const std::function<bool()>& done)
    {
        // Gives up after 30 seconds, so a completion that never comes fails the test instead of
        // hanging it.
        QDeadlineTimer guard(30'000);
        while (!done() && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    FakeMailingListService service;

private:
    QUrl savedURL_;
};

TEST_F(MailingListSubscriptionTest, BodyCarriesTheFormEncodedAddress)
{
    ASSERT_EQ(subscribe("a&b=c+d@example.com"), true);
    ASSERT_EQ(subscribe("plain@example.com", false), true);

    const auto bodies = service.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The characters & = + @ become %26 %3D %2B %40. Left bare, & would end the field and + would
    // be read as a space. The approve flag ends up as approved=1 or approved=0, behind an empty
    // field.
    EXPECT_EQ(bodies[0], "version=1.1&type=subscribeMac&app=KelvanePRO&email=a%26b%3Dc%2Bd%40example.com&&approved=1");
    EXPECT_EQ(bodies[1], "version=1.1&type=subscribeMac&app=KelvanePRO&email=plain%40example.com&&approved=0");
    EXPECT_EQ(service.contentType(), "application/x-www-form-urlencoded");
}

TEST_F(MailingListSubscriptionTest, OnlyASuccessStatusObjectConfirms)
{
    struct Case
    {
        int status;
        std::string body;
        bool confirmed;
    };
    // The reply must be a JSON object whose status is the text "success". The boolean true, the
    // same object inside an array, an empty body and a bare word all count as no, and a 500 or 404
    // outweighs a body that says success.
    const Case cases[] = {
        {200, R"({"status":"success"})", true},
        {200, R"({"status":"success","message":"welcome"})", true},
        {200, R"({"status":"failure"})", false},
        {200, R"({"status":true})", false},
        {200, R"([{"status":"success"}])", false},
        {200, "", false},
        {200, "success", false},
        {500, R"({"status":"success"})", false},
        {404, R"({"status":"success"})", false},
    };
    for (const Case& c : cases) {
        service.answer(c.status, c.body);
        EXPECT_EQ(subscribe("user@example.com"), c.confirmed) << c.status << " " << c.body;
    }
}

TEST_F(MailingListSubscriptionTest, AReplyLaterThanTheTimeOutGivesNo)
{
    // Far shorter than the 30-second guard of the event loop, so the expected false comes from the
    // time-out and not from the test giving up.
    ServiceUtils::setMailingListTimeoutForTesting(std::chrono::milliseconds(200));
    service.holdReplies();
    EXPECT_EQ(subscribe("user@example.com"), false);
    // The handler is still waiting after the client has given up; this lets it finish.
    service.releaseReplies();
}

TEST_F(MailingListSubscriptionTest, AddressesOtherThanHttpsOrLoopbackAreNotUsed)
{
    // Plain http to another host, another scheme even on loopback, an empty address, and https
    // without a host. The completion still arrives, with false.
    for (const char* url : {"http://mailing-list.example.com/subscribe", "ftp://127.0.0.1/subscribe", "", "https://"}) {
        ServiceUtils::setMailingListServiceURL(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(subscribe("user@example.com"), false) << url;
    }
    EXPECT_TRUE(service.bodies().empty());
}

TEST_F(MailingListSubscriptionTest, WithoutACompletionTheRequestIsStillSent)
{
    service.answer(200, "not json");
    ServiceUtils::subscribeUserWithEmailCompletionHandler("quiet@example.com");
    runEventLoopUntil([&] { return !service.bodies().empty(); });
    ASSERT_EQ(service.bodies().size(), 1u);
    // The short form takes no approve argument and sends approved=1.
    EXPECT_NE(service.bodies()[0].find("email=quiet%40example.com&&approved=1"), std::string::npos);
    // Let the reply arrive and be dropped quietly.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace
