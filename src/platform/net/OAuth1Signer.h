#pragma once

#include "platform/net/FormEncoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace net {

// A key and its secret: the consumer (the application) or a token (temporary or access).
struct OAuthToken
{
    QString key;
    QString secret;

    bool isEmpty() const { return key.isEmpty(); }
    bool operator==(const OAuthToken&) const = default;
};

// What one signed request is made of. The signature covers the method, the URL without its
// query, the URL's query parameters, `parameters` (form fields of the body, or whatever else
// the service wants signed) and the oauth_* protocol parameters; never the realm and never
// the bytes of a multipart body.
struct OAuth1Request
{
    QByteArray method = "GET";
    QUrl url;
    Parameters parameters;
    OAuthToken token;        // empty for the first leg (request token)
    QString realm;           // sent in the header, not signed; empty = none
    QString callback;        // oauth_callback of the request-token leg; empty = none
    QString verifier;        // oauth_verifier of the access-token leg; empty = none
};

// HMAC-SHA1 request signer for OAuth 1.0 (RFC 5849). The nonce and the clock can be
// replaced, so a signature can be checked against known values.
class OAuth1Signer
{
public:
    explicit OAuth1Signer(OAuthToken consumer);

    void setNonceSource(std::function<QString()> nonce) { nonce_ = std::move(nonce); }
    void setClock(std::function<std::int64_t()> secondsSinceEpoch) { clock_ = std::move(secondsSinceEpoch); }
    // Whether oauth_version="1.0" is sent (and signed). Optional in the protocol; on by default.
    void setIncludesVersion(bool includes) { includesVersion_ = includes; }

    // The value of the "Authorization" header: `OAuth realm="…", oauth_consumer_key="…", …`.
    QByteArray authorizationHeader(const OAuth1Request& request) const;

    // The oauth_* parameters of a request, with oauth_signature last.
    Parameters protocolParameters(const OAuth1Request& request) const;

    // RFC 5849 building blocks.
    static QByteArray baseStringURI(const QUrl& url);
    static QByteArray signatureBaseString(const QByteArray& method, const QUrl& url, const Parameters& parameters);
    static QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret,
                                        const QString& tokenSecret);
    // The query of `url`, decoded as form data (nullopt when it is malformed).
    static std::optional<Parameters> queryParameters(const QUrl& url);

    static QString randomNonce();

private:
    OAuthToken consumer_;
    std::function<QString()> nonce_;
    std::function<std::int64_t()> clock_;
    bool includesVersion_ = true;
};

} // namespace net
