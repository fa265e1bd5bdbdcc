#include "bridges/launcher/Launcher.h"

#include "bridges/KelvaneIdentity.h"
#include "bridges/launcher/TKAlert.h"
#include "platform/ipc/Workspace.h"

#include <QDir>

QString absoluteImagePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    const QString current = QDir::currentPath();
    if (current.isEmpty())
        return QStringLiteral("./") + path;
    return current.endsWith(QLatin1Char('/')) ? current + path : current + QLatin1Char('/') + path;
}

QStringList launcherApplicationArguments(const QStringList& launcherArguments)
{
    QStringList arguments;
    // The application reads every argument as a possible flag: a file named like one must not be.
    if (!launcherArguments.isEmpty())
        arguments << absoluteImagePath(launcherArguments.first());
    arguments << QStringLiteral("-TKLightroomPluginOwner") << QStringLiteral("-TKPluginMode");
    return arguments;
}

int runLauncher(const QStringList& launcherArguments, const LauncherServices& services)
{
    const QString application = services.findApplication();
    if (application.isEmpty()) {
        services.showAlert(QStringLiteral("Error"),
                           QString::fromUtf8(KelvaneIdentity::kNotFoundMessageFormat)
                               .arg(QString::fromUtf8(KelvaneIdentity::kApplicationTitle)));
        return 0;
    }
    const QStringList arguments = launcherApplicationArguments(launcherArguments);
    qInfo("Lightroom launch %s as plugin, %ld arguments", qPrintable(application), long(arguments.size()));
    if (services.launch(application, arguments) == 0)
        qInfo("Wasn't able to run app");
    return 0;
}

LauncherServices systemLauncherServices(const QString& launcherFolder)
{
    LauncherServices services;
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
    services.showAlert = [](const QString& title, const QString& message) {
        TKAlert alert;
        alert.setTitle(title);
        alert.setMessage(message);
        alert.run();
    };
    return services;
}
