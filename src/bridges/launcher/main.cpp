#include "bridges/launcher/Launcher.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    // The command line is the host's, not Qt's: the application object gets the program's name
    // alone, so that no file name is taken for one of its options. No window system is needed
    // unless there is something to show (the alert makes its own application object).
    static char fallbackName[] = "KelvaneLauncher";
    int applicationArgc = 1;
    char* applicationArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QString folder;
    {
        QCoreApplication application(applicationArgc, applicationArgv);
        folder = QCoreApplication::applicationDirPath();
    }
    return runLauncher(arguments, systemLauncherServices(folder));
}
