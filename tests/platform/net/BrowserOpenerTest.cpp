#include "platform/net/BrowserOpener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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

TEST(BrowserOpener, ABrowserThatFailsOnceStartedIsReportedWithTheReason)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    std::vector<std::pair<QUrl, QString>> reported;
    BrowserOpener::setFailureReporter(
        [&](const QUrl& url, const QString& reason) { reported.emplace_back(url, reason); });
    const QUrl page("https://www.example.com/sign-in?client_id=123456789012345&state=0123456789abcdef&"
                    "scope=photo_upload%2Cuser_photos%2Cread_stream");
    EXPECT_FALSE(BrowserOpener::open(page)) << "xdg-open itself started";
    qputenv("PATH", path);
    QElapsedTimer timer;
    timer.start();
    while (reported.empty() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    BrowserOpener::setFailureReporter({});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, page);
    EXPECT_TRUE(reported[0].second.contains("no method available")) << reported[0].second.toStdString();
    // The page is named without its query, which no alert can wrap.
    EXPECT_TRUE(reported[0].second.contains("'https://www.example.com/sign-in'")) << reported[0].second.toStdString();
    EXPECT_FALSE(reported[0].second.contains("state=")) << reported[0].second.toStdString();
}
