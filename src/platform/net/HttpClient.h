#pragma once

#include "platform/net/FormEncoding.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/NetResult.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace net {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One request. The URL must be https; plain http is accepted only for this machine's
// loopback addresses (local test servers).
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    // The body: raw bytes with their content type, or a multipart form (streamed).
    QByteArray body;
    QByteArray contentType;
    std::shared_ptr<const MultipartBody> multipart;

    // No byte moving in either direction for this long ends the request (TimedOut).
    std::chrono::milliseconds timeout{30'000};
    // A reply body larger than this is refused (ReplyTooLarge) without reading the rest.
    qint64 maxReplyBytes = 8 * 1024 * 1024;
    // Redirects followed at most; never from https to http, and a request carrying
    // credentials (an "Authorization" header) never to another host.
    int maxRedirects = 5;

    static HttpRequest get(const QUrl& url);
    // POST with an "application/x-www-form-urlencoded" body.
    static HttpRequest postForm(const QUrl& url, const Parameters& fields);
    static HttpRequest postMultipart(const QUrl& url, std::shared_ptr<const MultipartBody> body);

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
    // The exact length of the body sent.
    qint64 contentLength() const;
};

struct HttpResponse
{
    int status = 0;
    Headers headers;
    QByteArray body;
    QUrl url; // after redirects

    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

// A request on its way. Hold it to cancel; dropping the handle does not stop the request.
class HttpTask
{
public:
    virtual ~HttpTask() = default;
    // Stops the request; its completion then reports ErrorKind::Cancelled (once).
    virtual void cancel() = 0;
    virtual bool isFinished() const = 0;
    // Body bytes sent so far and the body's length (Content-Length; 0 without a body).
    virtual qint64 bytesSent() const = 0;
    virtual qint64 bytesTotal() const = 0;
};

// HTTP(S) client over Qt Network. Main thread only: requests start there, and every callback
// arrives there, through the main dispatch queue, never from inside send() itself.
//
// A completed exchange is a Result holding the response whatever its status (the caller
// judges 4xx/5xx answers); an error is a request that got no complete answer. When `context`
// is destroyed first, the request is cancelled and no callback is made. Requests still running
// when the client is destroyed end without a callback.
class HttpClient : public QObject
{
public:
    struct Callbacks
    {
        // Cumulative: (body bytes sent, body length). Never decreasing, never above the length.
        std::function<void(qint64 sent, qint64 total)> uploadProgress;
        std::function<void(Result<HttpResponse>)> completion;
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    std::shared_ptr<HttpTask> send(HttpRequest request, QObject* context, Callbacks callbacks);

    // True while the resolver may still be looking up a host name a request of this process
    // asked for: a request cut off before its answer (cancelled, timed out, dropped) leaves its
    // lookup running, and the toolkit waits for every lookup when the application ends.
    static bool mayHaveNameLookupsRunning();

    // https anywhere; http only to a loopback host (localhost, 127.0.0.0/8, ::1).
    static bool isAllowedURL(const QUrl& url);
    // Why a redirect from `from` to `to` is not followed, or nullopt when it may be: never
    // from https to http, never to an address isAllowedURL refuses, and a request that carries
    // credentials never to another scheme, host or port.
    static std::optional<Error> checkRedirect(const QUrl& from, const QUrl& to, bool carriesCredentials);

private:
    QNetworkAccessManager* manager_;
};

} // namespace net
