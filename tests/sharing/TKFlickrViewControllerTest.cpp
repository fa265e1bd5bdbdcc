/*
 * Drives the Flickr sharing pane against a local server that checks the OAuth signatures of what
 * it receives. Control goes from the request token through the browser return and the access token
 * to a test call, and uploads are possible only after that call succeeds. Tests shape the
 * service's answers through the reply members and read the last upload back under seenMutex. Three
 * further tests cover photo scaling, the percent calculation and the language of the visibility
 * list.
 */
#include "PaneTestSupport.h"

#include "kit/TKAttributedTextField.h"
#include "kit/TKCustomPopoverView.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/TKFlickrViewController.h"

using namespace net;

class FlickrPaneTest : public PaneTestBase
{
protected:
    void SetUp() override
    {
        PaneTestBase::SetUp();
        auto& server = mock.server();
        // The two legs are chained by their data. The first reply hands out the token frt with the
        // secret frts, and the second leg is registered with frts, so the exchange depends on what
        // the first one returned.
        serveTokenLeg("/oauth/request_token", "", "oauth_callback_confirmed=true&oauth_token=frt&oauth_token_secret=frts",
                      [](const httplib::Request&, const Parameters& header) {
                          return parameterValue(header, "oauth_callback") == QStringLiteral("kelvane://callback");
                      });
        serveTokenLeg("/oauth/access_token", "frts",
                      "fullname=Alice%20A&oauth_token=fat&oauth_token_secret=fats&user_nsid=1%40N0&username=alice");
        server.Get("/rest", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The test call must be signed with the access token's secret fats, which comes from
            // the second leg's reply or from the store. A bad signature is answered with status
            // 200 and stat "fail", so the pane has to read the body to notice it.
            const bool valid = nettest::hasValidOAuthSignature(request, at("/rest"), kConsumerSecret, "fats")
                && request.get_param_value("method") == "flickr.test.login";
            response.set_content(valid ? testReply : R"({"stat":"fail","code":98,"message":"Invalid auth token"})",
                                 "application/json");
        });
        server.Post("/upload", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            Parameters fields;
            // The text fields of the multipart form are collected because they are part of what
            // the signature covers. The photo itself is not among them and is checked separately
            // for its type and size.
            for (const char* name : {"is_public", "is_friend", "title", "description", "tags"})
                fields.append({QString::fromLatin1(name), QString::fromStdString(request.get_file_value(name).content)});
            {
                std::lock_guard lock(seenMutex);
                uploaded = fields;
            }
            const auto photo = request.get_file_value("photo");
            if (!nettest::hasValidOAuthSignature(request, at("/upload"), kConsumerSecret, "fats", fields)
                || photo.content_type != "image/jpeg" || photo.content.size() < 100)
                return void(response.status = 401);
            response.status = uploadStatus;
            response.set_content(uploadReply, "text/xml");
        });
    }

    // Making the pane is enough to set its sign-in going; no test here calls anything further to
    // start it.
    std::unique_ptr<TKFlickrViewController> makePane()
    {
        return std::make_unique<TKFlickrViewController>(&owner, &owner);
    }

    // Both the token and its secret must be stored before the pane is made. The wait uses EXPECT
    // because the ASSERT forms return without a value and can't stand in a function that returns
    // one.
    std::unique_ptr<TKFlickrViewController> signedInPane()
    {
        secrets->store(TKFlickrViewController::kAuthTokenItem, "fat", {});
        secrets->store(TKFlickrViewController::kTokenSecretItem, "fats", {});
        auto pane = makePane();
        EXPECT_TRUE(wait([&] { return pane->canUpload(); }));
        return pane;
    }

    // Returns a copy taken under the lock, since the server thread may replace the fields while a
    // test reads them.
    Parameters lastUpload()
    {
        std::lock_guard lock(seenMutex);
        return uploaded;
    }

    std::string testReply = R"({"user":{"id":"1@N0","username":{"_content":"alice"}},"stat":"ok"})";
    int uploadStatus = 200;
    std::string uploadReply = R"(<?xml version="1.0" encoding="utf-8" ?><rsp stat="ok"><photoid>42</photoid></rsp>)";
    Parameters uploaded;
};

