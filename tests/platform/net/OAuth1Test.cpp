/*
 * Checks OAuth 1.0 signing against published values, then runs a token request against a loopback
 * server and reads token replies. Signatures depend on a nonce and a time, so the signer tests pin
 * both and compare exact results. Headers are parsed back into decoded parameters before they are
 * compared, which leaves the order and escaping of the header out of most checks. The loopback
 * test keeps the signer's real nonce and clock, since the server works the signature out again
 * from what it received.
 */
#include "platform/net/OAuth1Fetcher.h"
#include "platform/net/OAuth1Signer.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// Returns a signer whose output depends on the request alone. The version is left out because
// oauth_version would be signed like any other oauth_ parameter, and the published signatures were
// computed without it.
OAuth1Signer fixedSigner(const OAuthToken& consumer, const QString& nonce, std::int64_t timestamp)
{
    OAuth1Signer signer(consumer);
    signer.setNonceSource([nonce] { return nonce; });
    signer.setClock([timestamp] { return timestamp; });
    signer.setIncludesVersion(false);
    return signer;
}

// An absent parameter gives an empty string, the same as an empty one, so compare the result with
// non-empty text only.
QString parameter(const Parameters& parameters, const char* name)
{
    return parameterValue(parameters, QLatin1String(name)).value_or(QString());
}

Parameters headerParameters(const QByteArray& header)
{
    return nettest::oauthHeaderParameters(header);
}

} // namespace

