#pragma once

#include "platform/services/PluginHosts.h"

#include <string>
#include <vector>

class Window;

// Installs the application's plug-in into the host applications of this desktop that take it
// (PluginHosts), for this user only. Main thread only.
class TKSPluginsInstallWindow
{
public:
    TKSPluginsInstallWindow(std::string applicationName, std::string pluginAppName);

    const std::string& applicationName() const { return applicationName_; }
    const std::string& pluginAppName() const { return pluginAppName_; }

    // The hosts found here that do not have this application's plug-in yet: what a first start
    // offers to install into; empty when there is nothing to offer.
    static std::vector<PluginHost> hostsWithoutPlugin();

    // Installs into every host found and reports the outcome, or that no host was found, in a
    // sheet attached to the window (an alert without one).
    void startForWindow(Window* window);
    // Renews, without asking, a plug-in that was installed and now leads elsewhere (the
    // application moved or was replaced); never installs where there was none. Answers whether
    // anything was renewed.
    bool chekAndReinstallPluginsIfNeedsForWindow(Window* window);

private:
    std::string applicationName_;
    std::string pluginAppName_;
};
