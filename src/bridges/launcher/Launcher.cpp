/*
 * Turns a command line into one launch of the editing application and an exit status. The
 * arguments are parsed first, then the photo is checked on disk, then the application is looked up
 * and started, and with --wait its wait status is translated into the launcher's own. A problem
 * travels as a QString that is empty while all is well, so each stage runs only if the ones before
 * it left it empty. Everything that touches processes or windows goes through LauncherServices,
 * whose real versions are built at the end.
 */
#include "bridges/launcher/Launcher.h"

#include "bridges/KelvaneIdentity.h"
#include "bridges/PluginRunStatus.h"
#include "bridges/launcher/TKAlert.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "platform/ipc/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kUsage = QStringLiteral("Usage: KelvaneLauncher [--wait] PHOTO");

// The largest photo the application edits at its own size.
constexpr double kMaxMegapixels = 40.0;

// What the photo's file declares: its size in megapixels and whether the application can save its
// format. A file that is no photo that can be read passes (the application says so itself).
struct PhotoFacts
{
    double megapixels = 0;
    bool savable = true;
};

// Starts from facts that pass both checks in checkPhoto, so a file without a readable image is let
// through. Only the first image counts for the size.
PhotoFacts photoFacts(const QString& path)
{
    PhotoFacts facts;
    const auto source = ImageSource::createWithFile(path);
    if (!source || source->count() == 0)
        return facts;
    const std::vector<std::string> savable = ImageDestination::typeIdentifiers();
    facts.savable = std::find(savable.begin(), savable.end(), source->type()) != savable.end();
    // A missing width or height counts as 0, which gives 0 megapixels and stays under the limit.
    // The factors are converted before multiplying, so large dimensions cannot overflow an
    // integer: 8000 by 5000 gives 40.0, which still passes because the limit is compared with a
    // strict greater-than.
    const Dictionary properties = source->propertiesAtIndex(0);
    facts.megapixels = double(properties.integer(kImagePropertyPixelWidth).value_or(0))
        * double(properties.integer(kImagePropertyPixelHeight).value_or(0)) / 1e6;
    return facts;
}

QString applicationTitle()
{
    return QString::fromUtf8(KelvaneIdentity::kApplicationTitle);
}

// Where the desktop's display cannot be reached, Qt would end the process: the alert window is
// shown only on a platform that was reached, and the message goes to the standard error anyway.
void showAlertWhereThereIsADisplay(const QString& title, const QString& message)
{
    std::fprintf(stderr, "KelvaneLauncher: %s\n", qPrintable(message));
    std::fflush(stderr);
    // Qt tries the platforms in a semicolon-separated list in order. With both display variables
    // set the result is "wayland;xcb;minimal"; with neither it is just "minimal", which needs no
    // display.
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    const QByteArray lastResort = "minimal";
    QByteArray platforms = requested;
    if (platforms.isEmpty()) {
        // Only the window systems this session names: no noise about one that is not there.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            platforms += "wayland;";
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            platforms += "xcb;";
    } else {
        platforms += ';';
    }
    // Must come before the QApplication is constructed, since that is when Qt reads the variable.
    qputenv("QT_QPA_PLATFORM", platforms + lastResort);
    // QApplication keeps references to argc and argv, so they are declared before it and outlive
    // it.
    static char name[] = "KelvaneLauncher";
    int argc = 1;
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    // Ending up on the last resort means no display was reached, and a modal window there would
    // wait for a click nobody can give. A caller who asked for that platform first still gets the
    // alert run.
    if (QGuiApplication::platformName() == QLatin1String(lastResort) && !requested.startsWith(lastResort))
        return;
    TKAlert alert;
    alert.setTitle(title);
    alert.setMessage(message);
    alert.run();
}

} // namespace

LauncherCommand parseLauncherArguments(const QStringList& launcherArguments)
{
    LauncherCommand command;
    // Cleared by "--", after which a leading dash is part of a name: "-- -x.jpg" gives the photo
    // "-x.jpg".
    bool options = true;
    for (const QString& argument : launcherArguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument == QLatin1String("--wait")) {
            command.wait = true;
        } else if (options && argument.startsWith(QLatin1Char('-'))) {
            // The host's own options are not the launcher's, and no photo is named like one.
            command.problem = QStringLiteral("Unknown option %1. %2").arg(argument, kUsage);
            return command;
        } else {
            // Only the first photo is edited; the rest of the line is the host's business.
            command.photo = argument;
            // Stopping here also means options count only before the photo: "a.jpg --wait" does
            // not wait.
            break;
        }
    }
    // An empty argument ends the loop as a photo would, and is reported here as if none had been
    // given.
    if (command.photo.isEmpty())
        command.problem = QStringLiteral("No photo to edit was given. %1").arg(kUsage);
    return command;
}

