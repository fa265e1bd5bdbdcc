#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <sys/types.h>
#include <unistd.h>

// Plug-in mode: a host (the filter plug-in or the launcher) starts Kelvane on one photo with
// "-TKPluginMode"; the photo is edited and written back over the host's file by Apply, or left
// alone by Cancel.
//
// The launch arguments, without the program name: the photo's path first, then the flags in any
// order: "-TKPluginMode", "-TKPhotoshopPluginOwner" (owner 1), "-TKLightroomPluginOwner" (owner
// 0, also without either flag), "-TKPresetPath" PATH, "-TKShouldProcessAutomatically",
// "-TKPluginOriginalImageName" NAME. A flag given twice: the last one counts.
//
// An optional host server on the session bus (its name a setting) may answer the photo and the
// arguments and hear Apply and Cancel. It is asked only in plug-in mode and only when it is the
// process that started this one. The end of a run is told to the bus as the signals
// "app_termination_ok" (always, last) and "app_termination_cancel" (Cancel only, before it).
class TKPluginModeManager
{
public:
    static constexpr int kLightroomOwner = 0;
    static constexpr int kPhotoshopOwner = 1;

    // The host server: a well-known name on the session bus (Preferences::pluginHostServiceName)
    // with these methods, each given this process's id (an int32): imagePath → string,
    // arguments → array of strings, pluginModeApply, pluginModeCancel.
    static constexpr char kHostObjectPath[] = "/org/kelvane/PluginHost";
    static constexpr char kHostInterface[] = "org.kelvane.kelvane.PluginHost";
    static constexpr int kHostTimeoutMs = 2000;
    // Where the end-of-run signals come from.
    static constexpr char kSignalObjectPath[] = "/org/kelvane/kelvane";
    static constexpr char kSignalInterface[] = "org.kelvane.kelvane.PluginMode";
    static constexpr char kTerminationOk[] = "app_termination_ok";
    static constexpr char kTerminationCancel[] = "app_termination_cancel";

    // What a host server answered; each is empty when it was not asked or did not answer.
    struct HostAnswers
    {
        std::optional<QString> imagePath;
        std::optional<QStringList> arguments;
        // The server's name and the methods its object offers.
        QString service;
        std::set<QString> methods;
    };

    TKPluginModeManager() = default;
    // The settings of `arguments` (without the program name), with the host's answers first.
    explicit TKPluginModeManager(const QStringList& arguments, HostAnswers host = {});

    // The one manager of this run, made on first use from the launch arguments (and the host
    // server in plug-in mode). Main thread for the first use.
    static TKPluginModeManager& sharedManager();
    // Replaces the shared manager (start-up of tests).
    static void setSharedManager(const TKPluginModeManager& manager);

    // Asks the server `service` for the photo and the arguments when its connection belongs to
    // `expectedProcess`; an answered path counts only when absolute and a regular file of this
    // user. Nothing without a session bus or when the server is someone else's.
    static HostAnswers askHost(const QString& service, pid_t expectedProcess);

    // The host's photo in plug-in mode; empty otherwise.
    QString imagePath() const { return isPluginMode_ ? imagePath_ : QString(); }
    const QStringList& arguments() const { return arguments_; }
    bool isPluginMode() const { return isPluginMode_; }
    int pluginOwner() const { return pluginOwner_; }
    const QString& presetPath() const { return presetPath_; }
    bool isProcessAutomatically() const { return isProcessAutomatically_; }
    const QString& originalImageName() const { return originalImageName_; }
    const QString& hostService() const { return host_.service; }

    // A filter host waits for this process as the parent that started it and takes the edit
    // back; once that parent is gone (the host quit), nobody would. A launcher may end at once,
    // and the photo it named stays its library's, so only the filter's run can lose its host.
    bool hostHasEnded(pid_t parentNow = ::getppid()) const;

    // Tell the host server, when it offers the method.
    void applyPluginMode() const;
    void cancelPluginMode() const;

    // Sends the signal `name` and waits for the bus to have it, so it is out before the
    // process ends. Nothing without a session bus.
    static void postTerminationNotification(const char* name);

    // How the run ended, as the process's exit status (bridges/PluginRunStatus.h), so that a
    // host waiting for the process knows without the bus: applied, cancelled (until told
    // otherwise), or failed when the host's photo could not be opened.
    static void setRunStatus(int status);
    static int runStatus();

private:
    void callHost(const char* method) const;

    HostAnswers host_;
    QString imagePath_;
    QStringList arguments_;
    bool isPluginMode_ = false;
    int pluginOwner_ = kLightroomOwner;
    QString presetPath_;
    bool isProcessAutomatically_ = false;
    QString originalImageName_;
    pid_t startedBy_ = ::getppid();
};
