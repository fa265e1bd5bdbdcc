#pragma once

#include <string>

class Window;

// Installs the application's plug-ins into the host applications that take them. No
// supported host application exists on this desktop: an install started by the user says
// so in a sheet on the window, and the silent check finds nothing to reinstall. Main thread
// only.
class TKSPluginsInstallWindow
{
public:
    TKSPluginsInstallWindow(std::string applicationName, std::string pluginAppName);

    const std::string& applicationName() const { return applicationName_; }
    const std::string& pluginAppName() const { return pluginAppName_; }

    // Installs, reporting the outcome in a sheet attached to the window (or an alert without one).
    void startForWindow(Window* window);
    // Checks the installed plug-ins and reinstalls outdated ones without asking; answers
    // whether anything was reinstalled.
    bool chekAndReinstallPluginsIfNeedsForWindow(Window* window);

private:
    std::string applicationName_;
    std::string pluginAppName_;
};
