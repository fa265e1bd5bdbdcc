/*
 * Checks which services are offered for a given set of keys, and when a key file may override the
 * values a ServiceKeys object holds. unavailableReason() and applyFile() both return an optional
 * in which empty is the good outcome: the service can be used, or the file caused no error. A
 * refused file must leave the keys as they were.
 */
#include "platform/net/ServiceKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace net;

namespace {

// Each call rewrites the same path, so the permissions passed must keep WriteOwner for the next
// call to open it. They are set explicitly at the end, which makes the result independent of the
// process's umask.
QString writeKeys(const QTemporaryDir& dir, const QByteArray& text, QFile::Permissions permissions)
{
    const QString path = dir.filePath(QStringLiteral("service-keys.conf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    file.setPermissions(permissions);
    return path;
}

} // namespace

TEST(ServiceKeys, AServiceWithoutItsKeysIsNotOfferedAndSaysWhy)
{
    ServiceKeys keys;
    for (const WebService service :
         {WebService::Twitter, WebService::Facebook, WebService::Tumblr, WebService::Flickr, WebService::SmugMug})
        EXPECT_TRUE(keys.unavailableReason(service));
    EXPECT_EQ(*keys.unavailableReason(WebService::Tumblr),
              QStringLiteral("Tumblr sharing is not available: no application keys in this copy of Kelvane — see README."));
    keys.tumblrConsumerKey = QStringLiteral("key");
    keys.tumblrConsumerSecret = QStringLiteral("secret");
    EXPECT_FALSE(keys.unavailableReason(WebService::Tumblr));
    keys.twitterConsumerKey = keys.twitterConsumerSecret = QStringLiteral("k");
    EXPECT_TRUE(keys.unavailableReason(WebService::Twitter)); // the photo host's key too

    // The build's addresses are secure ones.
    const ServiceKeys built = ServiceKeys::fromBuild();
    // An address left empty fails here as well, because its scheme is empty.
    for (const QUrl& root : {built.twitterApiRoot, built.twitpicApiRoot, built.facebookGraphRoot, built.tumblrApiRoot,
                             built.tumblrWebRoot, built.flickrApiRoot})
        EXPECT_EQ(root.scheme(), QStringLiteral("https")) << root.toString().toStdString();
}

TEST(ServiceKeys, OnlyAUserOnlyFileReplacesTheBuildValues)
{
    QTemporaryDir dir;
    const QByteArray text = "[tumblr]\nconsumer_key=abcDEF123\nconsumer_secret=s3cr3t\napi_root=https://api.test.example\n";
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

    ServiceKeys keys;
    ASSERT_FALSE(ServiceKeys::applyFile(keys, writeKeys(dir, text, ownerOnly)));
    EXPECT_EQ(keys.tumblrConsumerKey, QStringLiteral("abcDEF123"));
    EXPECT_EQ(keys.tumblrConsumerSecret, QStringLiteral("s3cr3t"));
    EXPECT_EQ(keys.tumblrApiRoot, QUrl(QStringLiteral("https://api.test.example")));

    // The first two rows reuse the text accepted above, so only the added read permission can
    // refuse them. The last two have the right permissions but a plain http address and a key with
    // a space and a quote.
    const std::pair<QByteArray, QFile::Permissions> refused[] = {
        {text, ownerOnly | QFile::ReadOther},
        {text, ownerOnly | QFile::ReadGroup},
        {"[tumblr]\napi_root=http://api.test.example\n", ownerOnly},
        {"[tumblr]\nconsumer_key=a b\"c\n", ownerOnly},
    };
    for (const auto& [contents, permissions] : refused) {
        // Starts out empty, so the checks below show whether any part of a refused file was
        // applied before the error.
        ServiceKeys unchanged;
        const auto error = ServiceKeys::applyFile(unchanged, writeKeys(dir, contents, permissions));
        ASSERT_TRUE(error) << contents.constData();
        EXPECT_TRUE(unchanged.tumblrConsumerKey.isEmpty());
        EXPECT_TRUE(unchanged.tumblrApiRoot.isEmpty());
        EXPECT_FALSE(error->message.contains(QStringLiteral("abcDEF123"))); // a value is never repeated
    }

    ServiceKeys untouched;
    // The file is optional: a missing one is no error.
    EXPECT_FALSE(ServiceKeys::applyFile(untouched, dir.filePath(QStringLiteral("missing.conf"))));
}