// Either returns a path and leaves `problem` alone, or returns an empty string and sets it;
// `problem` must not be null. The first failing check gives the message, and the image is opened
// only after the file type, owner and permission checks have passed.
QString checkPhoto(const QString& photo, QString* problem)
{
    const QFileInfo given(photo);
    // Empty for a missing file and for a link that leads nowhere. Later checks use this resolved
    // path, while messages show the name as the user typed it.
    const QString path = given.canonicalFilePath();
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *problem = QStringLiteral("%1 does not exist.").arg(photo);
        return {};
    }
    const QByteArray name = QFile::encodeName(path);
    if (!S_ISREG(info.st_mode))
        *problem = QStringLiteral("%1 is not a file.").arg(photo);
    else if (::access(name.constData(), R_OK) != 0)
        *problem = QStringLiteral("%1 cannot be read.").arg(photo);
    // Apply writes the edit over the file: refused now rather than after the work is done.
    else if (info.st_uid != ::geteuid())
        *problem = QStringLiteral("%1 belongs to another user; %2 saves its edit over the photo, which only the "
                                  "photo's owner can have it do.")
                       .arg(photo, applicationTitle());
    else if (::access(name.constData(), W_OK) != 0)
        *problem = QStringLiteral("%1 cannot be written; %2 saves its edit over the photo.").arg(photo, applicationTitle());
    else if (const PhotoFacts facts = photoFacts(path); !facts.savable)
        // Apply saves in the photo's own format, over it.
        *problem = QStringLiteral("%1 is in a format %2 opens but cannot save, so the edit could not go back over "
                                  "it.")
                       .arg(photo, applicationTitle());
    else if (facts.megapixels > kMaxMegapixels)
        // The application scales a larger photo down to edit it: Apply would replace it with
        // a smaller one.
        *problem = QStringLiteral("%1 has %2 megapixels; %3 edits photos of up to %4 megapixels in place, and would "
                                  "save this one back smaller.")
                       .arg(photo)
                       .arg(facts.megapixels, 0, 'f', 1)
                       .arg(applicationTitle())
                       .arg(kMaxMegapixels, 0, 'f', 0);
    else
        return path;
    return {};
}

QStringList launcherApplicationArguments(const QString& photo)
{
    // The path from checkPhoto is absolute and so starts with a slash, which keeps a photo named
    // like an option from being taken for a flag.
    return {photo, QStringLiteral("-TKLightroomPluginOwner"), QStringLiteral("-TKPluginMode")};
}

int runStatusFromWaitStatus(int waitStatus, QString* problem)
{
    // The exit status holds only the low 8 bits of what the application passed to exit, so 256
    // arrives as 0.
    if (WIFEXITED(waitStatus)) {
        const int status = WEXITSTATUS(waitStatus);
        // These leave `problem` untouched, even for a failure the application reported itself;
        // only an unexpected ending gets a message.
        if (status == KELVANE_RUN_APPLIED || status == KELVANE_RUN_CANCELLED || status == KELVANE_RUN_FAILED)
            return status;
        *problem = QStringLiteral("%1 ended with status %2.").arg(applicationTitle()).arg(status);
        return KELVANE_RUN_FAILED;
    }
    *problem = WIFSIGNALED(waitStatus)
        ? QStringLiteral("%1 ended unexpectedly (signal %2).").arg(applicationTitle()).arg(WTERMSIG(waitStatus))
        : QStringLiteral("%1 ended unexpectedly.").arg(applicationTitle());
    return KELVANE_RUN_FAILED;
}

int runLauncher(const QStringList& launcherArguments, const LauncherServices& services)
{
    const LauncherCommand command = parseLauncherArguments(launcherArguments);
    QString problem = command.problem;
    // Skipped after a bad command line, so the parser's message is not overwritten.
    const QString photo = problem.isEmpty() ? checkPhoto(command.photo, &problem) : QString();
    if (!problem.isEmpty()) {
        services.showAlert(QStringLiteral("Error"), problem);
        return KELVANE_RUN_USAGE;
    }
    const QString application = services.findApplication();
    if (application.isEmpty()) {
        services.showAlert(QStringLiteral("Error"),
                           QString::fromUtf8(KelvaneIdentity::kNotFoundMessageFormat).arg(applicationTitle()));
        return KELVANE_RUN_NOT_FOUND;
    }
    const QStringList arguments = launcherApplicationArguments(photo);
    qInfo("Lightroom launch %s as plugin, %ld arguments", qPrintable(application), long(arguments.size()));
    const pid_t pid = services.launch(application, arguments);
    if (pid == 0) {
        qInfo("Wasn't able to run app");
        return KELVANE_RUN_NOT_FOUND;
    }
    // Here the status says only that the application was started, not that an edit was saved.
    if (!command.wait)
        return KELVANE_RUN_APPLIED;
    const std::optional<int> waitStatus = services.waitForExit(pid);
    if (!waitStatus) {
        std::fprintf(stderr, "KelvaneLauncher: cannot wait for %s to end.\n", qPrintable(applicationTitle()));
        return KELVANE_RUN_FAILED;
    }
    // `problem` is still empty at this point, so any text in it afterwards comes from this call.
    const int status = runStatusFromWaitStatus(*waitStatus, &problem);
    if (!problem.isEmpty())
        std::fprintf(stderr, "KelvaneLauncher: %s The photo is as it was.\n", qPrintable(problem));
    return status;
}

LauncherServices systemLauncherServices(const QString& launcherFolder)
{
    LauncherServices services;
    // The folder is captured by value because the returned services outlive this function's
    // parameter.
    services.findApplication = [launcherFolder] {
        return Workspace::applicationPathForIdentifier(QString::fromUtf8(KelvaneIdentity::kBundleIdentifier),
                                                       {launcherFolder});
    };
    services.launch = [](const QString& path, const QStringList& arguments) {
        QString error;
        const pid_t pid = Workspace::launchApplication(path, arguments, &error);
        if (pid == 0)
            qWarning("%s", qPrintable(error));
        return pid;
    };
    services.waitForExit = [](pid_t pid) -> std::optional<int> {
        int status = 0;
        for (;;) {
            // Blocks until the process ends, and works only for a child of the launcher. A signal
            // handler can interrupt the wait with EINTR, which is retried; any other error, such
            // as ECHILD, gives no status.
            if (::waitpid(pid, &status, 0) == pid)
                return status;
            if (errno != EINTR)
                return std::nullopt;
        }
    };
    services.showAlert = showAlertWhereThereIsADisplay;
    return services;
}
