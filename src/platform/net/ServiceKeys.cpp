/*
 * Builds one set of service keys and addresses from build macros and lets a private file of the
 * user replace single entries. The first call of current() takes the build's values, lays the file
 * over them and keeps the result behind a mutex for the rest of the run. The file's type, owner,
 * mode, size and entries are all checked on a copy, so a refused file leaves the build's values
 * whole. A table of member pointers links entry names to fields, and unavailableReason() judges a
 * service by whichever values ended up in the object.
 */
#include "platform/net/ServiceKeys.h"

#include "platform/net/HttpClient.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KELVANE_SERVICE_KEYS_DEFINED
#error "The build settings of the web services are missing (src/platform/net/CMakeLists.txt)."
#endif

namespace net {

namespace {

// Exactly one of the two member pointers is set in each row. applyFile() looks at `text` first to
// decide whether the value is checked as a token or as a URL.
struct Entry
{
    const char* name;
    QString ServiceKeys::*text = nullptr;
    QUrl ServiceKeys::*url = nullptr;
};

// QSettings reads the part before the slash as the group, so "twitter/consumer_key" is
// consumer_key under [twitter]. A new field also needs a row here, or the file cannot set it. The
// blog domain is a text row because it is a bare domain, not a URL.
const Entry kEntries[] = {
    {"twitter/consumer_key", &ServiceKeys::twitterConsumerKey},
    {"twitter/consumer_secret", &ServiceKeys::twitterConsumerSecret},
    {"twitpic/api_key", &ServiceKeys::twitpicApiKey},
    {"facebook/client_id", &ServiceKeys::facebookClientId},
    {"tumblr/consumer_key", &ServiceKeys::tumblrConsumerKey},
    {"tumblr/consumer_secret", &ServiceKeys::tumblrConsumerSecret},
    {"flickr/api_key", &ServiceKeys::flickrApiKey},
    {"flickr/shared_secret", &ServiceKeys::flickrSharedSecret},
    {"smugmug/api_key", &ServiceKeys::smugmugApiKey},
    {"smugmug/api_secret", &ServiceKeys::smugmugApiSecret},
    {"twitter/api_root", nullptr, &ServiceKeys::twitterApiRoot},
    {"twitter/web_root", nullptr, &ServiceKeys::twitterWebRoot},
    {"twitpic/api_root", nullptr, &ServiceKeys::twitpicApiRoot},
    {"facebook/graph_root", nullptr, &ServiceKeys::facebookGraphRoot},
    {"facebook/dialog_root", nullptr, &ServiceKeys::facebookDialogRoot},
    {"facebook/web_root", nullptr, &ServiceKeys::facebookWebRoot},
    {"tumblr/web_root", nullptr, &ServiceKeys::tumblrWebRoot},
    {"tumblr/api_root", nullptr, &ServiceKeys::tumblrApiRoot},
    {"tumblr/blog_domain", &ServiceKeys::tumblrBlogDomain},
    {"flickr/api_root", nullptr, &ServiceKeys::flickrApiRoot},
    {"flickr/rest_root", nullptr, &ServiceKeys::flickrRestRoot},
    {"flickr/upload_root", nullptr, &ServiceKeys::flickrUploadRoot},
};

// Function-local statics are made on first use, so current() also works when called while other
// globals are still being initialised.
std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}

// Empty until current() or setCurrentForTesting() fills it. Hold currentMutex() while using it.
std::optional<ServiceKeys>& currentKeys()
{
    static std::optional<ServiceKeys> keys;
    return keys;
}

} // namespace

// QStringLiteral needs a literal, so each macro must expand to a quoted string. An empty one gives
// an empty key or URL, not a build error.
ServiceKeys ServiceKeys::fromBuild()
{
    ServiceKeys keys;
    keys.twitterConsumerKey = QStringLiteral(KELVANE_TWITTER_CONSUMER_KEY);
    keys.twitterConsumerSecret = QStringLiteral(KELVANE_TWITTER_CONSUMER_SECRET);
    keys.twitpicApiKey = QStringLiteral(KELVANE_TWITPIC_API_KEY);
    keys.facebookClientId = QStringLiteral(KELVANE_FACEBOOK_CLIENT_ID);
    keys.tumblrConsumerKey = QStringLiteral(KELVANE_TUMBLR_CONSUMER_KEY);
    keys.tumblrConsumerSecret = QStringLiteral(KELVANE_TUMBLR_CONSUMER_SECRET);
    keys.flickrApiKey = QStringLiteral(KELVANE_FLICKR_API_KEY);
    keys.flickrSharedSecret = QStringLiteral(KELVANE_FLICKR_SHARED_SECRET);
    keys.smugmugApiKey = QStringLiteral(KELVANE_SMUGMUG_API_KEY);
    keys.smugmugApiSecret = QStringLiteral(KELVANE_SMUGMUG_API_SECRET);
    keys.twitterApiRoot = QUrl(QStringLiteral(KELVANE_TWITTER_API_ROOT));
    keys.twitterWebRoot = QUrl(QStringLiteral(KELVANE_TWITTER_WEB_ROOT));
    keys.twitpicApiRoot = QUrl(QStringLiteral(KELVANE_TWITPIC_API_ROOT));
    keys.facebookGraphRoot = QUrl(QStringLiteral(KELVANE_FACEBOOK_GRAPH_ROOT));
    keys.facebookDialogRoot = QUrl(QStringLiteral(KELVANE_FACEBOOK_DIALOG_ROOT));
    keys.facebookWebRoot = QUrl(QStringLiteral(KELVANE_FACEBOOK_WEB_ROOT));
    keys.tumblrWebRoot = QUrl(QStringLiteral(KELVANE_TUMBLR_WEB_ROOT));
    keys.tumblrApiRoot = QUrl(QStringLiteral(KELVANE_TUMBLR_API_ROOT));
    keys.tumblrBlogDomain = QStringLiteral(KELVANE_TUMBLR_BLOG_DOMAIN);
    keys.flickrApiRoot = QUrl(QStringLiteral(KELVANE_FLICKR_API_ROOT));
    keys.flickrRestRoot = QUrl(QStringLiteral(KELVANE_FLICKR_REST_ROOT));
    keys.flickrUploadRoot = QUrl(QStringLiteral(KELVANE_FLICKR_UPLOAD_ROOT));
    return keys;
}

