/*
 * Sends HTTP requests through Qt and delivers at most one result for each, on the main queue.
 * send() creates a task and starts it; the task checks the request, issues it, and on finished()
 * either follows a redirect by issuing again or builds the response. The ends converge on
 * finish(), which acts only once: a failure that strikes a running reply records a reason and
 * aborts it, and the reply's finished() then carries that reason there. The reply's connections
 * share ownership of the task, so it outlives a handle the caller lets go.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/Dispatch.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <atomic>
#include <optional>
#include <utility>

namespace net {

namespace {

// The first match wins, and an absent header looks the same as an empty one.
QByteArray findHeader(const Headers& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool hasLineBreak(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n');
}

// port(-1) gives -1 for an address that names no port, so a written port does not match an omitted
// one, even if it is the scheme's usual port.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

QString describe(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Requests whose host name went to the resolver and that have not had an answer since.
std::atomic<int> unansweredLookups = 0;

class Task final : public HttpTask, public std::enable_shared_from_this<Task>
{
public:
    Task(HttpClient::Callbacks callbacks, QObject* context)
        : callbacks_(std::move(callbacks)), context_(context), hasContext_(context != nullptr)
    {
    }

    void cancel() override { abortWith({ErrorKind::Cancelled, QStringLiteral("The request was cancelled.")}); }
    bool isFinished() const override { return finished_; }
    qint64 bytesSent() const override { return sent_; }
    qint64 bytesTotal() const override { return total_; }

    // Stops the request without calling back (its context is gone).
    void drop()
    {
        // Cleared before the abort, whose finished() runs within abort() and would otherwise queue
        // the completion.
        callbacks_ = {};
        abortWith({ErrorKind::Cancelled, {}});
    }

    // Refusals here call finish() before any reply exists; the completion is still queued, so the
    // caller has its handle first.
    void start(QNetworkAccessManager* manager, HttpRequest request)
    {
        request_ = std::move(request);
        total_ = request_.contentLength();
        if (!HttpClient::isAllowedURL(request_.url))
            return finish(Error{ErrorKind::InsecureURL,
                                QStringLiteral("“%1” is not a secure (https) address.").arg(describe(request_.url))});
        // A line break would end the header early and let the rest of its value stand as a header
        // of its own.
        for (const auto& [name, value] : request_.headers)
            if (name.isEmpty() || hasLineBreak(name) || hasLineBreak(value))
                return finish(Error{ErrorKind::Network, QStringLiteral("A request header is not valid.")});
        if (hasLineBreak(request_.method) || request_.method.isEmpty())
            return finish(Error{ErrorKind::Network, QStringLiteral("The request method is not valid.")});

        manager_ = manager;
        method_ = request_.method.toUpper();
        issue(request_.url, true);
    }

private:
    // Sends the request to `url`; again for each redirect followed (Qt's own redirect handling
    // is not used: it loses replies after a few hops on a kept-alive connection).
    void issue(const QUrl& url, bool withBody)
    {
        QNetworkRequest qrequest(url);
        for (const auto& [name, value] : request_.headers)
            qrequest.setRawHeader(name, value);
        qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Nothing is kept between requests: no cookies sent or stored (the manager has no cache).
        qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

        // Made anew on each call, so a 307 or 308 sends the multipart body again from a fresh
        // device.
        std::unique_ptr<QIODevice> device;
        if (withBody && request_.multipart) {
            QString error;
            device = request_.multipart->createDevice(&error);
            if (!device)
                return finish(Error{ErrorKind::BodyUnreadable, error});
            qrequest.setHeader(QNetworkRequest::ContentTypeHeader, request_.multipart->contentType());
        } else if (withBody && !request_.contentType.isEmpty()) {
            qrequest.setHeader(QNetworkRequest::ContentTypeHeader, request_.contentType);
        }
        // A POST with an empty body announces length 0; a GET without one announces nothing. After
        // a redirect that drops the body, no length is set either.
        if (withBody && (device || !request_.body.isEmpty() || (method_ != "GET" && method_ != "HEAD")))
            qrequest.setHeader(QNetworkRequest::ContentLengthHeader, total_);

        if (device)
            reply_ = manager_->sendCustomRequest(qrequest, method_, device.get());
        else if (method_ == "GET")
            reply_ = manager_->get(qrequest);
        else
            reply_ = manager_->sendCustomRequest(qrequest, method_, withBody ? request_.body : QByteArray());
        // Qt reads the device while it uploads, so it must live as long as the reply; as its child
        // it is deleted with it.
        if (device)
            device.release()->setParent(reply_);

        // Only a name needs the resolver: a literal IP address parses as a QHostAddress and is not
        // counted. The flag keeps one task from being counted twice.
        if (!lookupUnanswered_ && QHostAddress(url.host()).isNull()) {
            lookupUnanswered_ = true;
            ++unansweredLookups;
        }
        // The progress handlers restart it, so it measures silence rather than the whole exchange.
        // A timeout of zero or less becomes 1 ms.
        timer_ = new QTimer(reply_);
        timer_->setSingleShot(true);
        timer_->setInterval(std::max<std::chrono::milliseconds>(request_.timeout, std::chrono::milliseconds(1)));
        timer_->start();
        connectReply();
    }

    // Follows a redirect answer; false when `status` is not one.
    bool followRedirect(int status)
    {
        // False also covers a redirect that is refused; abortReason_ is then set, and onFinished()
        // looks at it to tell the two apart. A redirect status without a Location is passed on as
        // an ordinary answer.
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return false;
        const QByteArray location = reply_->rawHeader("Location");
        if (location.isEmpty())
            return false;
        // Location may be relative: "/b" is resolved against the address that answered, not the
        // one first asked.
        const QUrl from = reply_->url();
        const QUrl target = from.resolved(QUrl::fromEncoded(location));
        // With the default limit of 5, the fifth redirect is followed and the sixth ends the
        // request.
        if (++redirects_ > request_.maxRedirects) {
            abortReason_ = Error{ErrorKind::TooManyRedirects, QStringLiteral("The server redirected the request too often.")};
            return false;
        }
        if (auto refused = HttpClient::checkRedirect(from, target, !request_.header("Authorization").isEmpty())) {
            abortReason_ = *refused;
            return false;
        }
        // 307 and 308 repeat the request as it was; the others continue with a GET.
        const bool keepsMethod = status == 307 || status == 308;
        // HEAD stays HEAD, since a GET would fetch a body the caller did not ask for.
        if (!keepsMethod && method_ != "HEAD")
            method_ = "GET";
        // The old reply must go silent before the next hop starts, and body_ must be emptied, or
        // the redirect's own page would be put before the final answer.
        reply_->disconnect();
        reply_->deleteLater();
        body_.clear();
        issue(target, keepsMethod);
        return true;
    }

    void connectReply()
    {
        // The context's connection holds the task weakly. It is not one of the reply's own
        // signals, so reply_->disconnect() does not remove it, and it may last until the reply is
        // deleted.
        std::weak_ptr<Task> weak = weak_from_this();
        auto self = shared_from_this(); // kept alive by the reply's connections until it ends
        QObject::connect(timer_, &QTimer::timeout, reply_, [self] {
            self->abortWith({ErrorKind::TimedOut,
                             QStringLiteral("The server did not answer within %1 seconds.")
                                 .arg(double(self->request_.timeout.count()) / 1000.0)});
        });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, reply_, [self](qint64 sent, qint64) {
            self->timer_->start();
            self->reportProgress(sent);
        });
        QObject::connect(reply_, &QNetworkReply::downloadProgress, reply_, [self](qint64, qint64) { self->timer_->start(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [self] { self->checkAnnouncedLength(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [self] { self->readAvailable(); });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [self] { self->onFinished(); });
        if (hasContext_) {
            QObject::connect(context_.data(), &QObject::destroyed, reply_, [weak] {
                if (auto task = weak.lock())
                    task->drop();
            });
        }
    }

    void reportProgress(qint64 sent)
    {
        // A 307 or 308 uploads the body again from 0. If 600 of 1000 bytes were reported before,
        // the repeat stays quiet until it passes 600.
        sent = std::clamp<qint64>(sent, 0, total_);
        if (sent <= sent_ || finished_)
            return;
        sent_ = sent;
        if (callbacks_.uploadProgress && (!hasContext_ || context_))
            callbacks_.uploadProgress(sent_, total_);
    }

    void checkAnnouncedLength()
    {
        // Refuses early when the length is announced; answers without one are caught by the
        // running count in readAvailable().
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request_.maxReplyBytes)
            abortWith(tooLarge());
    }

    Error tooLarge() const
    {
        return {ErrorKind::ReplyTooLarge,
                QStringLiteral("The server's answer is larger than %1 bytes and was refused.").arg(request_.maxReplyBytes)};
    }

    void readAvailable()
    {
        if (abortReason_)
            return;
        // With a limit of 100 and 90 bytes held, 10 more are taken and 11 end the request, before
        // they are copied into body_.
        const qint64 room = request_.maxReplyBytes - body_.size();
        if (reply_->bytesAvailable() > room)
            return abortWith(tooLarge());
        body_ += reply_->readAll();
    }

    void onFinished()
    {
        if (finished_)
            return;
        timer_->stop();
        // An aborted request returns here, above the decrement, so one that was counted in
        // unansweredLookups stays counted for good: its lookup may still be running.
        if (abortReason_)
            return finish(*abortReason_);
        // An answer, even an error, comes only once the name is resolved (or known not to be).
        if (std::exchange(lookupUnanswered_, false))
            --unansweredLookups;
        // Takes what arrived since the last readyRead. This can itself exceed the limit and set
        // abortReason_, hence the second check.
        readAvailable();
        if (abortReason_)
            return finish(*abortReason_);

        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && followRedirect(status.toInt()))
            return;
        if (abortReason_)
            return finish(*abortReason_);
        // Any status is an answer the caller judges (Qt also flags 4xx as protocol errors);
        // without one the exchange failed. Qt's own text names the whole address, query and
        // all, which may hold a token: the message names the host and path only.
        const bool transportFailed = error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
        // A 404 is ContentNotFoundError, which sorts after ContentAccessDenied, so it falls
        // through to the response; a refused connection sorts below and is reported here.
        if (transportFailed || !status.isValid() || status.toInt() <= 0)
            return finish(Error{ErrorKind::Network, QStringLiteral("“%1” could not be reached (%2).")
                                                        .arg(describe(request_.url),
                                                             QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>()
                                                                                     .valueToKey(error)))});

        HttpResponse response;
        response.status = status.toInt();
        for (const auto& pair : reply_->rawHeaderPairs())
            response.headers.append(pair);
        response.body = std::move(body_);
        response.url = reply_->url();
        finish(std::move(response));
    }

    void abortWith(Error reason)
    {
        // The first reason stays: a timeout after a cancel changes nothing.
        if (finished_ || abortReason_)
            return;
        abortReason_ = std::move(reason);
        if (reply_)
            reply_->abort(); // finished() follows at once and reports the reason
    }

    void finish(Result<HttpResponse> result)
    {
        if (finished_)
            return;
        finished_ = true;
        const auto keep = shared_from_this(); // the reply's connections may hold the last reference
        if (reply_) {
            reply_->disconnect();
            reply_->deleteLater();
        }
        auto completion = std::move(callbacks_.completion);
        callbacks_ = {};
        if (!completion)
            return;
        // Queued rather than called, so the completion does not run inside send() or cancel(). The
        // context is tested on delivery, since it may be destroyed while the call waits.
        Dispatch::mainQueue().async(
            [completion = std::move(completion), result = std::move(result), context = context_, hasContext = hasContext_] {
                if (!hasContext || context)
                    completion(result);
            });
    }

    HttpClient::Callbacks callbacks_;
    QNetworkAccessManager* manager_ = nullptr;
    QByteArray method_;
    QPointer<QObject> context_;
    // Tells "no context was given" from "the context is gone"; context_ is null in both cases.
    bool hasContext_;
    HttpRequest request_;
    QPointer<QNetworkReply> reply_;
    QTimer* timer_ = nullptr;
    QByteArray body_;
    std::optional<Error> abortReason_;
    bool finished_ = false;
    qint64 sent_ = 0;
    qint64 total_ = 0;
    int redirects_ = 0;
    bool lookupUnanswered_ = false;
};

} // namespace

HttpRequest HttpRequest::get(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

HttpRequest HttpRequest::postForm(const QUrl& url, const Parameters& fields)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = formEncode(fields);
    request.contentType = "application/x-www-form-urlencoded";
    return request;
}

HttpRequest HttpRequest::postMultipart(const QUrl& url, std::shared_ptr<const MultipartBody> body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // contentType stays empty, as issue() takes the type from the multipart body.
    request.multipart = std::move(body);
    return request;
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Replaces the first match in place, keeping its position and the spelling of its name.
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

qint64 HttpRequest::contentLength() const
{
    return multipart ? multipart->contentLength() : body.size();
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

HttpClient::HttpClient(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    // Tasks delete their replies themselves, in finish() and at each redirect.
    manager_->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient() = default;

bool HttpClient::mayHaveNameLookupsRunning()
{
    return unansweredLookups > 0;
}

bool HttpClient::isAllowedURL(const QUrl& url)
{
    // An address with a user name or password is refused even over https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    // Plain http only where nothing leaves the machine.
    return url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
}

std::optional<Error> HttpClient::checkRedirect(const QUrl& from, const QUrl& to, bool carriesCredentials)
{
    // Tested before isAllowedURL(), which would accept plain http to loopback even when the
    // redirect comes from https.
    if (from.scheme() == u"https" && to.scheme() != u"https")
        return Error{ErrorKind::InsecureRedirect,
                     QStringLiteral("The server redirected a secure request to an insecure address.")};
    if (!isAllowedURL(to))
        return Error{ErrorKind::InsecureRedirect,
                     QStringLiteral("The server redirected the request to “%1”, which is not secure.").arg(describe(to))};
    if (carriesCredentials && !sameOrigin(from, to))
        return Error{ErrorKind::InsecureRedirect, QStringLiteral("The server redirected a signed request to another host.")};
    return std::nullopt;
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, QObject* context, Callbacks callbacks)
{
    Q_ASSERT(Dispatch::isMainThread());
    // Must be held by a shared_ptr before start(), which uses shared_from_this().
    auto task = std::make_shared<Task>(std::move(callbacks), context);
    task->start(manager_, std::move(request));
    return task;
}

} // namespace net
