/*
 * Holds the process-wide settings for a filter run: how to show an alert, where to look for the
 * application and how long the launch delay is. The first use of shared() fills in the real
 * values, and test hooks later overwrite the delay and the alert in that same object.
 */
#include "bridges/plugin/PluginSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <dlfcn.h>

namespace {

QString pluginFolder()
{
    Dl_info info{};
    // Looking up an address inside this code yields the plug-in's own library file rather than the
    // host's program.
    if (::dladdr(reinterpret_cast<const void*>(&pluginFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

// An installed plug-in ("<prefix>/lib/kelvane") finds the installed application in the
// program folder of the same prefix; anywhere else only beside itself.
QStringList applicationFoldersFor(const QString& folder)
{
    QStringList folders{folder};
#if defined(KELVANE_INSTALL_PLUGIN_DIR) && defined(KELVANE_BINDIR_FROM_PLUGIN_DIR)
    if (!folder.isEmpty() && folder.endsWith(QStringLiteral("/" KELVANE_INSTALL_PLUGIN_DIR)))
        folders << QDir::cleanPath(folder + QStringLiteral("/" KELVANE_BINDIR_FROM_PLUGIN_DIR));
#endif
    return folders;
}

void showMessageBox(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok);
    box.exec();
}

} // namespace

PluginSettings& PluginSettings::shared()
{
    static PluginSettings settings = [] {
        PluginSettings made;
        made.showAlert = showMessageBox;
        made.applicationFolders = applicationFoldersFor(pluginFolder());
        return made;
    }();
    return settings;
}

void setPluginTestHooks(int launchDelayMilliseconds, KelvanePluginAlertHook showAlert)
{
    PluginSettings& settings = PluginSettings::shared();
    settings.launchDelay = std::chrono::milliseconds(launchDelayMilliseconds);
    if (showAlert)
        settings.showAlert = [showAlert](const QString& title, const QString& message) {
            // The UTF-8 buffers live only for this call, so a hook that keeps the texts must copy
            // them.
            showAlert(title.toUtf8().constData(), message.toUtf8().constData());
        };
    else
        settings.showAlert = showMessageBox;
}
