#include "platform/net/HttpClient.h"

#include "NetTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace net;
using nettest::MockServer;
using nettest::waitUntil;

namespace {

struct Outcome
{
    std::optional<Result<HttpResponse>> result;
    std::vector<std::pair<qint64, qint64>> progress;
    int completions = 0;
};

std::shared_ptr<HttpTask> send(HttpClient& client, HttpRequest request, Outcome& outcome, QObject* context = nullptr)
{
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [&outcome](qint64 sent, qint64 total) { outcome.progress.emplace_back(sent, total); };
    callbacks.completion = [&outcome](Result<HttpResponse> result) {
        ++outcome.completions;
        outcome.result = std::move(result);
    };
    return client.send(std::move(request), context, std::move(callbacks));
}

Result<HttpResponse> run(HttpClient& client, HttpRequest request)
{
    Outcome outcome;
    send(client, std::move(request), outcome);
    EXPECT_TRUE(waitUntil([&] { return outcome.result.has_value(); }));
    return outcome.result.value_or(Error{ErrorKind::Network, QStringLiteral("no answer")});
}

ErrorKind kindOf(const Result<HttpResponse>& result)
{
    EXPECT_FALSE(result.ok());
    return result.ok() ? ErrorKind::Network : result.error().kind;
}

} // namespace

TEST(HttpClient, AnswersOnTheMainQueueWithStatusHeadersAndBody)
{
    MockServer mock;
    mock.server().Get("/me", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Echo", request.get_param_value("access_token"));
        response.set_content(R"({"name":"Ada"})", "application/json");
    });
    mock.server().Post(R"(/fail/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_content("broken", "text/plain");
    });
    HttpClient client;

    Outcome outcome;
    send(client, HttpRequest::get(urlByAddingParameters(mock.url("/me"), {{"access_token", "t&k"}})), outcome);
    EXPECT_FALSE(outcome.result); // never from inside send()
    ASSERT_TRUE(waitUntil([&] { return outcome.result.has_value(); }));
    ASSERT_TRUE(outcome.result->ok());
    const HttpResponse& response = **outcome.result;
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.isSuccess());
    EXPECT_EQ(response.body, R"({"name":"Ada"})");
    EXPECT_EQ(response.header("x-echo"), "t&k");
    EXPECT_EQ(outcome.completions, 1);

    // A refusal or a server error is an answer, for the caller to judge.
    for (const int status : {400, 401, 404, 500}) {
        const auto failed = run(client, HttpRequest::postForm(mock.url(QStringLiteral("/fail/%1").arg(status)), {{"a", "b"}}));
        ASSERT_TRUE(failed.ok()) << status << " " << failed.error().message.toStdString();
        EXPECT_EQ(failed->status, status);
        EXPECT_FALSE(failed->isSuccess());
        EXPECT_EQ(failed->body, "broken");
    }
}

// A failed connection is said without the address's query, which may hold a token.
TEST(HttpClient, AFailedConnectionNamesTheHostButNotTheQuery)
{
    int port = 0;
    {
        MockServer closed;
        port = closed.port();
    }
    HttpClient client;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/me?access_token=secret-token").arg(port));
    const auto failed = run(client, HttpRequest::get(url));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Network);
    EXPECT_TRUE(failed.error().message.contains(QStringLiteral("127.0.0.1"))) << failed.error().message.toStdString();
    EXPECT_FALSE(failed.error().message.contains(QStringLiteral("secret-token"))) << failed.error().message.toStdString();
}

