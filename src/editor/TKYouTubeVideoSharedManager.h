#pragma once

#include "kit/Preferences.h"
#include "platform/foundation/Dictionary.h"
#include "platform/net/NetResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>

namespace net {
class HttpClient;
class HttpTask;
} // namespace net

// Which tutorial video the video service plays for each tutorial name. The list comes from the
// content server once per run and is kept in the user defaults, so an earlier run's list serves
// when the download fails or the machine is offline.
//
// The list is untrusted: it is read over https, must answer 200 with at most 64 KiB of an XML
// property list whose root is a dictionary, and only tutorial names this application knows are
// taken, each mapped to one identifier of 6 to 32 letters, digits, "_" or "-". Anything else
// keeps the previous list. Main thread only.
class TKYouTubeVideoSharedManager
{
public:
    static constexpr qint64 kMaxListBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 5000;
    static constexpr std::string_view kListPath = "/appdata/kelvane_mac/youtubhelp.plist";

    // The shared instance; the first call starts the download.
    static TKYouTubeVideoSharedManager& sharedManager();

    // A manager reading its list from `listURL` (tests; the shared one uses the content server).
    explicit TKYouTubeVideoSharedManager(QUrl listURL);
    ~TKYouTubeVideoSharedManager();
    TKYouTubeVideoSharedManager(const TKYouTubeVideoSharedManager&) = delete;
    TKYouTubeVideoSharedManager& operator=(const TKYouTubeVideoSharedManager&) = delete;

    // Starts the download unless offline or one is running.
    void loadVideosFromServer();
    bool isLoading() const { return task_ != nullptr; }

    // The current list; on first use the one stored by an earlier run (checked again).
    const Dictionary& youTubeVideoDictionary();
    // Keeps the list and stores it when it differs from the current one.
    void setYouTubeVideoDictionary(const Dictionary& list);
    // The identifier for a tutorial name, or none.
    std::optional<QString> youTubeLinkForKey(const QString& name);

    // The list a server reply holds, or why it is refused.
    static net::Result<Dictionary> videoListFromReply(int status, const QByteArray& body);
    // Only the known names with a well-formed identifier, or why the list is refused.
    static net::Result<Dictionary> checkedVideoList(const Value& list);
    static bool isValidVideoIdentifier(const QString& identifier);
    // The list's address on the content server.
    static QUrl defaultListURL();

private:
    void finishLoading(const net::Result<Dictionary>& list);

    QUrl listURL_;
    std::optional<Dictionary> list_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<net::HttpClient> client_;
    std::shared_ptr<net::HttpTask> task_;
};
