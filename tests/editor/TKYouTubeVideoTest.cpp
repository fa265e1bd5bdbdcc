/*
 * Tests how tutorial video identifiers are downloaded, validated, stored and opened as a player
 * page. The fixture swaps process-wide services, such as user defaults, reachability, alerts and
 * the browser launcher, for local ones and puts them back afterwards. A manager then works against
 * a loopback server or a list placed in user defaults before the manager is constructed. Loading
 * is asynchronous, so tests that expect a download wait until it ends before they read the
 * dictionary or the stored list.
 */
#include "editor/KelvaneLinks.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/TKTutorialVideoNames.h"
#include "editor/TKYouTubeVideoSharedManager.h"
#include "editor/TKYouTubeWindowController.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/BrowserOpener.h"

#include "platform/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const std::string kPath(TKYouTubeVideoSharedManager::kListPath);
const std::string kRemoveObject(TKRemoveUnwantedObjectTutorialHelpVideo);
const std::string kCrop(TKCropHelpVideo);

std::string xmlList(const Dictionary& list)
{
    return PropertyList::write(Value(list)).toStdString();
}

// A loopback content server answering the list's path with one status and body.
class FakeContentServer
{
public:
    // The handler owns copies of status and body but reaches the counter through this, so the
    // object must stay in place while the server runs.
    FakeContentServer(int status, std::string body)
    {
        mock_.server().Get(kPath, [this, status, body](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.status = status;
            response.set_content(body, "application/xml");
        });
    }
    QUrl url() const { return mock_.url(QString::fromStdString(kPath)); }
    // Atomic because the handler increments it on a server thread while the test reads it.
    std::atomic<int> requests{0};

private:
    // Declared last so that it is destroyed first: the counter outlives the server whose handler
    // increments it.
    nettest::MockServer mock_;
};