TEST(HttpClient, RefusesInsecureAddressesBeforeConnecting)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.com/x", true},
        {"http://127.0.0.1:1/x", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost/x", true},
        {"http://[::1]/x", true},
        {"http://api.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https://user:pass@api.example.com/x", false},
        {"https:///nohost", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(HttpClient::isAllowedURL(QUrl(QString::fromLatin1(url))), allowed) << url;

    HttpClient client;
    EXPECT_EQ(kindOf(run(client, HttpRequest::get(QUrl("http://kelvane.invalid/upload")))), ErrorKind::InsecureURL);
}

TEST(HttpClient, RedirectRules)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool credentials;
        bool followed;
    };
    const Case cases[] = {
        {"https://a.example.com/x", "https://b.example.com/y", false, true},
        {"https://a.example.com/x", "http://a.example.com/y", false, false},
        {"https://a.example.com/x", "http://127.0.0.1/y", false, false},
        {"http://127.0.0.1/x", "http://kelvane.invalid/y", false, false},
        {"http://127.0.0.1/x", "https://a.example.com/y", false, true},
        {"https://a.example.com/x", "https://a.example.com/y", true, true},
        {"https://a.example.com/x", "https://b.example.com/y", true, false},
        {"https://a.example.com/x", "https://a.example.com:8443/y", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!HttpClient::checkRedirect(QUrl(c.from), QUrl(c.to), c.credentials), c.followed) << c.from << " -> " << c.to;

    MockServer mock;
    const int port = mock.port();
    mock.server().Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int n = std::stoi(request.matches[1]);
        if (n == 0)
            response.set_content("arrived", "text/plain");
        else
            response.set_redirect("/hop/" + std::to_string(n - 1));
    });
    mock.server().Get("/elsewhere", [port](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://localhost:" + std::to_string(port) + "/hop/0");
    });
    mock.server().Get("/away", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://kelvane.invalid/");
    });
    HttpClient client;
    HttpRequest request = HttpRequest::get(mock.url("/hop/3"));
    request.maxRedirects = 3;
    const auto three = run(client, request);
    ASSERT_TRUE(three.ok()) << three.error().message.toStdString();
    EXPECT_EQ(three->body, "arrived");
    EXPECT_EQ(three->url, mock.url("/hop/0"));

    request.url = mock.url("/hop/4");
    EXPECT_EQ(kindOf(run(client, request)), ErrorKind::TooManyRedirects);
    EXPECT_EQ(kindOf(run(client, HttpRequest::get(mock.url("/away")))), ErrorKind::InsecureRedirect);
    HttpRequest signedRequest = HttpRequest::get(mock.url("/elsewhere"));
    signedRequest.setHeader("Authorization", "OAuth oauth_token=\"t\"");
    EXPECT_EQ(kindOf(run(client, signedRequest)), ErrorKind::InsecureRedirect);
}

TEST(HttpClient, StreamsAMultipartUploadWithContentLengthAndProgress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upload.jpg"));
    QByteArray jpeg(3 * 1024 * 1024, '\0');
    for (int i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char(i % 251);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
    }
    MockServer mock;
    std::string receivedLength, receivedMessage, receivedMedia, receivedFileName, receivedType;
    mock.server().Post("/2/upload.json", [&](const httplib::Request& request, httplib::Response& response) {
        receivedLength = request.get_header_value("Content-Length");
        receivedMessage = request.get_file_value("message").content;
        const auto media = request.get_file_value("media");
        receivedMedia = media.content;
        receivedFileName = media.filename;
        receivedType = media.content_type;
        response.set_content(R"({"url":"https://pic.example/abc"})", "application/json");
    });
    auto body = std::make_shared<MultipartBody>();
    body->addField(QStringLiteral("message"), QString::fromUtf8("Héllo"));
    ASSERT_FALSE(body->addFile(QStringLiteral("media"), path, QStringLiteral("file")));
    HttpRequest request = HttpRequest::postMultipart(mock.url("/2/upload.json"), body);
    request.setHeader("X-Auth-Service-Provider", "https://api.example.com/1.1/account/verify_credentials.json");

    HttpClient client;
    Outcome outcome;
    send(client, request, outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.result.has_value(); }));
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->error().message.toStdString();
    EXPECT_EQ(receivedLength, std::to_string(body->contentLength()));
    EXPECT_EQ(receivedMessage, "Héllo");
    EXPECT_EQ(receivedFileName, "file");
    EXPECT_EQ(receivedType, "application/octet-stream");
    EXPECT_TRUE(receivedMedia == jpeg.toStdString());

    ASSERT_FALSE(outcome.progress.empty());
    qint64 last = 0;
    for (const auto& [sent, total] : outcome.progress) {
        EXPECT_EQ(total, body->contentLength());
        EXPECT_GT(sent, last);
        EXPECT_LE(sent, total);
        last = sent;
    }
    EXPECT_EQ(last, body->contentLength());
}

