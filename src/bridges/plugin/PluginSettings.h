#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What a run of the filter takes from its surroundings; a test host may replace it.
struct PluginSettings
{
    std::chrono::milliseconds launchDelay{500};
    // Shows an informational alert with one "OK" button and returns when it is dismissed.
    std::function<void(const QString& title, const QString& message)> showAlert;
    // Folders searched for the application besides KELVANE_APPLICATION_DIR; by default the
    // plug-in's own folder.
    QStringList applicationFolders;

    static PluginSettings& shared();
};

extern "C" {
// For test hosts: the launch delay and the alert presenter (null restores the real alert).
typedef void (*KelvanePluginAlertHook)(const char* title, const char* message);
void KelvanePluginSetTestHooks(int launchDelayMilliseconds, KelvanePluginAlertHook showAlert);
}

// Sets the hooks behind KelvanePluginSetTestHooks.
void setPluginTestHooks(int launchDelayMilliseconds, KelvanePluginAlertHook showAlert);
