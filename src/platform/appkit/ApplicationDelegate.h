#pragma once

#include <optional>
#include <string>

class Application;

enum class TerminateReply { TerminateCancel = 0, TerminateNow = 1, TerminateLater = 2 };

// What the application asks and tells its delegate. Questions answer std::nullopt by default,
// so "not implemented" stays observable.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching(Application*) {}
    virtual void applicationDidFinishLaunching(Application*) {}
    virtual std::optional<TerminateReply> applicationShouldTerminate(Application*) { return std::nullopt; }
    virtual std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application*) { return std::nullopt; }
    virtual void applicationWillTerminate(Application*) {}
    virtual std::optional<bool> applicationOpenFile(Application*, const std::string& /*path*/) { return std::nullopt; }
    virtual void applicationDidBecomeActive(Application*) {}
    virtual void applicationDidResignActive(Application*) {}
};