TEST(HttpClient, CancelTimeoutAndOversizedRepliesEndWithTheirOwnErrors)
{
    MockServer mock;
    mock.server().Post("/upload", [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); });
    mock.server().Get("/slow", [&mock](const httplib::Request&, httplib::Response& response) {
        mock.gate(5000);
        response.set_content("late", "text/plain");
    });
    mock.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(2 * 1024 * 1024, 'x'), "text/plain");
    });
    mock.server().Get("/big-chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 2 * 1024 * 1024) {
                sink.done();
                return true;
            }
            const std::string chunk(64 * 1024, 'y');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    HttpClient client;

    // Cancelled from the first progress report: one Cancelled completion, no report after it.
    HttpRequest upload;
    upload.method = "POST";
    upload.url = mock.url("/upload");
    upload.body = QByteArray(16 * 1024 * 1024, 'z');
    upload.contentType = "application/octet-stream";
    Outcome cancelled;
    std::shared_ptr<HttpTask> task;
    std::size_t reportsAtCancel = 0;
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [&](qint64 sent, qint64 total) {
        cancelled.progress.emplace_back(sent, total);
        if (!task->isFinished() && reportsAtCancel == 0) {
            reportsAtCancel = cancelled.progress.size();
            task->cancel();
        }
    };
    callbacks.completion = [&](Result<HttpResponse> result) {
        ++cancelled.completions;
        cancelled.result = std::move(result);
    };
    task = client.send(upload, nullptr, callbacks);
    ASSERT_TRUE(waitUntil([&] { return cancelled.result.has_value(); }));
    EXPECT_EQ(kindOf(*cancelled.result), ErrorKind::Cancelled);
    EXPECT_TRUE(cancelled.result->error().isCancelled());
    EXPECT_EQ(cancelled.progress.size(), reportsAtCancel);
    task->cancel(); // a second cancel changes nothing
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(cancelled.completions, 1);

    HttpRequest slow = HttpRequest::get(mock.url("/slow"));
    slow.timeout = std::chrono::milliseconds(200);
    const auto timedOut = run(client, slow);
    EXPECT_EQ(kindOf(timedOut), ErrorKind::TimedOut);
    EXPECT_TRUE(timedOut.error().message.contains(QStringLiteral("0.2 seconds")));
    mock.open();

    for (const char* path : {"/big", "/big-chunked"}) {
        HttpRequest big = HttpRequest::get(mock.url(QString::fromLatin1(path)));
        big.maxReplyBytes = 1024 * 1024;
        EXPECT_EQ(kindOf(run(client, big)), ErrorKind::ReplyTooLarge) << path;
        big.maxReplyBytes = 4 * 1024 * 1024;
        const auto fits = run(client, big);
        ASSERT_TRUE(fits.ok()) << path;
        EXPECT_EQ(fits->body.size(), 2 * 1024 * 1024) << path;
    }
}

TEST(HttpClient, ARequestWhoseContextIsDestroyedIsCancelledSilently)
{
    MockServer mock;
    std::atomic_int arrived{0};
    mock.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        ++arrived;
        mock.gate(5000);
        response.set_content("late", "text/plain");
    });
    HttpClient client;
    Outcome outcome;
    auto context = std::make_unique<QObject>();
    auto task = send(client, HttpRequest::get(mock.url("/slow")), outcome, context.get());
    ASSERT_TRUE(waitUntil([&] { return arrived == 1; }));
    context.reset();
    EXPECT_TRUE(task->isFinished());
    mock.open();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(outcome.completions, 0);
}
