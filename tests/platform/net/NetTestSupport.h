#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/OAuth1Signer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace nettest {

// Runs the main event loop (and so the main dispatch queue) until `done` or 10 s.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// A loopback HTTP server on its own thread. Handlers that wait use gate(), which stop()
// opens, so a stopped test never hangs.
//
// Handlers run on the server's threads, also after the client has given up on a request (a
// cancelled upload still reaches the server). Whatever a handler touches must outlive the
// server: a fixture whose handlers use its own members calls stop() in TearDown, before any
// member is destroyed.
class MockServer
{
public:
    MockServer()
    {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~MockServer() { stop(); }

    // Stops listening and returns once every handler under way has returned; none runs after.
    void stop()
    {
        open();
        if (!thread_.joinable())
            return;
        server_.stop();
        thread_.join();
    }

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

    // Blocks the calling handler until open() or `milliseconds`.
    void gate(int milliseconds)
    {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The parameters of an "Authorization: OAuth …" header, decoded (realm included).
inline net::Parameters oauthHeaderParameters(const QByteArray& header)
{
    net::Parameters result;
    if (!header.startsWith("OAuth "))
        return result;
    for (QByteArray piece : header.mid(6).split(',')) {
        piece = piece.trimmed();
        const qsizetype equals = piece.indexOf('=');
        QByteArray value = piece.mid(equals + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        result.append({QString::fromLatin1(piece.left(equals)), QUrl::fromPercentEncoding(value)});
    }
    return result;
}

// Checks a request's OAuth 1.0 signature the way a service does, from what it received: the
// method, `url` (the address the client used, without its query), the query and form
// parameters httplib read, `signedFields` (multipart fields the service signs) and the
// header's oauth_* parameters, with the two secrets. An OAuth Echo check passes the header
// that carries the signature and the method it was signed for (no request parameters then).
inline bool hasValidOAuthSignature(const httplib::Request& request, const QUrl& url, const QString& consumerSecret,
                                   const QString& tokenSecret, const net::Parameters& signedFields = {},
                                   const char* headerName = "Authorization", const char* echoMethod = nullptr)
{
    const net::Parameters header =
        oauthHeaderParameters(QByteArray::fromStdString(request.get_header_value(headerName)));
    net::Parameters parameters = signedFields;
    if (!echoMethod)
        for (const auto& [name, value] : request.params)
            parameters.append({QString::fromStdString(name), QString::fromStdString(value)});
    QString signature;
    for (const auto& pair : header) {
        if (pair.first == u"oauth_signature")
            signature = pair.second;
        else if (pair.first != u"realm")
            parameters.append(pair);
    }
    const QByteArray base =
        net::OAuth1Signer::signatureBaseString(echoMethod ? QByteArray(echoMethod) : QByteArray::fromStdString(request.method), url, parameters);
    return !signature.isEmpty()
        && net::OAuth1Signer::hmacSha1Signature(base, consumerSecret, tokenSecret) == signature.toLatin1();
}

} // namespace nettest