// The three signed requests of the RFC's introductory example, and the base string of its
// worked example (with repeated, encoded and empty parameters).
TEST(OAuth1Signer, MatchesThePublishedExampleValues)
{
    const OAuthToken consumer{QStringLiteral("dpx95u4j0o4d8s18"), QStringLiteral("kd24iq12o263ja94")};
    struct Case
    {
        const char* what;
        QByteArray method;
        QUrl url;
        OAuthToken token;
        QString callback, verifier, nonce;
        std::int64_t timestamp;
        QString signature;
    };
    // The first request has no token yet and is signed with the consumer secret and an empty token
    // secret. The third carries its parameters in the URL's query, and they must enter the
    // signature too.
    const Case cases[] = {
        {"temporary credentials", "POST", QUrl("https://photos.example.net/initiate"), {}, "http://printer.example.com/ready",
         {}, "wIjqoS", 137131200, "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"token credentials", "POST", QUrl("https://photos.example.net/token"),
         {"hh5s93j4hdidpola", "hdhd0244k9j7ao03"}, {}, "hfdp7dh39dks9884", "walatlh", 137131201,
         "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"protected resource", "GET", QUrl("http://photos.example.net/photos?file=vacation.jpg&size=original"),
         {"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"}, {}, {}, "chapoH", 137131202, "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OAuth1Request request;
        request.method = c.method;
        request.url = c.url;
        request.token = c.token;
        request.callback = c.callback;
        request.verifier = c.verifier;
        request.realm = QStringLiteral("Photos");
        const Parameters sent = headerParameters(fixedSigner(consumer, c.nonce, c.timestamp).authorizationHeader(request));
        EXPECT_EQ(parameter(sent, "oauth_signature"), c.signature);
        EXPECT_EQ(parameter(sent, "realm"), QStringLiteral("Photos"));
        EXPECT_EQ(parameter(sent, "oauth_nonce"), c.nonce);
    }

    // Values are encoded once for the parameter list and again for the base string: "2 q" becomes
    // 2%20q and then 2%2520q. Pairs are sorted by their encoded form, first by name and then by
    // value. That puts c%40 before c2, as '%' sorts before '2', although the decoded "c@" would
    // come after it, and puts a3=2%20q before a3=a.
    const Parameters body{{"c2", ""}, {"a3", "2 q"}};
    const QUrl url(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
    Parameters all = *OAuth1Signer::queryParameters(url) + body;
    all += Parameters{{"oauth_consumer_key", "9dagj38o78pch4q4"}, {"oauth_token", "kkg2d1bg8f75shh5"},
                      {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"},
                      {"oauth_nonce", "7d8f3e4a"}};
    EXPECT_EQ(OAuth1Signer::signatureBaseString("POST", url, all),
              QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
                         "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26"
                         "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5"));
}

TEST(OAuth1Signer, RealmIsSentButNotSigned)
{
    OAuth1Request request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://api.example.com/v2/user/info"));
    request.token = {QStringLiteral("token"), QStringLiteral("token secret")};
    // The nonce and time stay the same for both headers, so the realm is the only thing that could
    // make their signatures differ.
    const OAuth1Signer signer = fixedSigner({"key", "secret"}, "n", 1);
    const Parameters without = headerParameters(signer.authorizationHeader(request));
    request.realm = QStringLiteral("http://api.example.com/");
    const QByteArray header = signer.authorizationHeader(request);
    const Parameters with = headerParameters(header);
    EXPECT_EQ(parameter(with, "oauth_signature"), parameter(without, "oauth_signature"));
    EXPECT_TRUE(header.startsWith("OAuth realm=\"http://api.example.com/\", ")) << header.constData();

    // A realm cannot close its quotes and add parameters.
    request.realm = QStringLiteral("x\", oauth_token=\"evil\r\n");
    // Left unescaped, the quote and comma in the realm would make the split at commas find a
    // second oauth_token, with the value "evil".
    EXPECT_EQ(parameter(headerParameters(signer.authorizationHeader(request)), "oauth_token"), QStringLiteral("token"));
}

TEST(OAuth1Signer, BaseStringURINormalisesSchemeHostAndPort)
{
    // Scheme and host become lower case, while the path keeps its case and its %20. A port is
    // dropped only where it is the scheme's default: 80 for http and 443 for https, but 8080
    // stays. The query is removed, since its parameters are signed separately, and an empty path
    // becomes "/".
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://example.net:443", "https://example.net/"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(OAuth1Signer::baseStringURI(QUrl(QString::fromLatin1(url))), QByteArray(expected)) << url;
}

// A signed token leg against a loopback service that checks the signature the way a real
// service does, from the request it received.
TEST(OAuth1Fetcher, SignedTokenLegIsVerifiedByTheServerAndItsReplyRead)
{
    nettest::MockServer mock;
    const OAuthToken consumer{"consumer", "consumer secret"};
    const OAuthToken requestToken{"request token", "request secret"};
    // Written on a server thread and read by the test's thread, hence atomic.
    std::atomic_bool signatureValid{false};
    const QUrl url = mock.url(QStringLiteral("/oauth/access_token"));
    mock.server().Post("/oauth/access_token", [&](const httplib::Request& request, httplib::Response& response) {
        signatureValid = nettest::hasValidOAuthSignature(request, url, consumer.secret, requestToken.secret);
        // Form decoding turns both %20 and + into a space, so the token and the secret check one
        // spelling each.
        response.set_content("oauth_token=access%20token&oauth_token_secret=access+secret&user_nsid=12%4034", "text/plain");
    });

    HttpClient client;
    OAuth1Signer signer(consumer);
    OAuth1Request request;
    request.method = "POST";
    request.url = url;
    request.token = requestToken;
    // The slash, plus and equals sign must be percent-encoded in the header. Any difference
    // between the value sent and the value signed makes the server's check fail.
    request.verifier = QStringLiteral("verifier/with+odd=chars");
    request.parameters = {{"x_auth_mode", "client_auth"}};
    std::optional<Result<OAuthTokenReply>> reply;
    fetchOAuthToken(client, signer, request, nullptr, [&](Result<OAuthTokenReply> r) { reply = std::move(r); });
    // fetchOAuthToken() delivers its result through the callback, which needs the event loop that
    // waitUntil() runs.
    ASSERT_TRUE(nettest::waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->ok()) << reply->error().message.toStdString();
    EXPECT_TRUE(signatureValid);
    EXPECT_EQ((*reply)->token, (OAuthToken{"access token", "access secret"}));
    EXPECT_EQ(parameter((*reply)->parameters, "user_nsid"), QStringLiteral("12@34"));
}

TEST(OAuth1Fetcher, RefusesTokenRepliesThatAreNotUsable)
{
    // The 401 row has a complete token in its body, so the status alone must refuse it. The other
    // rows have status 200 and fail on their contents.
    const std::pair<int, const char*> cases[] = {
        {401, "oauth_token=a&oauth_token_secret=b"}, // refused by the service
        {200, "oauth_token=a"},                      // no secret
        {200, "oauth_token=&oauth_token_secret=b"},  // empty token
        {200, "<html>error</html>"},                 // not form data
        {200, "oauth_token=%zz&oauth_token_secret=b"}, // broken escape
    };
    for (const auto& [status, body] : cases) {
        HttpResponse response;
        response.status = status;
        response.body = body;
        const auto reply = readOAuthTokenReply(response);
        EXPECT_FALSE(reply.ok()) << body;
        // EXPECT_FALSE carries on after a mismatch, so the error is read only where there is one.
        if (!reply.ok()) {
            EXPECT_EQ(reply.error().kind, ErrorKind::BadReply);
        }
    }
}
