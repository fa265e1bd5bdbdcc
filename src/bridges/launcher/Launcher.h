#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

// What the launcher does to the outside world; replaced in tests.
struct LauncherServices
{
    // The application's executable, or an empty string when it is not installed.
    std::function<QString()> findApplication;
    // Starts a new instance; the process id, or 0 when the launch was refused.
    std::function<pid_t(const QString& path, const QStringList& arguments)> launch;
    // Shows the error window and returns once it is dismissed.
    std::function<void(const QString& title, const QString& message)> showAlert;
};

// The arguments for the application: the first of the launcher's own arguments (the image) as
// an absolute path, then the owner and mode flags.
QStringList launcherApplicationArguments(const QStringList& launcherArguments);
// `path` as an absolute path from the current folder; an empty or absolute path unchanged.
QString absoluteImagePath(const QString& path);

// Starts the application in plug-in mode on the image named first in `launcherArguments` (the
// process arguments without the program name) and returns without waiting; always 0.
int runLauncher(const QStringList& launcherArguments, const LauncherServices& services);

// The real services: the workspace, searching next to `launcherFolder` as well.
LauncherServices systemLauncherServices(const QString& launcherFolder);
