#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <map>

class QObject;

// Finds applications by their reverse-domain identifier, starts them and reports when a
// started process ends.
//
// An identifier names an executable by its last component, lower-cased
// ("org.kelvane.Kelvane" -> "kelvane"). The executable is looked for first in the folder named
// by the environment variable KELVANE_APPLICATION_DIR, then in the caller's search folders
// (normally the folder of the calling program or plug-in); only regular executable files count.
class Workspace
{
public:
    static constexpr const char* kApplicationDirVariable = "KELVANE_APPLICATION_DIR";

    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The executable's path, or an empty string when there is none.
    static QString applicationPathForIdentifier(const QString& identifier,
                                                const QStringList& searchFolders = {});

    // Starts `path` as a new process with `arguments` (never through a shell); the new
    // process survives the caller. Answers its process id, or 0 with `error` set.
    static pid_t launchApplication(const QString& path, const QStringList& arguments,
                                   QString* error = nullptr);

    // The termination notice: called once per watched process, from the event loop of the thread
    // that called watchProcess, after that process has ended.
    void setTerminationHandler(std::function<void(pid_t)> handler) { terminationHandler_ = std::move(handler); }

    // Starts watching `pid` (a process this process started); false when it cannot be watched.
    // Where the system gives no process descriptors, the process is looked at ten times a second.
    bool watchProcess(pid_t pid);

    // Watches without process descriptors, as on a system that has none (tests).
    static void setProcessDescriptorsUsable(bool usable);

private:
    void processEnded(pid_t pid);

    struct Watch
    {
        int fd = -1;
        // The descriptor's notifier, or the timer that looks at the process.
        QObject* watcher = nullptr;
    };

    std::function<void(pid_t)> terminationHandler_;
    std::map<pid_t, Watch> watched_;
};
