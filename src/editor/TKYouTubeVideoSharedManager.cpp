/*
 * Maps tutorial names to video identifiers and keeps that map up to date from a server. A download
 * runs from loadVideosFromServer() through videoListFromReply() and checkedVideoList() to
 * finishLoading(), which stores an accepted list in memory and in the preferences. Lookups read
 * list_, which is filled from the preferences if no download has set it yet. task_ is set while a
 * request runs and blocks a second one.
 */
#include "editor/TKYouTubeVideoSharedManager.h"

#include "editor/KelvaneLinks.h"
#include "editor/TKTutorialVideoNames.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HttpClient.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace {

net::Error badReply(const QString& message)
{
    return net::Error{net::ErrorKind::BadReply, message};
}

bool isKnownTutorial(const std::string& name)
{
    return std::find(kTutorialVideoNames.begin(), kTutorialVideoNames.end(), name) != kTutorialVideoNames.end();
}

} // namespace

TKYouTubeVideoSharedManager& TKYouTubeVideoSharedManager::sharedManager()
{
    // Never destroyed: the download may still be running when the application ends.
    static auto* manager = [] {
        // The static initializer runs once, so later calls return the same manager and start no
        // further download.
        auto* made = new TKYouTubeVideoSharedManager(defaultListURL());
        made->loadVideosFromServer();
        return made;
    }();
    return *manager;
}

TKYouTubeVideoSharedManager::TKYouTubeVideoSharedManager(QUrl listURL)
    : listURL_(std::move(listURL)), context_(std::make_unique<QObject>())
{
}

// The completion handler holds a plain `this`. Left to the reverse order of the members, task_ and
// client_ would go before the context; the explicit reset makes the context go first.
TKYouTubeVideoSharedManager::~TKYouTubeVideoSharedManager()
{
    // Destroying the context cancels a running request without calling back.
    context_.reset();
}

QUrl TKYouTubeVideoSharedManager::defaultListURL()
{
    QUrl url = KelvaneLinks::current().contentServer;
    if (!url.isValid() || url.isEmpty())
        return {};
    // Only the path is replaced, so scheme and host stay those of the configured server. A
    // string_view need not end in a zero byte, hence the explicit size.
    url.setPath(QString::fromUtf8(kListPath.data(), qsizetype(kListPath.size())));
    return url;
}

// playerURL() of the window controller puts an identifier that passes here into a web address, so
// a change to the pattern affects that address too.
bool TKYouTubeVideoSharedManager::isValidVideoIdentifier(const QString& identifier)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{6,32}$"));
    return pattern.match(identifier).hasMatch();
}

net::Result<Dictionary> TKYouTubeVideoSharedManager::checkedVideoList(const Value& list)
{
    const Dictionary* entries = list.dictionaryPointer();
    if (!entries)
        return badReply(QStringLiteral("The video list is not a dictionary."));
    Dictionary checked;
    // An unknown name is skipped before its value is looked at, but a bad value under a known name
    // refuses the whole list. One good known entry and one unknown entry give a list of one.
    for (const auto& [name, value] : *entries) {
        // Lists written for later versions may name tutorials this one does not have.
        if (!isKnownTutorial(name))
            continue;
        const std::optional<QString> identifier = value.string();
        if (!identifier || !isValidVideoIdentifier(*identifier))
            return badReply(QStringLiteral("The video list gives no valid video for \"%1\".").arg(QString::fromStdString(name)));
        checked.set(name, *identifier);
    }
    // An empty result counts as a failure, so that it cannot replace a useful list.
    if (checked.isEmpty())
        return badReply(QStringLiteral("The video list names no known tutorial."));
    return checked;
}

net::Result<Dictionary> TKYouTubeVideoSharedManager::videoListFromReply(int status, const QByteArray& body)
{
    if (status != 200)
        return badReply(QStringLiteral("The content server answered %1.").arg(status));
    // The request sets the same limit, but this function is public and can be given a body from
    // elsewhere. 65536 bytes still pass, 65537 do not.
    if (body.size() > kMaxListBytes)
        return badReply(QStringLiteral("The video list is larger than %1 bytes.").arg(kMaxListBytes));
    // Binary property lists begin with these letters; testing for them first gives a clearer
    // message than a failed parse.
    if (body.startsWith("bplist"))
        return badReply(QStringLiteral("The video list is a binary property list; only XML is read."));
    QString error;
    const std::optional<Value> list = PropertyList::read(body, &error);
    if (!list)
        return badReply(QStringLiteral("The video list is not a property list: %1").arg(error));
    return checkedVideoList(*list);
}

void TKYouTubeVideoSharedManager::loadVideosFromServer()
{
    // Returning here leaves the current list alone and schedules no later attempt.
    if (isLoading() || !ServiceUtils::connectedToNetwork())
        return;
    if (!net::HttpClient::isAllowedURL(listURL_)) {
        qWarning() << "Tutorial videos: the content server's address is not https:" << listURL_.toDisplayString();
        return;
    }
    if (!client_)
        client_ = std::make_unique<net::HttpClient>();
    net::HttpRequest request = net::HttpRequest::get(listURL_);
    request.timeout = std::chrono::milliseconds(kTimeoutMs);
    request.maxReplyBytes = kMaxListBytes;
    request.setHeader("Cache-Control", "no-cache");
    net::HttpClient::Callbacks callbacks;
    // A transport error and a refused reply both end in finishLoading(), so task_ is cleared
    // either way.
    callbacks.completion = [this](net::Result<net::HttpResponse> reply) {
        if (!reply) {
            finishLoading(reply.error());
            return;
        }
        finishLoading(videoListFromReply(reply->status, reply->body));
    };
    task_ = client_->send(std::move(request), context_.get(), std::move(callbacks));
}

void TKYouTubeVideoSharedManager::finishLoading(const net::Result<Dictionary>& list)
{
    // Cleared before the result is looked at: otherwise isLoading() would stay true after a
    // failure and block further downloads.
    task_.reset();
    if (!list) {
        qWarning() << "Tutorial videos: the list was not updated:" << list.error().message;
        return;
    }
    setYouTubeVideoDictionary(*list);
}

const Dictionary& TKYouTubeVideoSharedManager::youTubeVideoDictionary()
{
    // A refused stored list becomes an empty dictionary, not an unset one, so the preferences are
    // read at most once. If a download has already set list_, they are not read here at all.
    if (!list_) {
        const Value stored = Preferences::loadedVideoLinks();
        // The stored list passes the same checks: the settings file can be edited by hand.
        const net::Result<Dictionary> checked = checkedVideoList(stored);
        list_ = checked ? *checked : Dictionary();
    }
    return *list_;
}

void TKYouTubeVideoSharedManager::setYouTubeVideoDictionary(const Dictionary& list)
{
    // While list_ is still unset there is nothing to compare with, so the list is written even if
    // the preferences hold the same one. The list is not checked here; finishLoading() passes one
    // that has been through checkedVideoList().
    if (list_ && *list_ == list)
        return;
    list_ = list;
    Preferences::setLoadedVideoLinks(Value(list));
}

std::optional<QString> TKYouTubeVideoSharedManager::youTubeLinkForKey(const QString& name)
{
    return youTubeVideoDictionary().string(name.toStdString());
}
