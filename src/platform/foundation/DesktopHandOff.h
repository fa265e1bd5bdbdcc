#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Hands work to another program of the desktop (a mail composer, a browser, an application
// that opens a file) and tells whether it failed, with the reason.
//
// The program starts with an argument list, never through a shell, in a session of its own, so
// it outlives this process. Helpers such as xdg-open end with a failure status at once when
// nothing can take the hand-off, but wait while the program they start runs: a program still
// running once the grace period has passed counts as started. What the program writes to its
// standard error goes to an unnamed temporary file, whose last line names a failure.
// Main thread only; the completion runs on the main thread, once.
class DesktopHandOff
{
public:
    // nullopt when the hand-off went through, else the reason it did not.
    using Completion = std::function<void(const std::optional<QString>& failure)>;
    // What starts a program instead (tests): answers the completion itself.
    using Launcher = std::function<void(const QString& program, const QStringList& arguments, Completion)>;

    static constexpr std::chrono::milliseconds kGracePeriod{15000};

    // `program` is a path or a name looked up on the search path.
    static void start(const QString& program, const QStringList& arguments, Completion completion,
                      std::chrono::milliseconds grace = kGracePeriod);

    // The program's absolute path: a name found on the search path, or an absolute path of an
    // executable file; empty when there is none.
    static QString programPath(const QString& program);

    // Why a program ended with `status` (its exit code) after writing `lastErrorLine`; xdg-utils'
    // codes have fixed meanings.
    static QString reasonForExit(const QString& program, int status, const QString& lastErrorLine);

    // Tests: replaces what starts programs; answers the previous launcher (empty: the real one).
    static Launcher setLauncher(Launcher launcher);
};
