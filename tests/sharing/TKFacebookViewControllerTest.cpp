/*
 * Drives the Facebook sharing pane against a local HTTP server that plays the web service. The
 * fixture registers replies for the account check, the album list, album creation, the
 * code-for-token trade and the photo upload. A test puts a token in the secret store or lets the
 * pane open its browser dialog, then waits until the pane's own state, the recorded requests or
 * the owner's counters show the step is done. The handlers share strings with the test body
 * through seenMutex, and the last recorded request tells which album received the photo.
 */
#include "PaneTestSupport.h"

#include <QCryptographicHash>

#include "kit/NGTextView.h"
#include "kit/TKAttributedTextField.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/TKFacebookViewController.h"

using namespace net;

class FacebookPaneTest : public PaneTestBase
{
protected:
    void SetUp() override
    {
        PaneTestBase::SetUp();
        auto& server = mock.server();
        // The account check knows one token, "good". Any other is answered with status 400 and an
        // error body, which is how a test plays a revoked token without further setup.
        server.Get("/me", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            if (request.get_param_value("access_token") != "good") {
                response.status = 400;
                return response.set_content(R"({"error":{"message":"Invalid OAuth access token.","code":190}})",
                                            "application/json");
            }
            response.set_content(R"({"id":"1","name":"Alice"})", "application/json");
        });
        // The five fixed albums cover the filter cases: two plain ones, one that can't be uploaded
        // to, one whose id is not a number, and one whose id is a JSON number instead of a string.
        // createdAlbums is spliced in before the closing bracket, so a listing made after a
        // creation contains the new album.
        server.Get("/me/albums", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(seenMutex);
            response.set_content(R"({"data":[{"name":"Kelvane Photos","id":"11","can_upload":true},)"
                                     R"({"name":"Trips","id":"22","can_upload":true},)"
                                     R"({"name":"Profile","id":"33","can_upload":false},)"
                                     R"({"name":"Odd","id":"../x","can_upload":true},)"
                                     R"({"name":"Kelvane Album","id":55,"can_upload":true})"
                                     + createdAlbums + "]}",
                                 "application/json");
        });
        server.Post("/me/albums", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(seenMutex);
            // The text starts with a comma because it is appended after the last fixed album.
            // Creating "Summer" adds ,{"name":"Summer","id":"44","can_upload":true} and the
            // spliced list remains valid JSON.
            createdAlbums += R"(,{"name":")" + request.get_param_value("name") + R"(","id":"44","can_upload":true})";
            response.set_content(R"({"id":"44"})", "application/json");
        });
        // The token is given for the one code, with the verifier whose S256 challenge the
        // dialog was opened with.
        server.Post("/oauth/access_token", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(seenMutex);
            const QByteArray verifier = QByteArray::fromStdString(request.get_param_value("code_verifier"));
            const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            // Four things must hold together: the one-time code, the challenge recomputed from the
            // verifier, the same return address as in the dialog, and a verifier of at least 43
            // characters. expectedChallenge must therefore be set by the test before it dispatches
            // the return, or the trade is answered with 400.
            if (request.get_param_value("code") != "one-time" || challenge != expectedChallenge
                || request.get_param_value("redirect_uri") != "kelvane://callback" || verifier.size() < 43) {
                response.status = 400;
                return response.set_content(R"({"error":{"message":"Invalid verification code format."}})",
                                            "application/json");
            }
            response.set_content(R"({"access_token":"good","token_type":"bearer","expires_in":5183944})",
                                 "application/json");
        });
        // The path takes either "me", the default album, or a numeric album id. An id such as
        // "../x" has no route here.
        server.Post(R"(/(me|\d+)/photos)", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // An upload without the good token, with fewer than 100 bytes of media or with no
            // caption gets a bare 401. The tests that expect success thereby also prove that these
            // parts were sent. The cast to void lets the assignment stand in the return of a
            // handler that returns nothing.
            if (request.get_param_value("access_token") != "good" || request.get_file_value("media").content.size() < 100
                || request.get_file_value("caption").content.empty())
                return void(response.status = 401);
            response.status = photoStatus;
            response.set_content(photoReply, "application/json");
        });
        host = std::make_unique<View>(Rect(0, 0, 800, 800));
    }

    void TearDown() override
    {
        // The pane goes first, while the host that shows its view still exists. The base is torn
        // down last, so the pane is gone before anything the base set up.
        pane.reset();
        host.reset();
        PaneTestBase::TearDown();
    }

    // A pane on show in a host view, as the window holds it, after run().
    void show()
    {
        // The same recorder is passed for both constructor arguments, so starts, finishes and
        // percents are all counted in one object.
        pane = std::make_unique<TKFacebookViewController>(&owner, &owner);
        host->addSubview(pane->view());
        pane->run();
    }

    // Brings the pane to the state after a completed sign-in without the browser. The token has to
    // be stored before show(), since a pane that finds none opens the dialog instead. A failed
    // assertion here leaves this helper but not the test that called it.
    void showSignedIn()
    {
        secrets->store(TKFacebookViewController::kAccessTokenItem, "good", {});
        show();
        ASSERT_TRUE(wait([&] { return pane->albumIDs().size() == 2; }));
    }

    QByteArray expectedChallenge;
    int photoStatus = 200;
    std::string photoReply = R"({"id":"p1","post_id":"1_2"})";
    std::string createdAlbums;
    std::unique_ptr<View> host;
    std::unique_ptr<TKFacebookViewController> pane;
};

