#pragma once

#include "platform/net/NetResult.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace net {

// Opens a web page (a sign-in page) in the user's default browser.
class BrowserOpener
{
public:
    // Only https addresses (and plain http to this machine's loopback) are opened; the
    // browser is started with the address as its one argument, never through a shell. A browser
    // that fails once started is told to the failure reporter, with the reason.
    static std::optional<Error> open(const QUrl& url);
    // Where a browser's later failure is told (the application shows it); main thread. The
    // reason names the page by pageAddress().
    static void setFailureReporter(std::function<void(const QUrl& url, const QString& reason)> reporter);
    // A page's address as a user reads it: without its query and fragment.
    static QString pageAddress(const QUrl& url);

    // Tests: record the addresses instead of starting a browser (nullptr restores).
    static void setLauncherForTesting(std::function<bool(const QUrl&)> launcher);
};

} // namespace net
