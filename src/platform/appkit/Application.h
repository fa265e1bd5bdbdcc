#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ApplicationDelegate;
class QEventLoop;
class Window;

inline constexpr std::string_view ApplicationWillFinishLaunchingNotification =
    "ApplicationWillFinishLaunchingNotification";
inline constexpr std::string_view ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr std::string_view ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr std::string_view ApplicationDidResignActiveNotification = "ApplicationDidResignActiveNotification";

// Answers of a modal session that was stopped or aborted rather than answered.
enum ModalSessionResponse : int { ModalResponseStop = -1000, ModalResponseAbort = -1001 };

// The application object over the running QApplication: launching, the delegate, activation,
// termination through the delegate, modal windows. Notifications go to the default
// NotificationCenter with no object. Main thread only.
class Application
{
public:
    static Application& shared();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    // Tells the delegate and observers that launching happens (once), then hands `files` to
    // the delegate's applicationOpenFile.
    void finishLaunching(const std::vector<std::string>& files = {});
    bool isRunning() const { return launched_; }
    // finishLaunching, then Qt's event loop; answers its exit code.
    int run(const std::vector<std::string>& files = {});

    // Asks the delegate; on "now" tells everyone and exits, on "later" waits for the reply.
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // What ends the process (QCoreApplication::exit by default); tests replace it.
    void setExitHandler(std::function<void(int)> handler) { exitHandler_ = std::move(handler); }

    bool isActive() const;
    void activateIgnoringOtherApps(bool ignoring);

    // Runs `window` modally in a nested event loop until stopModal: not for tests (they
    // answer through the panel service).
    int runModalForWindow(Window* window);
    void stopModal();
    void stopModalWithCode(int code);
    void abortModal();
    Window* modalWindow() const { return modalWindow_; }

    // Every window made and not yet destroyed, oldest first.
    std::vector<Window*> windows() const;
    Window* keyWindow() const;
    Window* mainWindow() const;

    // Internal: called by windows.
    void windowDidClose(Window* window);

private:
    Application();
    void applicationStateChanged(bool active);
    void terminateNow();

    ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;
    bool pendingTerminate_ = false;
    std::function<void(int)> exitHandler_;
    Window* modalWindow_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    int modalCode_ = 0;
    bool observingState_ = false;
};
