/*
 * Hands a web page to the desktop's opener program and tells two kinds of failure apart. One found
 * while starting is returned to the caller; one found later reaches a process-wide reporter. That
 * reporter and a replacement launcher for tests live in function-local statics that share one
 * mutex, held while they are copied or replaced but not while they run.
 */
#include "platform/net/BrowserOpener.h"

#include "platform/foundation/DesktopHandOff.h"
#include "platform/net/HttpClient.h"

#include <QStandardPaths>
#include <mutex>

namespace net {

namespace {

std::mutex& launcherMutex()
{
    static std::mutex m;
    return m;
}

std::function<bool(const QUrl&)>& testLauncher()
{
    static std::function<bool(const QUrl&)> launcher;
    return launcher;
}

std::function<void(const QUrl&, const QString&)>& failureReporter()
{
    static std::function<void(const QUrl&, const QString&)> reporter;
    return reporter;
}

} // namespace

QString BrowserOpener::pageAddress(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

std::optional<Error> BrowserOpener::open(const QUrl& url)
{
    // https; plain http only to this machine's loopback (local test services).
    if (!url.isValid() || url.host().isEmpty() || !HttpClient::isAllowedURL(url))
        return Error{ErrorKind::InsecureURL, QStringLiteral("Only secure (https) pages are opened in the browser.")};
    // The copy lets the launcher run after the lock is released. Run under it, a launcher that
    // called setLauncherForTesting() would lock the same non-recursive mutex twice.
    std::function<bool(const QUrl&)> launcher;
    {
        std::lock_guard lock(launcherMutex());
        launcher = testLauncher();
    }
    bool started = false;
    if (launcher) {
        started = launcher(url);
    } else {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        started = !opener.isEmpty();
        // The browser's own failure comes later: it is told to whoever listens.
        if (started)
            DesktopHandOff::start(opener, {url.toString(QUrl::FullyEncoded)},
                                  [url](const std::optional<QString>& failure) {
                                      if (!failure)
                                          return;
                                      // Looked up when the failure arrives, not when the page was
                                      // opened, so a reporter set in between still gets it.
                                      std::function<void(const QUrl&, const QString&)> reporter;
                                      {
                                          std::lock_guard lock(launcherMutex());
                                          reporter = failureReporter();
                                      }
                                      // The helper quotes the whole address; a sign-in page's query is
                                      // one long unbreakable word that an alert cannot show whole.
                                      QString reason = *failure;
                                      // Matches only if the helper quotes the address in the same
                                      // fully encoded form it was given; other text passes
                                      // unchanged.
                                      reason.replace(url.toString(QUrl::FullyEncoded), pageAddress(url));
                                      if (reporter)
                                          reporter(url, reason);
                                  });
    }
    if (!started)
        return Error{ErrorKind::Network, QStringLiteral("No web browser could be started to sign in.")};
    // Means the start was made, not that the page is showing: a later failure goes to the reporter
    // alone.
    return std::nullopt;
}

void BrowserOpener::setFailureReporter(std::function<void(const QUrl&, const QString&)> reporter)
{
    std::lock_guard lock(launcherMutex());
    failureReporter() = std::move(reporter);
}

void BrowserOpener::setLauncherForTesting(std::function<bool(const QUrl&)> launcher)
{
    std::lock_guard lock(launcherMutex());
    testLauncher() = std::move(launcher);
}

} // namespace net
