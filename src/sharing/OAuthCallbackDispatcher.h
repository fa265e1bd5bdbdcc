#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

// The address the browser returns to after a web sign-in, "kelvane://callback?…" (or
// "kelvane://callback#…"). The desktop entry for the "kelvane" scheme starts `kelvane URL`;
// that start hands the URL to the running instance, which dispatches it here. At most one
// pane waits for it at a time: the one that made the latest sign-in request. Main thread only.
class OAuthCallbackDispatcher
{
public:
    using Handler = std::function<void(const QString& url)>;

    static constexpr const char* kCallbackURL = "kelvane://callback";
    // Longer URLs are refused before anyone reads them.
    static constexpr int kMaximumLength = 4096;

    // Makes `owner` the one handler, replacing any earlier one.
    static void setHandler(const void* owner, Handler handler);
    // Removes the handler only while `owner` holds it.
    static void removeHandler(const void* owner);
    static bool hasHandler();

    // The callback URL among launch arguments ("kelvane:" scheme, at most kMaximumLength
    // characters), or empty.
    static QString callbackURLInArguments(const QStringList& arguments);
    // Gives `url` to the waiting handler; with none, or with a URL of another scheme, says so
    // on standard error. Answers whether a handler took it.
    static bool dispatch(const QString& url);

    // "name=value&name=value" as a map: a piece without "=" is skipped, a name given twice
    // keeps its last value, escapes are decoded. Nullopt for more than 64 pieces.
    static std::optional<std::map<QString, QString>> extractURLQueryParameters(const QString& query);

    // The oauth_verifier of a callback "kelvane://callback?…" that carries both oauth_token and
    // oauth_verifier and whose oauth_token is `expectedToken`; nullopt for anything else (no
    // "?", nothing after it, a missing value, another token).
    static std::optional<QString> verifierFromCallbackURL(const QString& url, const QString& expectedToken);
};