// Sign-in in the browser and its return, the test call, then an upload; Upload is offered
// only once the test call has confirmed the sign-in.
TEST_F(FlickrPaneTest, SignsInConfirmsTheAccountAndUploadsWithTheChosenVisibility)
{
    auto pane = makePane();
    // The pane waits for the callback only after the request token has arrived, so from here on
    // the dialog's address can be examined and a return can be dispatched.
    ASSERT_TRUE(wait([&] { return pane->isWaitingForCallback(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(queryValue(opened[0], "oauth_token"), QStringLiteral("frt"));
    EXPECT_EQ(queryValue(opened[0], "perms"), QStringLiteral("write"));
    EXPECT_FALSE(pane->canUpload());

    OAuthCallbackDispatcher::dispatch(QStringLiteral("kelvane://callback?oauth_token=frt&oauth_verifier=fv"));
    ASSERT_TRUE(wait([&] { return pane->canUpload(); })) << (alertTexts().empty() ? "" : alertTexts()[0]);
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(pane->infoString()->stringValue(), "You are logged in as alice");
    EXPECT_EQ(secrets->contents().at(TKFlickrViewController::kTokenSecretItem), QStringLiteral("fats"));
    EXPECT_FALSE(settingsHold(QStringLiteral("fats")));

    // Row 2 is the last of the three choices, "everyone", which must arrive as is_public 1 and
    // is_friend 0.
    UserDefaults::standardUserDefaults().setIntegerForKey(2, kFlickrVisibilityPopoverSelectedCellKey);
    ASSERT_TRUE(pane->performOperation());
    ASSERT_TRUE(wait([&] { return owner.finishes == 1; }));
    // The streamed text is evaluated only if the check fails, so indexing the first alert is not
    // reached when the list is empty.
    EXPECT_TRUE(alertTexts().empty()) << alertTexts()[0];
    const Parameters sent = lastUpload();
    EXPECT_EQ(parameterValue(sent, "is_public"), QStringLiteral("1"));
    EXPECT_EQ(parameterValue(sent, "is_friend"), QStringLiteral("0"));
    EXPECT_EQ(parameterValue(sent, "title"), QString::fromStdString(localized("kStringFlickrImageUploadText")));
    ASSERT_FALSE(owner.percents.empty());
    for (std::uint64_t percent : owner.percents)
        EXPECT_LE(percent, 100u);
}

// A stored token the service refuses leads back to the sign-in, without a word.
TEST_F(FlickrPaneTest, AStoredTokenThatFailsTheTestCallStartsTheSignInAgain)
{
    // Replaces the reply to a correctly signed call, so the stored token is refused even though
    // the pane does everything right.
    testReply = R"({"stat":"fail","code":98,"message":"Invalid auth token"})";
    secrets->store(TKFlickrViewController::kAuthTokenItem, "fat", {});
    secrets->store(TKFlickrViewController::kTokenSecretItem, "fats", {});
    auto pane = makePane();
    ASSERT_TRUE(wait([&] { return !opened.empty(); }));
    EXPECT_FALSE(pane->canUpload());
    EXPECT_EQ(pane->infoString()->stringValue(), localized("kStringSignInInBrowser"));
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_FALSE(pane->performOperation());
}

// The upload is done only when the service answers stat="ok"; a cancel shows nothing.
TEST_F(FlickrPaneTest, UploadOutcomesFollowTheServiceAnswer)
{
    auto pane = signedInPane();
    struct Case
    {
        int status;
        const char* reply;
        const char* shown; // part of the alert, or null for none
    };
    // One case each for a refusal in a well-formed answer, an HTTP error with an empty body, and a
    // body that can't be parsed. The first must show the service's message; the other two show the
    // status, even when it is 200.
    const Case cases[] = {
        {200, R"(<rsp stat="fail"><err code="5" msg="Filetype was not recognised"/></rsp>)", "Filetype was not recognised"},
        {500, "", "500"},
        {200, "not xml at all", "200"},
    };
    int finishes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        uploadStatus = c.status;
        uploadReply = c.reply;
        panels->alerts.clear();
        ASSERT_TRUE(pane->performOperation());
        // The owner's count runs on through the whole test, so each round waits for one more than
        // the last instead of for a fixed number.
        ASSERT_TRUE(wait([&] { return owner.finishes == finishes + 1; }));
        ++finishes;
        ASSERT_EQ(alertTexts().size(), 1u);
        EXPECT_NE(alertTexts()[0].find(c.shown), std::string::npos) << alertTexts()[0];
    }
    panels->alerts.clear();
    ASSERT_TRUE(pane->performOperation());
    pane->cancelRequest();
    ASSERT_TRUE(wait([&] { return owner.finishes == finishes + 1; }));
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(FlickrPaneTest, LargePhotosAreScaledToTheLongestSideAllowed)
{
    struct Case
    {
        int width, height;
        Size expected;
    };
    // 4000 x 3000 is scaled by 2048/4000 = 0.512, giving 2048 x 1536. 2048 x 2048 is exactly at
    // the limit and stays. 1000 x 2049 is one over in height alone, and its width becomes about
    // 999.5, which is why the comparison allows a difference of 1.
    const Case cases[] = {{4000, 3000, {2048, 1536}}, {2048, 2048, {2048, 2048}}, {1000, 2049, {1000.0 * 2048 / 2049, 2048}}};
    for (const Case& c : cases) {
        const auto image = imageOfSize(c.width, c.height);
        const auto uploaded = TKFlickrViewController::imageForUpload(image);
        ASSERT_TRUE(uploaded);
        EXPECT_NEAR(uploaded->size().width, c.expected.width, 1.0) << c.width << "x" << c.height;
        EXPECT_NEAR(uploaded->size().height, c.expected.height, 1.0) << c.width << "x" << c.height;
        // A photo within the limit must come back as the same object, not as a scaled copy.
        if (c.width <= 2048 && c.height <= 2048) {
            EXPECT_EQ(uploaded, image);
        }
    }
}

TEST(WebServicePanePercent, IsTheWholePartOfTheShareSentNeverAbove100)
{
    struct Case
    {
        qint64 sent, total;
        bool plusOne;
        std::uint64_t percent;
    };
    // 1023 of 2048 is 49.95 percent and gives 49. With plusOne, 1 of 2048 goes from 0 to 1, while
    // a full upload would reach 101 and is held at 100, as is the 244 from 5000 of 2048. A total
    // of 0 gives 0 even with plusOne, and must not lead to a division.
    const Case cases[] = {{1023, 2048, false, 49}, {1, 2048, false, 0}, {1, 2048, true, 1},
                          {2048, 2048, true, 100}, {5000, 2048, false, 100}, {10, 0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TKWebServicePane::uploadPercent(c.sent, c.total, c.plusOne), c.percent) << c.sent << "/" << c.total;
}

// The visibility list speaks the user's language, as its button does.
TEST_F(FlickrPaneTest, VisibilityListIsLocalized)
{
    // The language is switched before the pane is made, so that its controls and list are built in
    // German.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("de")});
    auto pane = makePane();
    pane->visibilityComboBoxClick(nullptr);
    TKCustomPopoverView* list = nullptr;
    // The open list is placed beside its button, so it is looked for among the subviews of the
    // button's superview.
    for (View* view : pane->visibilityComboBox()->superview()->subviews())
        if (auto* popover = dynamic_cast<TKCustomPopoverView*>(view))
            list = popover;
    ASSERT_TRUE(list && list->dataSource());
    // The rows are copied before the second click, after which the list need not exist any more.
    const std::vector<std::string> rows = list->dataSource()->tkPopoverViewTableViewCellsArray();
    pane->visibilityComboBoxClick(nullptr);
    // The main bundle is shared by the whole process, so English is put back before the comparison
    // and later tests don't run in German.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("en")});
    EXPECT_EQ(rows, (std::vector<std::string>{"Nur ich", "Ich und Freunde", "Alle"}));
}
