/*
 * Drives the Tumblr pane through sign-in, blog listing and posting against a local mock server.
 * The fixture registers the routes before a test makes its pane, and each route that needs the
 * signed-in token checks the OAuth signature with the secret "ats", so a wrong token shows up as a
 * 401. A test gets a pane either bare, which leads to the browser sign-in, or with a token already
 * stored, which leads straight to the blog list. Results are read from what the base class
 * collects: opened addresses, recorded requests, alerts, stored secrets and the owner's counts of
 * starts, finishes and percents.
 */
#include "PaneTestSupport.h"

#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/TKTumblrViewController.h"

using namespace net;

namespace {

// The answer holds three blogs but the tests wait for a list of two, because the last name
// contains slashes and would change the path of the post address.
const char* const kBlogs = R"({"meta":{"status":200},"response":{"user":{"name":"u","blogs":[
    {"name":"first","title":"First blog"},
    {"name":"second-blog","title":"Second blog"},
    {"name":"../evil/x","title":"Not a name"}]}}})";

} // namespace

class TumblrPaneTest : public PaneTestBase
{
protected:
    void SetUp() override
    {
        PaneTestBase::SetUp();
        auto& server = mock.server();
        // The two token answers differ, rt/rts for the temporary pair and at/ats for the final
        // one, so a pane that kept the wrong pair fails the signature checks below.
        serveTokenLeg("/oauth/request_token", "", "oauth_token=rt&oauth_token_secret=rts");
        // The predicate holds only when the header carries both the verifier from the browser's
        // return and the temporary token that was handed out first.
        serveTokenLeg("/oauth/access_token", "rts", "oauth_token=at&oauth_token_secret=ats",
                      [](const httplib::Request&, const Parameters& header) {
                          return parameterValue(header, "oauth_verifier") == QStringLiteral("ver")
                              && parameterValue(header, "oauth_token") == QStringLiteral("rt");
                      });
        // The request is recorded before its signature is checked, so refused requests appear in
        // requests() too.
        server.Post("/v2/user/info", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            if (!nettest::hasValidOAuthSignature(request, at("/v2/user/info"), kConsumerSecret, "ats"))
                return void(response.status = 401);
            response.set_content(kBlogs, "application/json");
        });
        // The pattern takes exactly one path segment as the blog name, so a name with a slash in
        // it would not reach this route.
        server.Post(R"(/v2/blog/([^/]+)/post)", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The text parts of the multipart body are handed to the signature check as extra
            // parameters; the picture part is not, and is only tested for being there with at
            // least 100 bytes.
            const Parameters fields{{"type", QString::fromStdString(request.get_file_value("type").content)},
                                    {"caption", QString::fromStdString(request.get_file_value("caption").content)}};
            const QUrl url = at(request.path.c_str());
            if (!nettest::hasValidOAuthSignature(request, url, kConsumerSecret, "ats", fields)
                || !request.has_file("data") || request.get_file_value("data").content.size() < 100)
                return void(response.status = 401);
            // Read when the post arrives, so a test sets postStatus before it calls
            // performOperation().
            response.status = postStatus;
            response.set_content(postStatus == 201 ? R"({"meta":{"status":201,"msg":"Created"}})"
                                                   : R"({"meta":{"status":500,"msg":"Server trouble"}})",
                                 "application/json");
        });
    }

    // The result of view() is dropped: the call is made for its effect on the pane, after which
    // the tests just wait for the sign-in or the blogs.
    std::unique_ptr<TKTumblrViewController> makePane()
    {
        auto pane = std::make_unique<TKTumblrViewController>(&owner, &owner);
        pane->view();
        return pane;
    }

    // A pane signed in from a stored token, with its blogs.
    std::unique_ptr<TKTumblrViewController> signedInPane()
    {
        // The token has to be stored before the pane is made, or the pane would find none and go
        // to the browser.
        secrets->store(TKTumblrViewController::kAccessTokenItem, "oauth_token=at&oauth_token_secret=ats", {});
        auto pane = makePane();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // the pane.
        EXPECT_TRUE(wait([&] { return pane->availableBlogs().size() == 2; }));
        return pane;
    }

    // Status of the next answers to a post; 201 gives the "Created" body and anything else the
    // "Server trouble" body.
    int postStatus = 201;
};

