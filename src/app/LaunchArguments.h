#pragma once

#include <QString>
#include <QStringList>

// The process's arguments as main received them, before the toolkit took out its own options
// ("-platform", "-style" and the like). Captured once at start-up, read from any thread after.
class LaunchArguments
{
public:
    static void capture(int argc, char** argv);
    // The captured arguments without the program name.
    static QStringList arguments();
    // The photo to open: the first argument that is not an option or an option's value;
    // empty when there is none. `arguments` are without the program name.
    static QString imagePath(const QStringList& arguments);
    // The captured arguments ask for plug-in mode ("-TKPluginMode").
    static bool isPluginMode();
};
