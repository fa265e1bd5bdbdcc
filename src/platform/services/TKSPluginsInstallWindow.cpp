/*
 * Drives PluginHosts for the user interface: it lists hosts that lack a current link, installs for
 * every host on request, or quietly renews stale links. Each operation asks PluginHosts again for
 * the program and the hosts, so no result is carried from one to the next. Only the requested
 * installation shows alerts; the renewal writes its failures to the log.
 */
#include "platform/services/TKSPluginsInstallWindow.h"

#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"

#include <QStringList>

namespace {

QString localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

// The localised text of `key` with every "%@" replaced by `value`.
std::string localized(const char* key, const QString& value)
{
    // The key is looked up with no value in it; the placeholder is filled in the translated text,
    // so a translation may place it anywhere.
    return localized(key).replace(QStringLiteral("%@"), value).toStdString();
}

void report(Window* window, AlertStyle style, const std::string& message, const std::string& information)
{
    AlertRequest request;
    request.style = style;
    request.messageText = message;
    request.informativeText = information;
    request.buttons = {localized("Ok").toStdString()};
    // With a window the alert is attached to it as a sheet, otherwise it runs by itself. There is
    // a single button, so the answer is ignored.
    if (window)
        PanelService::shared().beginAlertSheet(request, window, [](AlertAnswer) {});
    else
        PanelService::shared().runAlert(request);
}

} // namespace

TKSPluginsInstallWindow::TKSPluginsInstallWindow(std::string applicationName, std::string pluginAppName)
    : applicationName_(std::move(applicationName))
    , pluginAppName_(std::move(pluginAppName))
{
}

std::vector<PluginHost> TKSPluginsInstallWindow::hostsWithoutPlugin()
{
    std::vector<PluginHost> hosts;
    const QString program = PluginHosts::pluginProgram();
    // Without a program there is nothing to install, so no host is offered. Otherwise both
    // NotInstalled and Stale hosts count as lacking the plug-in.
    if (program.isEmpty())
        return hosts;
    for (const PluginHost& host : PluginHosts::find())
        if (PluginHosts::state(host, program) != PluginHosts::State::Current)
            hosts.push_back(host);
    return hosts;
}

void TKSPluginsInstallWindow::startForWindow(Window* window)
{
    // Hosts are checked before the program because the message about a missing program names them.
    const std::vector<PluginHost> hosts = PluginHosts::find();
    if (hosts.empty()) {
        report(window, AlertStyle::Informational, localized("No supported host application was found.").toStdString(),
               localized("The plug-ins could not be installed.").toStdString());
        return;
    }
    QStringList names;
    for (const PluginHost& host : hosts)
        names << host.name;
    const QString program = PluginHosts::pluginProgram();
    if (program.isEmpty()) {
        report(window, AlertStyle::Warning, localized("kStringPluginNotInstalled", names.join(QStringLiteral(", "))),
               localized("kStringPluginProgramMissing").toStdString());
        return;
    }
    QStringList installed, failed, reasons;
    // Every host is installed, even one already Current, whose link is simply replaced. A failure
    // does not stop the loop, and `failed` and `reasons` grow together, so their order matches.
    for (const PluginHost& host : hosts) {
        QString error;
        if (PluginHosts::install(host, program, &error)) {
            installed << host.name;
        } else {
            failed << host.name;
            reasons << error;
        }
    }
    // One failure is enough for the warning, which names only the failed hosts; the success
    // message appears when all of them worked.
    if (!failed.isEmpty())
        report(window, AlertStyle::Warning, localized("kStringPluginNotInstalled", failed.join(QStringLiteral(", "))),
               reasons.join(QLatin1Char('\n')).toStdString());
    else
        report(window, AlertStyle::Informational,
               localized("kStringPluginInstalled", installed.join(QStringLiteral(", "))),
               localized("kStringPluginInstalledInfo", installed.join(QStringLiteral(", "))));
}

bool TKSPluginsInstallWindow::chekAndReinstallPluginsIfNeedsForWindow(Window*)
{
    const QString program = PluginHosts::pluginProgram();
    if (program.isEmpty())
        return false;
    bool renewed = false;
    for (const PluginHost& host : PluginHosts::find()) {
        // NotInstalled is skipped as well as Current, so a plug-in the user never installed, or
        // has removed, is not put in place unasked.
        if (PluginHosts::state(host, program) != PluginHosts::State::Stale)
            continue;
        QString error;
        if (PluginHosts::install(host, program, &error))
            renewed = true;
        else
            qWarning("The plug-in for %s could not be renewed: %s", qPrintable(host.name), qPrintable(error));
    }
    // True when at least one link was replaced, even if another host failed.
    return renewed;
}
