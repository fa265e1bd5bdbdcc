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

    // What a command line asks for. Options: "--help", "--version", "--" (what follows is a
    // photo even when it begins with "-"), the plug-in's own ("-TKPluginMode" and the rest) and
    // the toolkit's (with their values; the toolkit never sees them). Any other option is refused.
    struct CommandLine
    {
        enum class Action {
            Open,
            Help,
            Version,
            Refuse
        };
        Action action = Action::Open;
        // The photo: a path as given, or the local path of a "file:" address; empty for none.
        QString photo;
        // A web sign-in's return address ("kelvane:…"); when there is one, no photo opens.
        QString callbackURL;
        // What will not open, each with its reason, for the user to read.
        QStringList warnings;
        // Why the command line is refused.
        QString error;
    };
    static CommandLine parse(const QStringList& arguments);

    // The photo of `arguments` (without the program name): parse(arguments).photo.
    static QString imagePath(const QStringList& arguments);
    // The captured arguments ask for plug-in mode ("-TKPluginMode").
    static bool isPluginMode();

    // "--help": how to start Kelvane. "--version": its name and version.
    static QString helpText();
    static QString versionText();
};
