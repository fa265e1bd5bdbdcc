#include "platform/services/TKSPluginsInstallWindow.h"

#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"

namespace {

std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

} // namespace

TKSPluginsInstallWindow::TKSPluginsInstallWindow(std::string applicationName, std::string pluginAppName)
    : applicationName_(std::move(applicationName))
    , pluginAppName_(std::move(pluginAppName))
{
}

void TKSPluginsInstallWindow::startForWindow(Window* window)
{
    AlertRequest request;
    request.style = AlertStyle::Informational;
    request.messageText = localized("No supported host application was found.");
    request.informativeText = localized("The plug-ins could not be installed.");
    request.buttons = {localized("OK")};
    if (window)
        PanelService::shared().beginAlertSheet(request, window, [](AlertAnswer) {});
    else
        PanelService::shared().runAlert(request);
}

bool TKSPluginsInstallWindow::chekAndReinstallPluginsIfNeedsForWindow(Window*)
{
    return false;
}
