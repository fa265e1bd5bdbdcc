#pragma once

#include "platform/net/NetResult.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace net {

enum class WebService { Twitter, Facebook, Tumblr, Flickr, SmugMug };

// The web services' application keys and addresses. They are settings of the build (CMake
// cache entries, empty unless the builder gives them) and can be replaced at run time by a
// user-only file, "Kelvane/service-keys.conf" in the user's configuration folder, written as
//
//   [twitter]
//   consumer_key=…
//
// A file that other users can read, or that belongs to someone else, is ignored (with a
// warning that names the file, never a value). Keys are never logged or shown.
struct ServiceKeys
{
    QString twitterConsumerKey;
    QString twitterConsumerSecret;
    QString twitpicApiKey;
    QString facebookClientId;
    QString tumblrConsumerKey;
    QString tumblrConsumerSecret;
    QString flickrApiKey;
    QString flickrSharedSecret;
    QString smugmugApiKey;
    QString smugmugApiSecret;

    QUrl twitterApiRoot;
    QUrl twitterWebRoot;
    QUrl twitpicApiRoot;
    QUrl facebookGraphRoot;
    QUrl facebookDialogRoot;
    QUrl facebookWebRoot;
    QUrl tumblrWebRoot;
    QUrl tumblrApiRoot;
    QString tumblrBlogDomain;
    QUrl flickrApiRoot;    // the sign-in (OAuth) legs
    QUrl flickrRestRoot;   // API methods ("/rest")
    QUrl flickrUploadRoot; // photo uploads ("/upload")

    // Why the service cannot be offered (its keys are missing), or nullopt when it can.
    std::optional<QString> unavailableReason(WebService service) const;

    // The build's values.
    static ServiceKeys fromBuild();
    // `keys` with the entries of the file at `path` laid over it. A missing file changes
    // nothing; an unsafe or unreadable one, or one with an insecure address, is refused whole.
    static std::optional<Error> applyFile(ServiceKeys& keys, const QString& path);
    static QString userFilePath();

    // The build's values with the user's file laid over them, read once.
    static const ServiceKeys& current();
    static void setCurrentForTesting(const ServiceKeys& keys);
};

} // namespace net
