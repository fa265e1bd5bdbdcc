/*
 * Computes OAuth 1.0 signatures and writes them into an "Authorization" header.
 * authorizationHeader() asks protocolParameters() for the oauth_* list, which merges it with the
 * query and the request's parameters, builds the base string and signs that with HMAC-SHA1. The
 * nonce and clock are read anew for each list, so two calls for the same request normally give
 * different signatures.
 */
#include "platform/net/OAuth1Signer.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace net {

OAuth1Signer::OAuth1Signer(OAuthToken consumer)
    : consumer_(std::move(consumer))
    , nonce_(&OAuth1Signer::randomNonce)
    , clock_([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

QString OAuth1Signer::randomNonce()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QByteArray OAuth1Signer::baseStringURI(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray out = scheme.toLatin1() + "://" + url.host(QUrl::FullyEncoded).toLower().toLatin1();
    const int port = url.port();
    // Port 443 is left out for https but kept for http, and a port such as 8080 is kept for both.
    // The service must derive the same text or the signature won't match.
    const bool defaultPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    if (!defaultPort)
        out += ':' + QByteArray::number(port);
    const QString path = url.path(QUrl::FullyEncoded);
    out += path.isEmpty() ? QByteArray("/") : path.toLatin1();
    return out;
}

std::optional<Parameters> OAuth1Signer::queryParameters(const QUrl& url)
{
    return formDecode(url.query(QUrl::FullyEncoded).toLatin1(), 1024);
}

QByteArray OAuth1Signer::signatureBaseString(const QByteArray& method, const QUrl& url, const Parameters& parameters)
{
    // Normalised parameters: each name and value encoded, sorted by name then value (bytes).
    QList<QPair<QByteArray, QByteArray>> encoded;
    encoded.reserve(parameters.size());
    for (const auto& [name, value] : parameters)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Sorting comes after encoding because the order is defined on the encoded bytes. Comparing
    // pairs rather than joined text matters: name "a" sorts before "a1", though "a1=" would sort
    // before "a=".
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.isEmpty())
            normalized += '&';
        normalized += name + '=' + value;
    }
    // The normalised text is encoded a second time, so a space in a value, first "%20", ends up as
    // "%2520". Its own '&' and '=' are encoded too, which leaves just two bare '&' between the
    // three parts.
    return method.toUpper() + '&' + percentEncode(QString::fromLatin1(baseStringURI(url))) + '&'
        + percentEncode(QString::fromLatin1(normalized));
}

QByteArray OAuth1Signer::hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret,
                                           const QString& tokenSecret)
{
    // The '&' stays even when there is no token secret, as on the first leg.
    const QByteArray key = percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

Parameters OAuth1Signer::protocolParameters(const OAuth1Request& request) const
{
    Parameters oauth;
    if (!request.callback.isEmpty())
        oauth.append({QStringLiteral("oauth_callback"), request.callback});
    oauth.append({QStringLiteral("oauth_consumer_key"), consumer_.key});
    oauth.append({QStringLiteral("oauth_nonce"), nonce_()});
    oauth.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
    oauth.append({QStringLiteral("oauth_timestamp"), QString::number(clock_())});
    if (!request.token.isEmpty())
        oauth.append({QStringLiteral("oauth_token"), request.token.key});
    if (!request.verifier.isEmpty())
        oauth.append({QStringLiteral("oauth_verifier"), request.verifier});
    if (includesVersion_)
        oauth.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});

    // A query the URL cannot be read back from is signed as it stands: the service refuses it.
    Parameters all = queryParameters(request.url).value_or(Parameters{});
    // The order of appending doesn't matter here, since signatureBaseString() sorts.
    all += request.parameters;
    all += oauth;
    const QByteArray base = signatureBaseString(request.method, request.url, all);
    // Added only after the base string is built, because the signature can't cover itself. The
    // nonce and timestamp sent are the same values that were signed, as both uses read this one
    // list.
    oauth.append({QStringLiteral("oauth_signature"),
                  QString::fromLatin1(hmacSha1Signature(base, consumer_.secret, request.token.secret))});
    return oauth;
}

QByteArray OAuth1Signer::authorizationHeader(const OAuth1Request& request) const
{
    QByteArray header = "OAuth ";
    bool first = true;
    auto add = [&](const QString& name, const QString& value) {
        if (!first)
            header += ", ";
        first = false;
        header += percentEncode(name) + "=\"" + percentEncode(value) + '"';
    };
    if (!request.realm.isEmpty()) {
        // The realm is a quoted string of its own (RFC 2617), not percent-encoded; quotes,
        // backslashes and line breaks cannot break out of it.
        QByteArray realm;
        for (const char c : request.realm.toUtf8()) {
            if (c == '"' || c == '\\')
                realm += '\\';
            if (c != '\r' && c != '\n')
                realm += c;
        }
        header += "realm=\"" + realm + '"';
        // Makes add() put a comma before the first oauth_* parameter.
        first = false;
    }
    for (const auto& [name, value] : protocolParameters(request))
        add(name, value);
    return header;
}

} // namespace net