// Sign-in through the browser and its return, the blog list, then a post to the chosen blog.
TEST_F(TumblrPaneTest, SignsInThroughTheBrowserListsBlogsAndPostsToTheChosenOne)
{
    auto pane = makePane();
    // Has to be an ASSERT: the lines below read opened[0], which does not exist if the wait runs
    // out.
    ASSERT_TRUE(wait([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].path(), QStringLiteral("/oauth/authorize"));
    EXPECT_EQ(queryValue(opened[0], "oauth_token"), QStringLiteral("rt"));
    ASSERT_TRUE(pane->isWaitingForCallback());

    // The browser's return reaches the pane through the dispatcher, as from a second start.
    EXPECT_TRUE(OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=rt&oauth_verifier=ver")));
    ASSERT_TRUE(wait([&] { return pane->availableBlogs().size() == 2; })) << alertTexts().size();
    // A blog name the address cannot carry is left out.
    EXPECT_EQ(pane->availableBlogs()[1].blogName, QStringLiteral("second-blog"));
    EXPECT_EQ(secrets->contents().at(TKTumblrViewController::kAccessTokenItem),
              QStringLiteral("oauth_token=at&oauth_token_secret=ats"));
    // The token secret belongs in the secret store and must not leak into the plain settings.
    EXPECT_FALSE(settingsHold(QStringLiteral("ats")));

    // Index 1 is the second entry of the filtered list, which is why the post below is expected at
    // second-blog and not at first.
    UserDefaults::standardUserDefaults().setIntegerForKey(1, kBlogsPopoverSelectedCellKey);
    pane->updateComboBoxController();
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    EXPECT_EQ(owner.starts, 1);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alertTexts().empty()) << alertTexts().front();
    EXPECT_EQ(requests().back(), "POST /v2/blog/second-blog.tumblr.test/post");
    ASSERT_FALSE(owner.percents.empty());
    // Progress starts at 1 or more and stays within 100.
    EXPECT_GE(owner.percents.front(), 1u);
    for (std::uint64_t percent : owner.percents)
        EXPECT_LE(percent, 100u);
}

// Only the return of the sign-in under way, with its own token, is exchanged.
TEST_F(TumblrPaneTest, AReturnWithAnotherTokenOrOutsideASignInIsNotExchanged)
{
    auto pane = makePane();
    ASSERT_TRUE(wait([&] { return pane->isWaitingForCallback(); }));
    // Two returns that must not be exchanged: one with a foreign token, one with the right token
    // but no verifier. Each adds one login alert, hence the two equal texts expected below.
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=forged&oauth_verifier=ver"));
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=rt"));
    // Runs what the returns have queued, so that the checks below see its effect.
    Dispatch::drainMainQueue();
    EXPECT_TRUE(pane->isWaitingForCallback());
    EXPECT_EQ(alertTexts(), std::vector<std::string>(2, localized("kStringTumblrLoginFailed")));

    // The refused returns must not use up the sign-in: the genuine one still completes it.
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=rt&oauth_verifier=ver"));
    ASSERT_TRUE(wait([&] { return pane->isSignedIn(); }));
    // A second return after the exchange is ignored.
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=rt&oauth_verifier=ver"));
    ASSERT_TRUE(wait([&] { return pane->availableBlogs().size() == 2; }));
    // Taken after the blog list has arrived, when the exchange that led to it is already recorded.
    const auto sent = requests();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /oauth/access_token"), 1);
}

// A refused post is a failure whatever was sent; a cancel shows nothing; a stored blog index
// beyond the list posts to the first blog.
TEST_F(TumblrPaneTest, PostOutcomesFollowTheServiceAnswer)
{
    auto pane = signedInPane();
    // The list holds two blogs, so index 7 is out of range and the post goes to the first one.
    UserDefaults::standardUserDefaults().setIntegerForKey(7, kBlogsPopoverSelectedCellKey);
    postStatus = 500;
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    EXPECT_EQ(requests().back(), "POST /v2/blog/first.tumblr.test/post");
    ASSERT_EQ(alertTexts().size(), 1u);
    // The alert has to name both the status code and the service's own message.
    EXPECT_NE(alertTexts()[0].find("500"), std::string::npos) << alertTexts()[0];
    EXPECT_NE(alertTexts()[0].find("Server trouble"), std::string::npos) << alertTexts()[0];

    // The server still answers 500, so a post that ran to its end would add a second alert; the
    // count staying at one shows that the cancel was quiet. The owner is told of a finish all the
    // same.
    ASSERT_TRUE(pane->performOperation());
    pane->cancelRequest();
    ASSERT_TRUE(wait([&] { return owner.finishes == 2; }));
    EXPECT_EQ(alertTexts().size(), 1u);
}

// A stored token the service no longer accepts is dropped and the sign-in starts again.
TEST_F(TumblrPaneTest, ARevokedStoredTokenLeadsBackToTheSignIn)
{
    // The secret "revoked" does not match the "ats" the user info route checks with, so that route
    // answers 401.
    secrets->store(TKTumblrViewController::kAccessTokenItem, "oauth_token=old&oauth_token_secret=revoked", {});
    auto pane = makePane();
    ASSERT_TRUE(wait([&] { return !opened.empty(); }));
    EXPECT_FALSE(pane->isSignedIn());
    // The refused token must be gone from the store, or the next pane would try it again.
    EXPECT_EQ(secrets->contents().count(TKTumblrViewController::kAccessTokenItem), 0u);
}
