/*
 * Lets a test run a web service pane against a loopback HTTP server, with no real service, keyring
 * or browser involved. The base fixture points the service addresses at the mock server and
 * installs dummy keys, a secret store in memory and a launcher that records the addresses to open.
 * FakePaneOwner takes the sharing window's place: it hands the pane an image and counts the
 * messages it sends back. The server's handlers run on its own threads, so the request list is
 * locked, and TearDown stops the server before anything the handlers use is taken down.
 */
#pragma once

#include "SharingTestSupport.h"
#include "platform/net/BrowserOpener.h"
#include "platform/net/NetTestSupport.h"
#include "platform/net/SecretStore.h"
#include "platform/net/ServiceKeys.h"
#include "sharing/TKFacebookViewControllerDelegate.h"
#include "sharing/TKFlickrViewControllerDelegate.h"
#include "sharing/TKTumblrViewControllerDelegate.h"
#include "sharing/TKTwitterViewControllerDelegate.h"
#include "sharing/TKWebServicePane.h"

#include <QFile>
#include <QSettings>

#include <mutex>

// The sharing window as a pane sees it: records every message a pane sends.
class FakePaneOwner : public TKTwitterViewControllerDelegate,
                      public TKTwitterViewControllerDataSource,
                      public TKFacebookViewControllerDelegate,
                      public TKFacebookViewControllerDataSource,
                      public TKTumblrViewControllerDelegate,
                      public TKTumblrViewControllerDataSource,
                      public TKFlickrViewControllerDelegate,
                      public TKFlickrViewControllerDataSource
{
public:
    // An empty dictionary, not nullopt: the owner has properties to give, but they hold nothing.
    std::optional<Dictionary> sharedImageProperties() override { return Dictionary(); }

    // The four services feed the same counters, so the numbers are meaningful for one pane at a
    // time.
    void tkTwitterViewControllerWantsRelease(SharingServiceProtocol*) override { ++releases; }
    void tkStartUpladingTwitterViewController(SharingServiceProtocol*) override { ++starts; }
    void tkFinishUpladingTwitterViewController(SharingServiceProtocol*) override { ++finishes; }
    void tkUpladingTwitterViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t p) override { percents.push_back(p); }
    void tkTwitterControllerDidChangePassword(SharingServiceProtocol*) override { ++changes; }
    std::shared_ptr<AppImage> imageForTwitPicUpload() override { return image; }

    void tkFacebookViewControllerWantsRelease(SharingServiceProtocol*) override { ++releases; }
    void tkStartUpladingFacebookViewController(SharingServiceProtocol*) override { ++starts; }
    void tkFinishUpladingFacebookViewController(SharingServiceProtocol*) override { ++finishes; }
    void tkUpladingFacebookViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t p) override { percents.push_back(p); }
    void tkFacebookControllerDidChangeAccessToken(SharingServiceProtocol*) override { ++changes; }
    std::shared_ptr<AppImage> imageForFacebookUpload() override { return image; }

    // This group has no message for changed credentials, so a Tumblr pane leaves `changes` as it
    // was.
    void tkTumblrViewControllerWantsRelease(SharingServiceProtocol*) override { ++releases; }
    void tkStartUpladingTumblrViewController(SharingServiceProtocol*) override { ++starts; }
    void tkFinishUpladingTumblrViewController(SharingServiceProtocol*) override { ++finishes; }
    void tkUpladingTumblrViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t p) override { percents.push_back(p); }
    std::shared_ptr<AppImage> imageForTumblrUpload() override { return image; }

    void tkFlickrViewControllerWantsRelease(SharingServiceProtocol*) override { ++releases; }
    void tkStartUpladingFlickrViewController(SharingServiceProtocol*) override { ++starts; }
    void tkFinishUpladingFlickrViewController(SharingServiceProtocol*) override { ++finishes; }
    void tkUpladingFlickrViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t p) override { percents.push_back(p); }
    void tkFlickrControllerDidChangeAuthToken(SharingServiceProtocol*) override { ++changes; }
    std::shared_ptr<AppImage> imageForFlickrUpload() override { return image; }

    // Shared by the four image getters. A test can replace it, or set it to null, before it starts
    // an upload.
    std::shared_ptr<AppImage> image;
    int releases = 0, starts = 0, finishes = 0, changes = 0;
    // Progress values in the order they arrived, so a test can check that they rise.
    std::vector<std::uint64_t> percents;
};

// One service's loopback mock with dummy keys, a memory keyring and a recording browser.
class PaneTestBase : public SharingTestBase
{
protected:
    // Dummy application keys: never a real service's.
    static constexpr const char* kConsumerKey = "test-consumer-key";
    static constexpr const char* kConsumerSecret = "test-consumer-secret";

