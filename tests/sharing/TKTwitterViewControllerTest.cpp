/*
 * Runs the Twitter pane against mock routes for the sign-in, the picture host and the status
 * update. A run goes through them in that order: name and password buy a token, the token signs
 * the picture upload, and the address in the upload's answer becomes part of the status. Tests
 * steer a run by changing the reply fields of the fixture before performOperation(), and judge it
 * by the recorded requests, the alerts and the owner's counts. The posted status is shared with
 * the server's handler and is read under a lock.
 */
#include "PaneTestSupport.h"

#include "kit/NGTextView.h"
#include "sharing/TKTwitterViewController.h"

using namespace net;

class TwitterPaneTest : public PaneTestBase
{
protected:
    void SetUp() override
    {
        PaneTestBase::SetUp();
        // A run saves the user name in the settings, so it is cleared here to keep one test from
        // filling in the account of the next.
        UserDefaults::standardUserDefaults().removeObjectForKey(k_Twitter_User_Name_Key);
        auto& server = mock.server();
        serveTokenLeg("/oauth/access_token", "", "oauth_token=at&oauth_token_secret=ats&screen_name=alice",
                      [](const httplib::Request& request, const Parameters&) {
                          // The account travels as request parameters. The password holds a space
                          // and an ampersand, so it matches only if the pane encodes it properly;
                          // unencoded, the ampersand would split it in two.
                          return request.get_param_value("x_auth_username") == "alice"
                              && request.get_param_value("x_auth_password") == "secret pw&x"
                              && request.get_param_value("x_auth_mode") == "client_auth";
                      });
        server.Post("/2/upload.json", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // OAuth Echo: the picture host gets a header signed for a different request, a GET of
            // this address, which it could pass on to learn who the user is. The signature is
            // therefore checked against this address and "GET", although the upload itself is a
            // POST.
            const QUrl verify = at("/1.1/account/verify_credentials.json");
            const auto echo = nettest::oauthHeaderParameters(
                QByteArray::fromStdString(request.get_header_value("X-Verify-Credentials-Authorization")));
            // The signature, the named provider, the realm, the host's key and a picture of at
            // least 100 bytes must all be right; one mismatch gives 401.
            if (!nettest::hasValidOAuthSignature(request, verify, kConsumerSecret, "ats", {},
                                                 "X-Verify-Credentials-Authorization", "GET")
                || request.get_header_value("X-Auth-Service-Provider") != verify.toString().toStdString()
                || parameterValue(echo, "realm") != mock.url(QStringLiteral("/")).toString()
                || request.get_file_value("key").content != "test-twitpic-key"
                || request.get_file_value("media").content.size() < 100)
                return void(response.status = 401);
            response.status = twitpicStatus;
            response.set_content(twitpicReply, "application/json");
        });
        server.Post("/1.1/statuses/update.json", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            if (!nettest::hasValidOAuthSignature(request, at("/1.1/statuses/update.json"), kConsumerSecret, "ats"))
                return void(response.status = 401);
            // The handler runs while the test polls postedStatus(), so both take seenMutex. The
            // text is kept even when statusCode makes the answer a refusal, but not when the
            // signature fails.
            std::lock_guard lock(seenMutex);
            status = request.get_param_value("status");
            response.status = statusCode;
            response.set_content(statusReply, "application/json");
        });
    }

    // A pane with the account typed in, ready for performOperation(); the password matches the
    // sign-in route's.
    std::unique_ptr<TKTwitterViewController> paneWithAccount(const char* user = "alice")
    {
        auto pane = std::make_unique<TKTwitterViewController>(&owner, &owner);
        // Lets work queued by the constructor run first, so that it cannot overwrite the texts set
        // below.
        Dispatch::drainMainQueue();
        pane->usernameTextField()->setString(user);
        pane->passwordTextField()->setOriginalPassword(QStringLiteral("secret pw&x"));
        return pane;
    }

    // Returns a copy made under the lock; it is empty until a correctly signed status has arrived.
    std::string postedStatus()
    {
        std::lock_guard lock(seenMutex);
        return status;
    }

    // The defaults describe a run that succeeds; a test changes just the answer it is about.
    int statusCode = 200;
    std::string statusReply = R"({"id":1})";
    int twitpicStatus = 200;
    std::string twitpicReply = R"({"id":"abc","url":"https://pictures.test/abc"})";
    std::string status;
};

