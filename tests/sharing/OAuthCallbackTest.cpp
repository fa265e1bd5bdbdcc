/*
 * Pins down how the browser's return from an OAuth sign-in is handled: which addresses yield a
 * verifier for a given request token, which handler a dispatched address reaches, and how an
 * address is found among launch arguments. The dispatcher is used through static calls and keeps
 * one handler for the whole process, registered under its owner's address. A test that sets a
 * handler therefore has to remove it before its captured variables go away.
 */
#include "sharing/OAuthCallbackDispatcher.h"

#include <gtest/gtest.h>

namespace {

const QString kToken = QStringLiteral("req-token-1");

} // namespace

// Which returns from the browser give a verifier to the access-token leg.
TEST(OAuthCallback, OnlyAWellFormedReturnForTheRequestTokenGivesAVerifier)
{
    struct Case
    {
        const char* url;
        // nullopt means that the address must be refused.
        std::optional<QString> verifier;
    };
    // The fragment has to be cut off before the pairs are split, or the second row's token would
    // read `req-token-1#ignored` and not match. Values are percent-decoded, so `a%2Bb` becomes
    // `a+b`.
    const Case cases[] = {
        {"kelvane://callback?oauth_token=req-token-1&oauth_verifier=v1", QStringLiteral("v1")},
        {"kelvane://callback?oauth_verifier=v1&oauth_token=req-token-1#ignored", QStringLiteral("v1")},
        {"kelvane://callback?oauth_token=req-token-1", std::nullopt},                       // no verifier
        {"kelvane://callback?oauth_verifier=v1", std::nullopt},                             // no token
        {"kelvane://callback", std::nullopt},                                               // no "?"
        {"kelvane://callbackoauth_token=req-token-1&oauth_verifier=v1", std::nullopt},      // no "?"
        {"kelvane://callback?", std::nullopt},                                              // empty query
        {"kelvane://callback?oauth_token=someone-else&oauth_verifier=v1", std::nullopt},    // another token
        {"kelvane://elsewhere?oauth_token=req-token-1&oauth_verifier=v1", std::nullopt},    // another address
        {"kelvane://callback?junk&oauth_token=req-token-1&oauth_verifier=v1", QStringLiteral("v1")}, // piece without "="
        {"kelvane://callback?oauth_token=req-token-1&oauth_verifier=v1&oauth_verifier=v2", QStringLiteral("v2")}, // last wins
        {"kelvane://callback?oauth_token=req-token-1&oauth_verifier=a%2Bb", QStringLiteral("a+b")},
        {"kelvane://callback?oauth_token=req-token-1&oauth_verifier=", std::nullopt},       // empty verifier
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OAuthCallbackDispatcher::verifierFromCallbackURL(QString::fromUtf8(c.url), kToken), c.verifier);
    }
    // Without a sign-in under way there is no token to match.
    EXPECT_EQ(OAuthCallbackDispatcher::verifierFromCallbackURL(
                  QStringLiteral("kelvane://callback?oauth_token=&oauth_verifier=v1"), QString()),
              std::nullopt);
}

TEST(OAuthCallback, ReachesOnlyTheLatestHandlerWhileItWaits)
{
    int first = 0;
    int second = 0;
    // Owners are told apart by address alone, so it does not matter that both variables hold 0.
    const int ownerA = 0;
    const int ownerB = 0;
    OAuthCallbackDispatcher::setHandler(&ownerA, [&](const QString&) { ++first; });
    // Replaces the first handler instead of joining it, so the dispatch below raises `second` to 1
    // and leaves `first` at 0.
    OAuthCallbackDispatcher::setHandler(&ownerB, [&](const QString&) { ++second; });
    EXPECT_TRUE(OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?x=1")));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // An owner that no longer holds the handler cannot remove the current one.
    OAuthCallbackDispatcher::removeHandler(&ownerA);
    EXPECT_TRUE(OAuthCallbackDispatcher::hasHandler());
    // A handler is waiting, so the false answer comes from the foreign address.
    EXPECT_FALSE(OAuthCallbackDispatcher::dispatch(QStringLiteral("https://example.com/?x=1")));
    EXPECT_EQ(second, 1);
    // Also needed for cleanup: the handler refers to this test's local counters. The dispatch
    // after it is refused for lack of a handler, although its address is a valid one.
    OAuthCallbackDispatcher::removeHandler(&ownerB);
    EXPECT_FALSE(OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?x=1")));
    EXPECT_EQ(second, 1);
}

TEST(OAuthCallback, FoundAmongLaunchArgumentsOnlyWithItsSchemeAndABoundedLength)
{
    EXPECT_EQ(OAuthCallbackDispatcher::callbackURLInArguments({QStringLiteral("/tmp/a.jpg")}), QString());
    EXPECT_EQ(OAuthCallbackDispatcher::callbackURLInArguments({QStringLiteral("kelvane://callback?a=b")}),
              QStringLiteral("kelvane://callback?a=b"));
    // The prefix has 21 characters, so this makes 5021. The scheme is right, which leaves length
    // as the only reason to refuse it.
    const QString huge = QStringLiteral("kelvane://callback?a=") + QString(5000, u'x');
    EXPECT_EQ(OAuthCallbackDispatcher::callbackURLInArguments({huge}), QString());
}
