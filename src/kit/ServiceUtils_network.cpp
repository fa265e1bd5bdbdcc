/*
 * Answers whether the machine looks connected and posts a mailing-list subscription as a form.
 * Both jobs read one mutex-guarded settings object, copying what they need under the lock and
 * working on the copy after releasing it. A subscription builds its body on the calling thread,
 * then moves to the main queue, where an HTTP client sends it and the reply is reduced to one bool
 * for the completion handler. The connection check asks an injected test first, then the kernel's
 * routing table, then the list of network interfaces.
 */
#include "kit/ServiceUtils.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReader.h"

#include <QFile>
#include <QNetworkInterface>
#include <mutex>

#ifndef KELVANE_MAILING_LIST_URL
#define KELVANE_MAILING_LIST_URL ""
#endif

namespace {

// Both the initial timeout and the value a zero or negative override falls back to.
constexpr std::chrono::milliseconds kSubscriptionTimeout{10'000};

// State shared by the static methods, which may run on different threads: the other fields are to
// be read or written only while holding the mutex.
struct NetworkSettings
{
    std::mutex mutex;
    QUrl serviceURL = QUrl(QStringLiteral(KELVANE_MAILING_LIST_URL));
    std::chrono::milliseconds timeout = kSubscriptionTimeout;
    std::function<bool()> reachability;
};

NetworkSettings& settings()
{
    // Built on first use, and C++ makes that initialisation thread-safe, so callers need no set-up
    // step.
    static NetworkSettings s;
    return s;
}

// An IPv4 default route through an interface that is up: what "the address 0.0.0.0 is
// reachable without first making a connection" amounts to here. Read from the kernel's routing
// table, which answers at once.
std::optional<bool> hasDefaultRoute()
{
    QFile table(QStringLiteral("/proc/net/route"));
    // No value means "there is no table to read", which is different from false, "the table has no
    // default route"; connectedToNetwork() relies on the difference.
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    constexpr unsigned kRouteUp = 0x1;
    table.readLine(); // column titles
    while (!table.atEnd()) {
        // Folds runs of blanks and the line end into single spaces, so that each column lands at a
        // fixed index: 1 is the destination, 3 the flags, 7 the mask.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // The length check must come first, since column 7 is read below.
        if (fields.size() < 8 || fields[0] == "lo")
            continue;
        bool ok = false;
        const unsigned flags = fields[3].toUInt(&ok, 16);
        // A default route has both destination and mask zero. The flags are hexadecimal: "0003"
        // has bit 0x1 set and counts, "0002" does not.
        if (ok && fields[1] == "00000000" && fields[7] == "00000000" && (flags & kRouteUp))
            return true;
    }
    return false;
}

// Without a routing table: any running interface other than loopback with a global address.
bool hasRunningInterface()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        // Qt counts private LAN addresses as global, so a machine behind a router passes;
        // link-local addresses do not.
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().isGlobal())
                return true;
    }
    return false;
}

bool isSuccessReply(const QByteArray& body)
{
    // Text that does not parse, or JSON that is not an object, counts as a failed subscription
    // rather than as an error of its own.
    auto reply = net::JsonReader::parse(body);
    if (!reply || !reply->isObject())
        return false;
    const auto status = reply->optionalMember("status");
    // A missing status gives false before it is dereferenced. The reader's own ok() is asked last,
    // after the member has been read.
    return status && status->string(64) == u"success" && reply->ok();
}

void finish(const std::function<void(bool)>& completionHandler, bool result)
{
    // Calling an empty std::function would throw, so a caller may pass no handler.
    if (completionHandler)
        completionHandler(result);
}

// Main thread: sends the request (https, or http to loopback only) and judges the reply when
// it arrives.
void sendSubscription(const QUrl& url, const QByteArray& body, std::chrono::milliseconds timeout,
                      std::function<void(bool)> completionHandler)
{
    // On the heap because the request outlives this function; the completion callback disposes of
    // it.
    auto* client = new net::HttpClient;
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.contentType = "application/x-www-form-urlencoded";
    request.timeout = timeout;
    request.maxReplyBytes = 64 * 1024;
    net::HttpClient::Callbacks callbacks;
    callbacks.completion = [client, completionHandler = std::move(completionHandler)](net::Result<net::HttpResponse> reply) {
        // Deferred deletion, because the client may still be on the call stack while its callback
        // runs.
        client->deleteLater();
        // Transport, HTTP status and reply body must all succeed. The order matters: the reply is
        // dereferenced only once ok() has held.
        finish(completionHandler, reply.ok() && reply->isSuccess() && isSuccessReply(reply->body));
    };
    client->send(std::move(request), nullptr, std::move(callbacks));
}

} // namespace

bool ServiceUtils::connectedToNetwork()
{
    std::function<bool()> test;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a test that called
        // back into these settings while it was held would deadlock.
        std::lock_guard lock(settings().mutex);
        test = settings().reachability;
    }
    if (test)
        return test();
    // This condition asks whether there is an answer, not whether the answer is true: a readable
    // table without a default route returns false here and the interfaces are not consulted.
    if (const auto route = hasDefaultRoute())
        return *route;
    return hasRunningInterface();
}

void ServiceUtils::subscribeUserWithEmailCompletionHandler(const QString& email,
                                                           std::function<void(bool)> completionHandler)
{
    subscribeUserWithEmailApproveCompletionHandler(email, true, std::move(completionHandler));
}

void ServiceUtils::subscribeUserWithEmailApproveCompletionHandler(const QString& email, bool approve,
                                                                  std::function<void(bool)> completionHandler)
{
    QUrl url;
    std::chrono::milliseconds timeout;
    {
        // URL and timeout are taken together, so one request cannot mix values from before and
        // after a change, and later changes do not affect it.
        std::lock_guard lock(settings().mutex);
        url = settings().serviceURL;
        timeout = settings().timeout;
    }
    // The address is form-encoded, so that "&", "=" or "+" in it cannot add or change fields.
    const QByteArray body = "version=1.1&type=subscribeMac&app=" + QUrl::toPercentEncoding(getApplicationName())
        + "&email=" + QUrl::toPercentEncoding(email) + "&&approved=" + (approve ? "1" : "0");

    // Everything is captured by value because the caller has returned by the time this runs. The
    // lambda is mutable so that the handler can be moved out of it; a const capture would be
    // copied instead.
    Dispatch::mainQueue().async([url, body, timeout, completionHandler = std::move(completionHandler)]() mutable {
        sendSubscription(url, body, timeout, std::move(completionHandler));
    });
}

QUrl ServiceUtils::mailingListServiceURL()
{
    std::lock_guard lock(settings().mutex);
    return settings().serviceURL;
}

void ServiceUtils::setMailingListServiceURL(const QUrl& url)
{
    std::lock_guard lock(settings().mutex);
    settings().serviceURL = url;
}

void ServiceUtils::setReachabilityTestForTesting(std::function<bool()> test)
{
    std::lock_guard lock(settings().mutex);
    // An empty function brings the real probes back.
    settings().reachability = std::move(test);
}

void ServiceUtils::setMailingListTimeoutForTesting(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(settings().mutex);
    settings().timeout = timeout.count() > 0 ? timeout : kSubscriptionTimeout;
}