    void SetUp() override
    {
        SharingTestBase::SetUp();
        // The fixture keeps its own reference, so a test can look into the store the panes use or
        // fill it beforehand.
        secrets = std::make_shared<net::MemorySecretStore>();
        TKWebServicePane::setSecretStoreForTesting(secrets);
        // Answering true reports the address as opened, so the pane goes on as if the user had a
        // browser page in front of them.
        net::BrowserOpener::setLauncherForTesting([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        owner.image = imageOfSize(64, 48);
        // The addresses in the keys come from the mock, so this must be done before a test creates
        // a pane.
        net::ServiceKeys::setCurrentForTesting(testKeys());
    }

    void TearDown() override
    {
        // The handlers use this fixture's members (and a derived fixture's): none may run
        // while they are destroyed.
        mock.stop();
        // Drains the main queue, so it runs while the replacements are still installed; work left
        // over by a pane then cannot reach the real keyring or browser.
        SharingTestBase::TearDown();
        TKWebServicePane::setSecretStoreForTesting(nullptr);
        net::BrowserOpener::setLauncherForTesting(nullptr);
        // The build's keys are made anew here; no copy of the earlier ones was saved.
        net::ServiceKeys::setCurrentForTesting(net::ServiceKeys::fromBuild());
    }

    // Each service root is the mock's root, so services are told apart by request path alone.
    // Twitter, Tumblr and Flickr share the same dummy key and secret, which lets one signature
    // check serve them.
    net::ServiceKeys testKeys() const
    {
        net::ServiceKeys keys;
        keys.twitterConsumerKey = keys.tumblrConsumerKey = QString::fromLatin1(kConsumerKey);
        keys.twitterConsumerSecret = keys.tumblrConsumerSecret = QString::fromLatin1(kConsumerSecret);
        keys.flickrApiKey = QString::fromLatin1(kConsumerKey);
        keys.flickrSharedSecret = QString::fromLatin1(kConsumerSecret);
        keys.twitpicApiKey = QStringLiteral("test-twitpic-key");
        keys.facebookClientId = QStringLiteral("123456789012345");
        const QUrl root = mock.url({});
        keys.twitterApiRoot = keys.twitterWebRoot = keys.twitpicApiRoot = root;
        keys.facebookGraphRoot = keys.facebookDialogRoot = keys.facebookWebRoot = root;
        keys.tumblrWebRoot = keys.tumblrApiRoot = root;
        // The `.test` ending is reserved for testing, so the name cannot belong to a real blog.
        keys.tumblrBlogDomain = QStringLiteral("tumblr.test");
        keys.flickrApiRoot = keys.flickrRestRoot = keys.flickrUploadRoot = root;
        return keys;
    }

    // Requests the mock saw, as "METHOD /path", in order.
    void record(const httplib::Request& request)
    {
        // Called from the server's threads while the test may be reading the list.
        std::lock_guard lock(seenMutex);
        seen.push_back(request.method + " " + request.path);
    }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(seenMutex);
        // Returns a copy made under the lock, so the caller can go through it while further
        // requests arrive.
        return seen;
    }

    QUrl at(const char* path) const { return mock.url(QString::fromLatin1(path)); }

    // A token leg at `path` that answers `reply` when the request is signed with the dummy
    // consumer secret and `tokenSecret` and `accepts` its header and parameters; else 401.
    void serveTokenLeg(const char* path, const char* tokenSecret, std::string reply,
                       std::function<bool(const httplib::Request&, const net::Parameters& header)> accepts = {})
    {
        // The handler outlives this call, so it captures by value. For `path` and `tokenSecret`
        // that copies just the pointers: pass string literals or other text that lasts as long as
        // the server.
        mock.server().Post(path, [=, this](const httplib::Request& request, httplib::Response& response) {
            // Comes before the checks, so refused requests appear in `requests()` too.
            record(request);
            const auto header =
                nettest::oauthHeaderParameters(QByteArray::fromStdString(request.get_header_value("Authorization")));
            // The signature covers the address and is keyed with both secrets, so a request signed
            // for another path or with another token secret gets the 401. An empty `accepts` sets
            // no further condition.
            if (!nettest::hasValidOAuthSignature(request, at(path), kConsumerSecret, QString::fromLatin1(tokenSecret))
                || (accepts && !accepts(request, header)))
                return void(response.status = 401);
            response.set_content(reply, "application/x-www-form-urlencoded");
        });
    }

    static bool wait(const std::function<bool()>& done) { return nettest::waitUntil(done); }

    // The last value of `name` in an address's query.
    static QString queryValue(const QUrl& url, const char* name)
    {
        // The query is taken still encoded, so that `formDecode` does the only decoding; decoded
        // any earlier, an escaped `&` inside a value would split it. A missing name and an
        // undecodable query both give an empty string.
        const auto parameters = net::formDecode(url.query(QUrl::FullyEncoded).toLatin1());
        return parameters ? net::parameterValue(*parameters, QLatin1String(name)).value_or(QString()) : QString();
    }

    // Whether a secret appears anywhere in the settings file.
    static bool settingsHold(const QString& secret)
    {
        // Settings may still be in memory only; they have to be written out before the file is
        // searched. The answer is also false when the file cannot be opened.
        UserDefaults::standardUserDefaults().synchronize();
        QFile file(UserDefaults::standardUserDefaults().filePath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8());
    }

    // Declared first and so destroyed last, after the members its handlers use. That is why
    // TearDown stops it explicitly.
    nettest::MockServer mock;
    FakePaneOwner owner;
    std::shared_ptr<net::MemorySecretStore> secrets;
    std::vector<QUrl> opened;
    // Guards `seen`; go through `record` and `requests` instead of touching the list directly.
    std::mutex seenMutex;
    std::vector<std::string> seen;
};
