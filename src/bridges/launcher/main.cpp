#include "bridges/launcher/Launcher.h"

#include <QApplication>
#include <QFile>

int main(int argc, char** argv)
{
    // Taken before the application object, which would consume options it knows.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QApplication application(argc, argv);
    return runLauncher(arguments, systemLauncherServices(QCoreApplication::applicationDirPath()));
}
