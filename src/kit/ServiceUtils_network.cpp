#include "kit/ServiceUtils.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <mutex>

#ifndef KELVANE_MAILING_LIST_URL
#define KELVANE_MAILING_LIST_URL ""
#endif

namespace {

constexpr std::chrono::milliseconds kSubscriptionTimeout{10'000};

struct NetworkSettings
{
    std::mutex mutex;
    QUrl serviceURL = QUrl(QStringLiteral(KELVANE_MAILING_LIST_URL));
    std::chrono::milliseconds timeout = kSubscriptionTimeout;
    std::function<bool()> reachability;
};

NetworkSettings& settings()
{
    static NetworkSettings s;
    return s;
}

// An IPv4 default route through an interface that is up: what "the address 0.0.0.0 is
// reachable without first making a connection" amounts to here. Read from the kernel's routing
// table, which answers at once.
std::optional<bool> hasDefaultRoute()
{
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    constexpr unsigned kRouteUp = 0x1;
    table.readLine(); // column titles
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[0] == "lo")
            continue;
        bool ok = false;
        const unsigned flags = fields[3].toUInt(&ok, 16);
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
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().isGlobal())
                return true;
    }
    return false;
}

bool isUsableServiceURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    // Plain http only where nothing leaves the machine.
    return url.scheme() == u"http"
        && (url.host() == u"localhost" || QHostAddress(url.host()).isLoopback());
}

bool isSuccessReply(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue status = document.object().value(QStringLiteral("status"));
    return status.isString() && status.toString() == u"success";
}

void finish(const std::function<void(bool)>& completionHandler, bool result)
{
    if (completionHandler)
        completionHandler(result);
}

// Main thread: sends the request and judges the reply when it arrives.
void sendSubscription(const QUrl& url, const QByteArray& body, std::chrono::milliseconds timeout,
                      std::function<void(bool)> completionHandler)
{
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply* reply = manager->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, manager,
                     [manager, reply, completionHandler = std::move(completionHandler)] {
                         const bool confirmed = reply->error() == QNetworkReply::NoError && isSuccessReply(reply->readAll());
                         reply->deleteLater();
                         manager->deleteLater();
                         finish(completionHandler, confirmed);
                     });
}

} // namespace

bool ServiceUtils::connectedToNetwork()
{
    std::function<bool()> test;
    {
        std::lock_guard lock(settings().mutex);
        test = settings().reachability;
    }
    if (test)
        return test();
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
        std::lock_guard lock(settings().mutex);
        url = settings().serviceURL;
        timeout = settings().timeout;
    }
    // The address is form-encoded, so that "&", "=" or "+" in it cannot add or change fields.
    const QByteArray body = "version=1.1&type=subscribeMac&app=" + QUrl::toPercentEncoding(getApplicationName())
        + "&email=" + QUrl::toPercentEncoding(email) + "&&approved=" + (approve ? "1" : "0");

    Dispatch::mainQueue().async([url, body, timeout, completionHandler = std::move(completionHandler)]() mutable {
        if (!isUsableServiceURL(url)) {
            finish(completionHandler, false);
            return;
        }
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
    settings().reachability = std::move(test);
}

void ServiceUtils::setMailingListTimeoutForTesting(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(settings().mutex);
    settings().timeout = timeout.count() > 0 ? timeout : kSubscriptionTimeout;
}