// xAuth sign-in, the picture with an OAuth Echo authorisation, then the status with its address.
TEST_F(TwitterPaneTest, SignsInUploadsThePictureAndPostsTheStatusWithItsAddress)
{
    auto pane = paneWithAccount();
    ASSERT_TRUE(pane->canUpload());
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return !postedStatus().empty(); })) << (alertTexts().empty() ? "" : alertTexts()[0]);
    // The status is the localized text, one space and the address from twitpicReply, with nothing
    // after it.
    EXPECT_EQ(postedStatus(), localized("kStringTwitterImageUploadText") + " https://pictures.test/abc");
    EXPECT_EQ(owner.starts, 1);
    EXPECT_EQ(owner.finishes, 1);
    EXPECT_TRUE(alertTexts().empty()) << alertTexts()[0];
    ASSERT_FALSE(owner.percents.empty());
    EXPECT_GE(owner.percents.front(), 1u);
    for (std::uint64_t percent : owner.percents)
        EXPECT_LE(percent, 100u);

    // The name is remembered in the settings; the password and the token only in the keyring.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(k_Twitter_User_Name_Key), QStringLiteral("alice"));
    // The password is stored as typed, not in its encoded form.
    EXPECT_EQ(secrets->contents().at(TKTwitterViewController::kPasswordItem), QStringLiteral("secret pw&x"));
    EXPECT_TRUE(secrets->contents().count(TKTwitterViewController::kAccessTokenItem));
    EXPECT_FALSE(settingsHold(QStringLiteral("secret pw")));
    EXPECT_FALSE(settingsHold(QStringLiteral("ats")));

    // A new pane fills the account in; after Log Out the next one starts empty.
    auto next = std::make_unique<TKTwitterViewController>(&owner, &owner);
    // The stored account is not there at once after construction, so the test waits for it instead
    // of checking directly.
    ASSERT_TRUE(wait([&] { return next->canUpload(); }));
    EXPECT_EQ(next->usernameTextField()->string(), "alice");
    next->logout();
    // Lets queued work finish before the next pane looks for an account.
    Dispatch::drainMainQueue();
    auto after = std::make_unique<TKTwitterViewController>(&owner, &owner);
    Dispatch::drainMainQueue();
    EXPECT_EQ(after->usernameTextField()->string(), "");
    EXPECT_FALSE(after->canUpload());
    // Log Out removes the password as well as the token.
    EXPECT_TRUE(secrets->contents().empty());
}

// The leading blank in the name is enough for a refusal with one alert, and an empty password
// turns off canUpload(). The queue is drained before the requests are counted, so that a request
// still queued would show.
TEST_F(TwitterPaneTest, AccountTextsTheServiceCannotTakeAreRefusedBeforeAnyRequest)
{
    auto pane = paneWithAccount(" alice");
    EXPECT_FALSE(pane->performOperation());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("kStringTwitterInvalidUserInput")});
    pane->passwordTextField()->setOriginalPassword({});
    EXPECT_FALSE(pane->canUpload());
    Dispatch::drainMainQueue();
    EXPECT_TRUE(requests().empty());
}

