/*
 * Turns an OAuth1Request into an HTTP request and runs the token exchanges of a sign-in.
 * signedRequest() places the parameters and adds the signature header, fetchOAuthToken() sends the
 * result, and readOAuthTokenReply() checks the answer before the completion gets a token or an
 * error.
 */
#include "platform/net/OAuth1Fetcher.h"

namespace net {

namespace {
constexpr qint64 kMaxTokenReply = 64 * 1024;
constexpr qsizetype kMaxTokenLength = 4096;
} // namespace

HttpRequest signedRequest(const OAuth1Signer& signer, const OAuth1Request& request)
{
    HttpRequest http;
    http.method = request.method.toUpper();
    // The parameters travel in one place only: the form body for POST and PUT, the query for other
    // methods.
    if (http.method == "POST" || http.method == "PUT") {
        http.url = request.url;
        http.body = formEncode(request.parameters);
        http.contentType = "application/x-www-form-urlencoded";
    } else {
        http.url = urlByAddingParameters(request.url, request.parameters);
    }
    // Signs `request`, not `http`: for a GET, http.url already carries the parameters, and signing
    // that URL together with them would count them twice.
    http.setHeader("Authorization", signer.authorizationHeader(request));
    return http;
}

Result<OAuthTokenReply> readOAuthTokenReply(const HttpResponse& response)
{
    if (!response.isSuccess())
        return Error{ErrorKind::BadReply,
                     QStringLiteral("The service refused the sign-in (HTTP status %1).").arg(response.status)};
    const auto parameters = formDecode(response.body);
    if (!parameters)
        return Error{ErrorKind::BadReply, QStringLiteral("The service's sign-in answer could not be read.")};
    const auto key = parameterValue(*parameters, QStringLiteral("oauth_token"));
    const auto secret = parameterValue(*parameters, QStringLiteral("oauth_token_secret"));
    // An empty token key is refused, but an empty secret is accepted as long as the field is
    // present.
    if (!key || !secret || key->isEmpty() || key->size() > kMaxTokenLength || secret->size() > kMaxTokenLength)
        return Error{ErrorKind::BadReply, QStringLiteral("The service's sign-in answer holds no usable token.")};
    return OAuthTokenReply{{*key, *secret}, *parameters};
}

std::shared_ptr<HttpTask> fetchOAuthToken(HttpClient& client, const OAuth1Signer& signer, const OAuth1Request& request,
                                          QObject* context, std::function<void(Result<OAuthTokenReply>)> completion)
{
    HttpRequest http = signedRequest(signer, request);
    http.maxReplyBytes = kMaxTokenReply;
    HttpClient::Callbacks callbacks;
    callbacks.completion = [completion = std::move(completion)](Result<HttpResponse> result) {
        if (!completion)
            return;
        // Errors from the exchange reach the caller unchanged, so a cancel keeps its kind.
        if (!result)
            return completion(result.error());
        completion(readOAuthTokenReply(*result));
    };
    return client.send(std::move(http), context, std::move(callbacks));
}

} // namespace net
