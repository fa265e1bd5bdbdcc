#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

// What the launcher does to the outside world; replaced in tests.
struct LauncherServices
{
    // The application's executable, or an empty string when it is not installed.
    std::function<QString()> findApplication;
    // Starts a new instance; the process id, or 0 when the launch was refused.
    std::function<pid_t(const QString& path, const QStringList& arguments)> launch;
    // Waits for a started instance to end; its wait status as waitpid gives it, or nothing when
    // it cannot be waited for.
    std::function<std::optional<int>(pid_t pid)> waitForExit;
    // Tells the user what went wrong: the error window where there is a display, and always the
    // standard error; returns once the window is dismissed.
    std::function<void(const QString& title, const QString& message)> showAlert;
};

// The launcher's command line (the process arguments without the program name):
//   [--wait] [--] PHOTO [ignored...]
// With --wait it ends only when the application has, with its status (bridges/PluginRunStatus.h),
// so that a caller re-imports the photo only after Apply.
struct LauncherCommand
{
    bool wait = false;
    // The photo as given; empty when there is none.
    QString photo;
    // What is wrong with the command line; empty when nothing is.
    QString problem;
};
LauncherCommand parseLauncherArguments(const QStringList& launcherArguments);

// The photo the application may edit in place, as an absolute path with links resolved (the
// application writes over the file itself, never through a link); or why it may not: missing,
// not a regular file, not readable, not writable, another user's, or larger than the application
// edits at full size.
QString checkPhoto(const QString& photo, QString* problem);

// The arguments for the application: the photo, then the owner and mode flags.
QStringList launcherApplicationArguments(const QString& photo);

// The launcher's exit status for the application's wait status: the application's own status
// for the ones it gives, a failure for anything else (a signal, an unknown status).
int runStatusFromWaitStatus(int waitStatus, QString* problem);

// Starts the application in plug-in mode on the photo named by `launcherArguments` and answers
// the exit status: without --wait 0 once it is started, with --wait the application's; usage and
// start-up failures have their own statuses.
int runLauncher(const QStringList& launcherArguments, const LauncherServices& services);

// The real services: the workspace, searching next to `launcherFolder` as well.
LauncherServices systemLauncherServices(const QString& launcherFolder);
