#pragma once

#include <QString>

#include <vector>

// The host applications on this desktop that take Kelvane's plug-in, and the plug-in's
// installation for the user: a link in the host's own per-user plug-in folder to the plug-in
// program that came with the application, so no password is needed and an updated application
// brings its plug-in along.
//
// Supported: GIMP 2.10, found as "gimp-2.10" on the search path; its per-user folder is
// $GIMP2_DIRECTORY (relative to the home folder when relative) or $XDG_CONFIG_HOME/GIMP/2.10.
struct PluginHost
{
    // As the user knows it ("GIMP 2.10").
    QString name;
    // Where the plug-in goes: "<plug-in folder>/kelvane-gimp/kelvane-gimp".
    QString installedPath;
};

class PluginHosts
{
public:
    enum class State {
        NotInstalled,
        // A link to this application's plug-in program.
        Current,
        // Something else: a link to another copy (a moved or older application), a dangling one.
        Stale,
    };

    // The supported hosts installed on this system.
    static std::vector<PluginHost> find();

    // The plug-in program that came with this application: beside it (the build's folder) or in
    // the installed layout's plug-in folder; empty when there is none.
    static QString pluginProgram();
    // Another program to install instead (a test, another layout); empty restores the search.
    static void setPluginProgram(const QString& path);

    static State state(const PluginHost& host, const QString& program);
    // Installs `program` for `host`, replacing what stands there; false with the reason.
    static bool install(const PluginHost& host, const QString& program, QString* error);
};