// Only the keys are judged, not the addresses. Twitter also needs the twitpic key: with both
// consumer values set and twitpicApiKey blank, it is still reported as unavailable.
std::optional<QString> ServiceKeys::unavailableReason(WebService service) const
{
    // Stops at the first blank value. Trimming makes a key of spaces count as missing, and the
    // message names the service, never the key.
    auto missing = [](const QString& name, std::initializer_list<const QString*> values) -> std::optional<QString> {
        for (const QString* value : values)
            if (value->trimmed().isEmpty())
                return QStringLiteral("%1 sharing is not available: no application keys in this copy of Kelvane — see README.")
                    .arg(name);
        return std::nullopt;
    };
    switch (service) {
    case WebService::Twitter:
        return missing(QStringLiteral("Twitter"), {&twitterConsumerKey, &twitterConsumerSecret, &twitpicApiKey});
    case WebService::Facebook: return missing(QStringLiteral("Facebook"), {&facebookClientId});
    case WebService::Tumblr: return missing(QStringLiteral("Tumblr"), {&tumblrConsumerKey, &tumblrConsumerSecret});
    case WebService::Flickr: return missing(QStringLiteral("Flickr"), {&flickrApiKey, &flickrSharedSecret});
    case WebService::SmugMug: return missing(QStringLiteral("SmugMug"), {&smugmugApiKey, &smugmugApiSecret});
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new service has no case.
    return std::nullopt;
}

QString ServiceKeys::userFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kelvane/service-keys.conf");
}

// A returned Error means `keys` is untouched. nullopt means either that there was no file or that
// its entries have been applied.
std::optional<Error> ServiceKeys::applyFile(ServiceKeys& keys, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // lstat describes the link itself, so a symbolic link fails the regular-file test below
    // whatever it points to.
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0)
        return std::nullopt; // no file: the build's values stand
    auto refuse = [&](const QString& why) {
        return Error{ErrorKind::InsecureURL, QStringLiteral("The service keys file “%1” was ignored: %2.").arg(path, why)};
    };
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("it is not a regular file"));
    if (info.st_uid != ::getuid())
        return refuse(QStringLiteral("it belongs to another user"));
    // The two masks together are octal 077. Mode 0640 leaves 040 and is refused, while 0600 leaves
    // 0 and passes.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return refuse(QStringLiteral("other users can read or change it (it must be mode 600)"));
    if (info.st_size > 64 * 1024)
        return refuse(QStringLiteral("it is too large"));

    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return refuse(QStringLiteral("it cannot be read"));
    // Entries are applied to a copy, so a bad entry late in the table cannot leave `keys` half
    // changed.
    ServiceKeys updated = keys;
    for (const Entry& entry : kEntries) {
        const QVariant value = file.value(QLatin1String(entry.name));
        // An entry the file does not name keeps its present value. A text entry that is named but
        // empty is applied, and a blank key then makes its service unavailable.
        if (!value.isValid())
            continue;
        const QString text = value.toString().trimmed();
        if (text.size() > 1024)
            return refuse(QStringLiteral("the entry %1 is too long").arg(QLatin1String(entry.name)));
        // The limit of 128 is needed because isLetterOrNumber() also accepts letters such as "é".
        // A space or a slash inside a key refuses the whole file.
        if (entry.text) {
            // Keys and the blog domain are plain tokens; anything else is a damaged file.
            for (const QChar c : text)
                if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_')
                    return refuse(QStringLiteral("the entry %1 holds characters no key has").arg(QLatin1String(entry.name)));
            updated.*entry.text = text;
        } else {
            // Strict mode makes a malformed address invalid instead of repairing it, so the check
            // below judges what was really written.
            const QUrl url(text, QUrl::StrictMode);
            if (!HttpClient::isAllowedURL(url))
                return refuse(QStringLiteral("the address of %1 is not https").arg(QLatin1String(entry.name)));
            updated.*entry.url = url;
        }
    }
    // The only write to the caller's object, made after every entry has passed.
    keys = updated;
    return std::nullopt;
}

// The reference points at the static copy, so it stays valid after the lock is released. The file
// is read once; later edits to it take effect in the next run.
const ServiceKeys& ServiceKeys::current()
{
    std::lock_guard lock(currentMutex());
    if (!currentKeys()) {
        ServiceKeys keys = fromBuild();
        // A refusal is only logged: `keys` still holds the build's values, which are then kept, so
        // the warning is not repeated.
        if (auto refused = applyFile(keys, userFilePath()))
            qWarning().noquote() << refused->message;
        currentKeys() = keys;
    }
    return *currentKeys();
}

// Called before current(), it keeps the user's file from being read at all. Called later, it
// assigns over the object that earlier references point to, so no other thread may be reading one.
void ServiceKeys::setCurrentForTesting(const ServiceKeys& keys)
{
    std::lock_guard lock(currentMutex());
    currentKeys() = keys;
}

} // namespace net