// No status is posted unless the host gives the picture's address; its message is shown.
TEST_F(TwitterPaneTest, APictureHostAnswerWithoutAnAddressIsAFailureSaidInWords)
{
    // One answer of the picture host and the text the alert must contain for it.
    struct Case
    {
        int status;
        const char* reply;
        std::string shown;
    };
    // A status of 200 is not enough: an error list, an empty object, an empty error list and an
    // address that is not a web address all count as failures. With an empty body the status code
    // itself is shown. The javascript case needs the raw string delimiter x because its text
    // contains a bracket followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {401, R"({"errors":[{"code":401,"message":"Could not authenticate you"}]})", "Could not authenticate you"},
        {200, R"({"errors":[{"message":"Invalid API key"}]})", "Invalid API key"},
        {200, R"({})", localized("kStringTwitterNoPictureAddress")},
        {200, R"({"errors":[]})", localized("kStringTwitterNoPictureAddress")},
        {200, R"x({"url":"javascript:alert(1)"})x", localized("kStringTwitterNoPictureAddress")},
        {500, "", "500"},
    };
    auto pane = paneWithAccount();
    int finishes = 0;
    // The pane is used again for each case, so finishes add up over the runs while the alerts are
    // cleared to let each run be checked for exactly one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        twitpicStatus = c.status;
        twitpicReply = c.reply;
        panels->alerts.clear();
        ASSERT_TRUE(pane->performOperation());
        ASSERT_TRUE(wait([&] { return owner.finishes == finishes + 1; }));
        ++finishes;
        ASSERT_EQ(alertTexts().size(), 1u);
        EXPECT_NE(alertTexts()[0].find(c.shown), std::string::npos) << alertTexts()[0];
    }
    // Counted over all the runs together: not one of the answers may lead to a status.
    const auto sent = requests();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /1.1/statuses/update.json"), 0);
}

// A cancelled run still tells the owner that it finished, exactly as a failed one does; what must
// be missing is the alert.
TEST_F(TwitterPaneTest, ACancelledUploadEndsTheRunWithoutAnAlert)
{
    mock.server().Post("/2/upload.json", [this](const httplib::Request&, httplib::Response& response) {
        mock.gate(5000);
        response.set_content("{}", "application/json");
    });
    auto pane = paneWithAccount();
    ASSERT_TRUE(pane->performOperation());
    // Cancels only once the owner has seen the start, so that there is a run to cancel.
    ASSERT_TRUE(wait([&] { return owner.starts == 1; }));
    pane->cancelRequest();
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    mock.open();
    // An alert that was merely queued would appear here, before the check.
    Dispatch::drainMainQueue();
    EXPECT_TRUE(alertTexts().empty());
}

// A refused sign-in or status says why, under the alert's message.
TEST_F(TwitterPaneTest, ARefusedSignInOrStatusIsSaidWithTheServicesReason)
{
    // Set for both cases, but the wrong password is refused at the sign-in, so that run never gets
    // as far as the status.
    statusCode = 403;
    statusReply = R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})";
    const struct
    {
        const char* name;
        const char* password;
        std::string reason; // a part of the alert's second line
        const char* lastRequest;
    } cases[] = {
        {"wrong password", "wrong", "401", "POST /oauth/access_token"},
        {"status refused", "secret pw&x", "Status is a duplicate.", "POST /1.1/statuses/update.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panels->alerts.clear();
        // Each case gets its own pane, and the password set by paneWithAccount() is then replaced
        // by the one of the case.
        auto pane = paneWithAccount();
        pane->passwordTextField()->setOriginalPassword(QString::fromLatin1(c.password));
        ASSERT_TRUE(pane->performOperation());
        ASSERT_TRUE(wait([&] { return !panels->alerts.empty(); }));
        // The main text is the same for both failures; the reason is in the informative text below
        // it.
        EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("kStringTwitterImageUploadFailed")});
        EXPECT_NE(panels->alerts[0].informativeText.find(c.reason), std::string::npos)
            << panels->alerts[0].informativeText;
        // The last request tells at which step the run stopped.
        EXPECT_EQ(requests().back(), c.lastRequest);
    }
}
