#include "app/LaunchArguments.h"

#include <mutex>

namespace {

std::mutex argumentsMutex;
QStringList capturedArguments;

// Options followed by a value: the plug-in's and the toolkit's own.
bool takesValue(const QString& option)
{
    static const QStringList options{"-TKPresetPath", "-TKPluginOriginalImageName", "-platform", "-platformpluginpath",
                                     "-platformtheme", "-plugin", "-qmljsdebugger", "-qwindowgeometry",
                                     "-qwindowtitle", "-qwindowicon", "-style", "-stylesheet", "-display",
                                     "-geometry", "-title", "-name", "-session"};
    return options.contains(option);
}

} // namespace

void LaunchArguments::capture(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::lock_guard guard(argumentsMutex);
    capturedArguments = arguments;
}

QStringList LaunchArguments::arguments()
{
    std::lock_guard guard(argumentsMutex);
    return capturedArguments;
}

QString LaunchArguments::imagePath(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith('-')) {
            if (takesValue(argument))
                ++i;
            continue;
        }
        if (!argument.isEmpty())
            return argument;
    }
    return {};
}

bool LaunchArguments::isPluginMode()
{
    return arguments().contains(QStringLiteral("-TKPluginMode"));
}