struct HelpVideoTest : ::testing::Test
{
    HelpVideoTest()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        UserDefaults::useTemporaryStoreForTesting();
        // Reads the field at each call, so a test goes offline or online by assigning it, even
        // after a manager exists.
        ServiceUtils::setReachabilityTestForTesting([this] { return online; });
        auto service = std::make_unique<ImmediatePanelService>();
        // Ownership moves to PanelService on the next line; this raw pointer serves to read the
        // alerts and is valid until the destructor puts the previous service back.
        panels = service.get();
        previousPanels = PanelService::setShared(std::move(service));
        // Records the address and reports success, so no browser starts.
        net::BrowserOpener::setLauncherForTesting([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // Only the player address is replaced; the other links keep their build values.
        KelvaneLinks links = KelvaneLinks::fromBuild();
        links.videoPlayer = QUrl(QStringLiteral("https://player.example"));
        KelvaneLinks::setCurrentForTesting(links);
    }
    ~HelpVideoTest() override
    {
        // Runs work still queued while the substitutes are in place; later it would meet the
        // restored services.
        Dispatch::drainMainQueue();
        // The launcher and the reachability test capture this, so both must be cleared before the
        // fixture is gone.
        net::BrowserOpener::setLauncherForTesting({});
        KelvaneLinks::setCurrentForTesting(KelvaneLinks::fromBuild());
        PanelService::setShared(std::move(previousPanels));
        ServiceUtils::setReachabilityTestForTesting({});
        Bundle::setMainBundleForTesting(QString());
    }

    // ASSERT_TRUE needs a function returning void, and on a timeout it leaves only this helper:
    // the calling test goes on with its own checks.
    static void waitUntilLoaded(TKYouTubeVideoSharedManager& manager)
    {
        ASSERT_TRUE(nettest::waitUntil([&] { return !manager.isLoading(); }, 30'000));
    }
    // Reads user defaults directly, to tell what was persisted from what a manager holds in
    // memory.
    static Value storedList() { return UserDefaults::standardUserDefaults().objectForKey(TKYouTubeVideoLoadedVideosLinks); }

    bool online = true;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    std::vector<QUrl> opened;
};

TEST_F(HelpVideoTest, AValidListIsKeptWithOnlyTheKnownTutorials)
{
    FakeContentServer server(200, xmlList({{kRemoveObject, "dQw4w9WgXcQ"}, {kCrop, "crop_Video-1"},
                                           {"SomeLaterTutorial.mov", "whatever"}}));
    TKYouTubeVideoSharedManager manager(server.url());
    manager.loadVideosFromServer();
    // A second request while the first runs starts nothing.
    manager.loadVideosFromServer();
    waitUntilLoaded(manager);
    EXPECT_EQ(server.requests, 1);
    // The unknown tutorial is dropped from both the dictionary and the stored copy without causing
    // the rest of the list to be refused.
    const Dictionary expected{{kRemoveObject, "dQw4w9WgXcQ"}, {kCrop, "crop_Video-1"}};
    EXPECT_EQ(manager.youTubeVideoDictionary(), expected);
    EXPECT_EQ(storedList(), Value(expected));
    EXPECT_EQ(manager.youTubeLinkForKey(QString::fromStdString(kCrop)), QStringLiteral("crop_Video-1"));
    EXPECT_EQ(manager.youTubeLinkForKey(QStringLiteral("SomeLaterTutorial.mov")), std::nullopt);
}

TEST_F(HelpVideoTest, ABadReplyKeepsThePreviousList)
{
    const Dictionary previous{{kRemoveObject, "previous_id"}};
    UserDefaults::standardUserDefaults().setObjectForKey(Value(previous), TKYouTubeVideoLoadedVideosLinks);
    const std::string valid = xmlList({{kRemoveObject, "fresh_id_01"}});
    // Starts with the signature of a binary property list, followed by 40 filler bytes.
    QByteArray binary("bplist00");
    binary.append(QByteArray(40, '\x01'));
    // Wherever a reply carries a usable identifier, it differs from previous_id, so a list
    // accepted by mistake would show. The oversized and the 404 case use an otherwise valid list,
    // which leaves size or status as the sole ground for refusal; the padding alone equals the
    // limit, so the list's own length takes the body over it.
    const struct
    {
        const char* what;
        int status;
        std::string body;
    } cases[] = {
        {"not a property list", 200, R"({"RemoveUnwantedObjectTutorial.mov": "fresh_id_01"})"},
        {"a binary property list", 200, binary.toStdString()},
        {"an array value", 200, xmlList({{kRemoveObject, Value::Array{"fresh_id_01", "fresh_id_02"}}})},
        {"a root that is no dictionary", 200, PropertyList::write(Value(Value::Array{"fresh_id_01"})).toStdString()},
        {"an identifier that leaves the path", 200, xmlList({{kRemoveObject, "../../watch"}})},
        {"an identifier too short", 200, xmlList({{kRemoveObject, "abc"}})},
        {"markup in the identifier", 200, xmlList({{kRemoveObject, "<b>hello</b>"}})},
        {"no known tutorial", 200, xmlList({{"Other.mov", "fresh_id_01"}})},
        {"an oversized body", 200, valid + std::string(TKYouTubeVideoSharedManager::kMaxListBytes, ' ')},
        {"not found", 404, valid},
    };
    // Server and manager are new for each case, but the stored list carries over. A case that
    // overwrote it would make the later ones fail too.
    for (const auto& c : cases) {
        FakeContentServer server(c.status, c.body);
        TKYouTubeVideoSharedManager manager(server.url());
        manager.loadVideosFromServer();
        waitUntilLoaded(manager);
        // Proves that the reply was fetched, so the list did not stay the same merely because no
        // download took place.
        EXPECT_EQ(server.requests, 1) << c.what;
        EXPECT_EQ(manager.youTubeVideoDictionary(), previous) << c.what;
        EXPECT_EQ(storedList(), Value(previous)) << c.what;
    }
}

TEST_F(HelpVideoTest, OfflineTheStoredListServesAndNothingIsFetched)
{
    UserDefaults::standardUserDefaults().setObjectForKey(
        Value(Dictionary{{kRemoveObject, "stored_id_1"}, {kCrop, "../bad"}}), TKYouTubeVideoLoadedVideosLinks);
    FakeContentServer server(200, xmlList({{kRemoveObject, "fresh_id_01"}}));
    online = false;
    TKYouTubeVideoSharedManager manager(server.url());
    manager.loadVideosFromServer();
    // No wait is needed: offline, the call returns without having started a load.
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(server.requests, 0);
    // A stored list is checked as a downloaded one is: a bad entry refuses it.
    EXPECT_TRUE(manager.youTubeVideoDictionary().isEmpty());

    UserDefaults::standardUserDefaults().setObjectForKey(Value(Dictionary{{kRemoveObject, "stored_id_1"}}),
                                                         TKYouTubeVideoLoadedVideosLinks);
    // Still offline and without a load call, so the identifier can only come from the corrected
    // stored list.
    TKYouTubeVideoSharedManager again(server.url());
    EXPECT_EQ(again.youTubeLinkForKey(QString::fromStdString(kRemoveObject)), QStringLiteral("stored_id_1"));
}

TEST_F(HelpVideoTest, PlayerPageIsBuiltOnlyForWellFormedIdentifiers)
{
    EXPECT_EQ(TKYouTubeWindowController::playerURL(QStringLiteral("dQw4w9WgXcQ")),
              QUrl(QStringLiteral(
                  "https://player.example/v/dQw4w9WgXcQ?version=3&feature=player_embedded&autoplay=1&showinfo=0")));
    // Covers an empty and a short identifier, characters that would add path segments or a query,
    // and one of 34 characters. Those accepted in these tests have 11 or 12.
    for (const char* bad : {"", "abc", "a/b/c/d/e", "x?y=zzzzzz", "0123456789012345678901234567890123"})
        EXPECT_TRUE(TKYouTubeWindowController::playerURL(QString::fromUtf8(bad)).isEmpty()) << bad;
    // The identifier is the one accepted above, so the change from https to http is what leaves
    // the address empty.
    KelvaneLinks links = KelvaneLinks::current();
    links.videoPlayer = QUrl(QStringLiteral("http://player.example"));
    KelvaneLinks::setCurrentForTesting(links);
    EXPECT_TRUE(TKYouTubeWindowController::playerURL(QStringLiteral("dQw4w9WgXcQ")).isEmpty());
}

TEST_F(HelpVideoTest, TutorialCommandsOpenThePlayerOnlyWhenOnline)
{
    UserDefaults::standardUserDefaults().setObjectForKey(Value(Dictionary{{kRemoveObject, "stored_id_1"}}),
                                                         TKYouTubeVideoLoadedVideosLinks);
    // Names under .invalid never resolve, so identifiers must come from the stored list. The
    // manager is declared before the commands that hold its pointer and so outlives them.
    TKYouTubeVideoSharedManager manager(QUrl(QStringLiteral("https://content.invalid/list.plist")));
    PictavoWindowCommands commands;
    commands.setVideoManager(&manager);

    online = false;
    commands.removeSingleObjectClick();
    // Offline, the click ends in one alert and creates no window.
    EXPECT_EQ(commands.videoHelpWindowController(), nullptr);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText,
              Bundle::mainBundle().localizedString(QStringLiteral("kStringNoInternetConnectionAlertText")).toStdString());

    online = true;
    commands.removeSingleObjectClick();
    TKYouTubeWindowController* player = commands.videoHelpWindowController();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->window()->isVisible());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/v/stored_id_1"));
    // The same tutorial again only brings the window forward.
    commands.eraseHelpVideosClick();
    EXPECT_EQ(commands.videoHelpWindowController(), player);
    EXPECT_EQ(opened.size(), 1u);
    // A tutorial the list does not know: the window, without a video.
    commands.cropHelpVideoClick();
    // The stored list has no entry for the crop tutorial, so the launcher is not called again.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(player->window()->isVisible());

    player->window()->performClose();
    EXPECT_EQ(commands.videoHelpWindowController(), nullptr);
    // Runs whatever the close has queued before the next click. The old player pointer is not used
    // after the close.
    Dispatch::drainMainQueue();
    commands.removeSingleObjectClick();
    EXPECT_NE(commands.videoHelpWindowController(), nullptr);
    // The same tutorial is opened a second time, so the rule that a repeated click only raises the
    // window ends when that window closes.
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace
