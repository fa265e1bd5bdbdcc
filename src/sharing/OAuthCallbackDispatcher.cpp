/*
 * Keeps the one handler that waits for a web sign-in's return address, passes that address to it,
 * and takes the verifier out of the address. The handler and its owner are process-wide state:
 * setHandler must come before dispatch, because an address that finds no handler is dropped, not
 * queued. verifierFromCallbackURL reads the query through extractURLQueryParameters.
 */
#include "sharing/OAuthCallbackDispatcher.h"

#include "platform/foundation/Dispatch.h"

#include <QUrl>
#include <cstdio>

namespace {

struct Waiting
{
    const void* owner = nullptr;
    OAuthCallbackDispatcher::Handler handler;
};

Waiting& waiting()
{
    static Waiting current;
    return current;
}

} // namespace

void OAuthCallbackDispatcher::setHandler(const void* owner, Handler handler)
{
    Q_ASSERT_X(Dispatch::isMainThread(), "OAuthCallbackDispatcher", "main thread only");
    waiting() = {owner, std::move(handler)};
}

void OAuthCallbackDispatcher::removeHandler(const void* owner)
{
    // An owner that has since been replaced changes nothing here, so a late call cannot remove its
    // successor's handler. A null owner never removes one.
    if (owner && waiting().owner == owner)
        waiting() = {};
}

bool OAuthCallbackDispatcher::hasHandler()
{
    return bool(waiting().handler);
}

QString OAuthCallbackDispatcher::callbackURLInArguments(const QStringList& arguments)
{
    // The first match wins; an overlong address is passed over and the search goes on.
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("kelvane:"), Qt::CaseInsensitive) && argument.size() <= kMaximumLength)
            return argument;
    return {};
}

bool OAuthCallbackDispatcher::dispatch(const QString& url)
{
    Q_ASSERT_X(Dispatch::isMainThread(), "OAuthCallbackDispatcher", "main thread only");
    if (!url.startsWith(QLatin1String("kelvane:"), Qt::CaseInsensitive) || url.size() > kMaximumLength) {
        std::fprintf(stderr, "kelvane: an address that is not a sign-in return was ignored.\n");
        return false;
    }
    // A copy: the handler may replace or remove itself.
    const Handler handler = waiting().handler;
    if (!handler) {
        std::fprintf(stderr, "kelvane: a sign-in return arrived, but no sharing window waits for one.\n");
        return false;
    }
    handler(url);
    return true;
}

std::optional<std::map<QString, QString>> OAuthCallbackDispatcher::extractURLQueryParameters(const QString& query)
{
    // Pieces without "=" count towards the limit too: 64 ampersands make 65 pieces and are
    // refused.
    const QStringList pieces = query.split(u'&');
    if (pieces.size() > 64)
        return std::nullopt;
    std::map<QString, QString> parameters;
    for (const QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        // Plus becomes a space before the escapes are decoded, so an escaped plus survives:
        // "a+b%2Bc" gives "a b+c".
        const auto decode = [](const QString& text) {
            return QUrl::fromPercentEncoding(QString(text).replace(u'+', u' ').toUtf8());
        };
        // The split is at the first "=", so "a=b=c" gives "a" the value "b=c".
        parameters[decode(piece.left(equals))] = decode(piece.mid(equals + 1));
    }
    return parameters;
}

std::optional<QString> OAuthCallbackDispatcher::verifierFromCallbackURL(const QString& url, const QString& expectedToken)
{
    const QString prefix = QLatin1String(kCallbackURL) + u'?';
    if (expectedToken.isEmpty() || !url.startsWith(prefix))
        return std::nullopt;
    QString rest = url.mid(prefix.size());
    // Without a "#" indexOf answers -1, and left(-1) keeps the whole string.
    rest = rest.left(rest.indexOf(u'#')); // a fragment is not part of the query
    if (rest.isEmpty())
        return std::nullopt;
    const auto parameters = extractURLQueryParameters(rest);
    if (!parameters)
        return std::nullopt;
    const auto token = parameters->find(QStringLiteral("oauth_token"));
    const auto verifier = parameters->find(QStringLiteral("oauth_verifier"));
    // The missing-name tests come first, since the iterators may be read only when both names were
    // found.
    if (token == parameters->end() || verifier == parameters->end() || verifier->second.isEmpty()
        || token->second != expectedToken)
        return std::nullopt;
    return verifier->second;
}
