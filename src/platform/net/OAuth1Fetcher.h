#pragma once

#include "platform/net/HttpClient.h"
#include "platform/net/OAuth1Signer.h"

namespace net {

// A signed request: `request.parameters` travel as the form body of a POST (or in the query
// of any other method) and are signed with it; the oauth_* parameters go in the
// "Authorization" header.
HttpRequest signedRequest(const OAuth1Signer& signer, const OAuth1Request& request);

// What a token leg answers: the token and everything else the service sent with it
// (oauth_callback_confirmed, a user name, ...).
struct OAuthTokenReply
{
    OAuthToken token;
    Parameters parameters;
};

// Runs one token leg (request token, access token, or an xAuth exchange whose x_auth_*
// fields are in `request.parameters`) and reads its form-encoded answer. A reply that is not
// 2xx, not form data, too large, or without oauth_token and oauth_token_secret is an error.
std::shared_ptr<HttpTask> fetchOAuthToken(HttpClient& client, const OAuth1Signer& signer, const OAuth1Request& request,
                                          QObject* context, std::function<void(Result<OAuthTokenReply>)> completion);

// Reads a token leg's answer (the part of fetchOAuthToken after the exchange).
Result<OAuthTokenReply> readOAuthTokenReply(const HttpResponse& response);

} // namespace net