// The dialog in the browser, its return with a one-time code (never a token: the return
// reaches the program on a command line others can read), the code traded for the token with
// the sign-in's own verifier, the check, the albums, the upload.
TEST_F(FacebookPaneTest, SignsInThroughTheBrowserListsUploadableAlbumsAndUploadsIntoTheChosenOne)
{
    show();
    ASSERT_TRUE(wait([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].path(), QStringLiteral("/dialog/oauth"));
    EXPECT_EQ(queryValue(opened[0], "redirect_uri"), QStringLiteral("kelvane://callback"));
    EXPECT_EQ(queryValue(opened[0], "client_id"), QStringLiteral("123456789012345"));
    EXPECT_EQ(queryValue(opened[0], "response_type"), QStringLiteral("code"));
    EXPECT_EQ(queryValue(opened[0], "code_challenge_method"), QStringLiteral("S256"));
    {
        // The token handler reads expectedChallenge on a server thread, so it is written under the
        // same mutex.
        std::lock_guard lock(seenMutex);
        expectedChallenge = queryValue(opened[0], "code_challenge").toLatin1();
    }
    // A SHA-256 hash is 32 bytes, or 256 bits. At 6 bits a character that makes 43 base64url
    // characters once the padding is left off.
    EXPECT_EQ(expectedChallenge.size(), 43);
    const QString state = queryValue(opened[0], "state");
    ASSERT_GE(state.size(), 16);
    EXPECT_FALSE(pane->canUpload());

    // Returns that are not the registered address, not this sign-in's, or that carry a token,
    // change nothing.
    for (const QString& forged : {QStringLiteral("kelvane://callbackx?code=one-time&state=") + state,
                                  QStringLiteral("kelvane://callback?code=one-time&state=other"),
                                  QStringLiteral("kelvane://callback?code=one-time")})
        OAuthCallbackDispatcher::dispatch(forged);
    // The three returns differ from a proper one in one respect each: a longer address with the
    // right state, a wrong state, and no state. Each raises its own alert, hence three equal
    // texts.
    EXPECT_EQ(alertTexts(), std::vector<std::string>(3, localized("kStringFacebookLoginFailed")));
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback#access_token=stolen&state=") + state);
    // The alerts were not cleared in between, so this is the three from above plus one. The fourth
    // return had the right address and the right state, which shows that a token in the fragment
    // is refused for itself.
    EXPECT_EQ(alertTexts().size(), 4u);
    EXPECT_TRUE(pane->accessToken().isEmpty());
    EXPECT_TRUE(requests().empty()); // the stolen token was never tried

    // A new sign-in, returned properly.
    panels->alerts.clear();
    pane->signInButtonClick(nullptr);
    ASSERT_TRUE(wait([&] { return opened.size() == 2; }));
    {
        // The challenge is taken again from the second dialog, because the token handler compares
        // it with the verifier of the sign-in now in progress.
        std::lock_guard lock(seenMutex);
        expectedChallenge = queryValue(opened[1], "code_challenge").toLatin1();
    }
    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?code=one-time&state=")
                                      + queryValue(opened[1], "state"));
    ASSERT_TRUE(wait([&] { return pane->albumIDs().size() == 2; })) << (alertTexts().empty() ? "" : alertTexts()[0]);
    EXPECT_EQ(pane->accessToken(), QStringLiteral("good"));
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(pane->isShowingUploadForm());
    EXPECT_EQ(pane->userNameLabel()->stringValue(), "You are logged in as Alice");
    // "Profile" is missing because it can't be uploaded to, and "Odd" because its id is not a
    // number and would become part of the upload path. The album with the numeric JSON id 55 is
    // kept. The entry for a new album comes last.
    EXPECT_EQ(pane->possibleAlbums(),
              (std::vector<std::string>{"Kelvane Photos", "Trips", "Kelvane Album", localized("Create New Album")}));
    EXPECT_EQ(secrets->contents().at(TKFacebookViewController::kAccessTokenItem), QStringLiteral("good"));
    // The token belongs in the secret store checked above and must not turn up in the ordinary
    // user settings as well.
    EXPECT_FALSE(settingsHold(QStringLiteral("good")));

    // Row 1 of the list is "Trips" with id 22, which is why the upload below must go to
    // /22/photos.
    UserDefaults::standardUserDefaults().setIntegerForKey(1, kAlbumsPopoverSelectedCellKey);
    panels->alerts.clear();
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    EXPECT_EQ(requests().back(), "POST /22/photos");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("Image was successfully posted")});
    ASSERT_FALSE(owner.percents.empty());
    // The first report is already at least 1, so the progress never starts out at zero.
    EXPECT_GE(owner.percents.front(), 1u);
    for (std::uint64_t percent : owner.percents)
        EXPECT_LE(percent, 100u);
}

