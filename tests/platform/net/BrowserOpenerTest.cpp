#include "platform/net/BrowserOpener.h"

#include <gtest/gtest.h>

using namespace net;

TEST(BrowserOpener, OpensOnlySecurePagesAndReportsAMissingBrowser)
{
    std::vector<QUrl> opened;
    bool browserStarts = true;
    BrowserOpener::setLauncherForTesting([&](const QUrl& url) {
        opened.push_back(url);
        return browserStarts;
    });
    EXPECT_FALSE(BrowserOpener::open(QUrl("https://www.example.com/oauth/authorize?oauth_token=a%26b")));
    for (const char* refused : {"http://www.example.com/", "file:///etc/passwd", "javascript:alert(1)", "https://"})
        EXPECT_EQ(BrowserOpener::open(QUrl(QString::fromLatin1(refused)))->kind, ErrorKind::InsecureURL) << refused;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].query(QUrl::FullyEncoded), QStringLiteral("oauth_token=a%26b"));

    browserStarts = false;
    const auto failed = BrowserOpener::open(QUrl("https://www.example.com/"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, QStringLiteral("No web browser could be started to sign in."));
    BrowserOpener::setLauncherForTesting(nullptr);
}