TEST_F(FacebookPaneTest, AStoredTokenTheServiceRejectsIsDroppedAndTheDialogOpens)
{
    secrets->store(TKFacebookViewController::kAccessTokenItem, "revoked", {});
    show();
    // The account check answers 400 for "revoked", and the pane reacts by opening the dialog. The
    // alert text and the number of requests are printed if the wait runs out.
    ASSERT_TRUE(wait([&] { return !opened.empty(); })) << (alertTexts().empty() ? "" : alertTexts()[0]) << requests().size();
    EXPECT_TRUE(pane->accessToken().isEmpty());
    EXPECT_EQ(secrets->contents().count(TKFacebookViewController::kAccessTokenItem), 0u);
    EXPECT_TRUE(alertTexts().empty());
}

// "Create New Album" makes the album, lists the albums again and uploads into the new one;
// an empty or taken name is refused first.
TEST_F(FacebookPaneTest, ANewAlbumIsCreatedThenUploadedInto)
{
    showSignedIn();
    // Three albums take rows 0 to 2, so row 3 is "Create New Album". The index is written straight
    // to the settings, past the pane's own list, so updateAlbumControls() is called to make the
    // controls follow it.
    UserDefaults::standardUserDefaults().setIntegerForKey(3, kAlbumsPopoverSelectedCellKey);
    pane->updateAlbumControls();
    // "Kelvane Album" is taken, so the proposed name is the next free one.
    EXPECT_EQ(pane->customAlbumNameTextField()->string(), localized("kStringFacebookDefaultAlbumName") + " 2");

    const std::pair<const char*, const char*> refused[] = {
        {"", "kStringFacebookEmptyAlbumNameError"},
        {"Trips", "kStringFacebookExistingAlbumNameError"},
        {"Kelvane Photos", "kStringFacebookExistingAlbumNameError"},
    };
    for (const auto& [name, message] : refused) {
        panels->alerts.clear();
        pane->customAlbumNameTextField()->setString(name);
        EXPECT_FALSE(pane->performOperation()) << name;
        EXPECT_EQ(alertTexts(), std::vector<std::string>{localized(message)}) << name;
    }
    // The refusals came before any work began: the owner was never told of a start.
    EXPECT_EQ(owner.starts, 0);

    panels->alerts.clear();
    pane->customAlbumNameTextField()->setString("Summer");
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    // The server gave the new album id 44, and the photo must go there and not to the default
    // album.
    EXPECT_EQ(requests().back(), "POST /44/photos");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("Image was successfully posted")});
}

// A reply that refuses the photo is a failure whatever its status; a cancel shows nothing;
// a stored index beyond the list uploads into the default album.
TEST_F(FacebookPaneTest, UploadOutcomesFollowTheServiceAnswer)
{
    showSignedIn();
    UserDefaults::standardUserDefaults().setIntegerForKey(9, kAlbumsPopoverSelectedCellKey);
    // photoStatus is still 200 here, so the error in the body alone has to make the upload fail.
    photoReply = R"({"error":{"message":"Photo too large"}})";
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    EXPECT_EQ(requests().back(), "POST /me/photos");
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_NE(alertTexts()[0].find("Photo too large"), std::string::npos) << alertTexts()[0];
    EXPECT_NE(alertTexts()[0].find(localized("kStringFacebookImageUploadFailed")), std::string::npos);

    panels->alerts.clear();
    ASSERT_TRUE(pane->performOperation());
    // The cancel comes right after the start. The owner must still be told that the operation
    // finished, or it would go on waiting, so the count is expected to reach 2.
    pane->cancelRequest();
    ASSERT_TRUE(wait([&] { return owner.finishes == 2; }));
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(FacebookPaneTest, LogOutForgetsTheTokenAndShowsTheSignInAgain)
{
    showSignedIn();
    ASSERT_TRUE(pane->isShowingUploadForm());
    pane->logOut();
    // Runs what the log-out left on the main queue, so the checks below see the final state.
    Dispatch::drainMainQueue();
    EXPECT_FALSE(pane->canUpload());
    EXPECT_FALSE(pane->isShowingUploadForm());
    // Without a sign-in the list falls back to the default album's name, and the albums fetched
    // earlier are gone.
    EXPECT_EQ(pane->possibleAlbums(), std::vector<std::string>{"Kelvane Photos"});
    EXPECT_EQ(secrets->contents().count(TKFacebookViewController::kAccessTokenItem), 0u);
}
