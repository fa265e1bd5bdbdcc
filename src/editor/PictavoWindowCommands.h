#pragma once

#include "editor/TKWindowControllerDelegate.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class AboutWindowController;
class AcknowledgementsWindowController;
class CameraBackend;
class PreferencesWindowController;
class TKCameraBrowserWindowController;
class TKYouTubeVideoSharedManager;
class TKYouTubeWindowController;
class Window;

// The main window's help, promotion and small-window commands: preferences, about,
// acknowledgements, the tutorial videos, the online help and the links to the maker's other
// products. It makes each window on first use, is its delegate, and releases it when the window
// asks. The main window controller owns one and forwards its menu actions to it. Main thread
// only.
class PictavoWindowCommands : public TKWindowControllerDelegate
{
public:
    // How a window is run modally and how that run is stopped; the application's by default.
    struct ModalRun
    {
        std::function<int(Window*)> run;
        std::function<void()> stop;
    };

    PictavoWindowCommands();
    ~PictavoWindowCommands() override;
    PictavoWindowCommands(const PictavoWindowCommands&) = delete;
    PictavoWindowCommands& operator=(const PictavoWindowCommands&) = delete;

    void setModalRun(ModalRun modalRun) { modalRun_ = std::move(modalRun); }
    // Where tutorial names are looked up; the shared list unless replaced (tests).
    void setVideoManager(TKYouTubeVideoSharedManager* manager) { videoManager_ = manager; }
    // Opens a photo downloaded from a camera: the main window controller's open road (asking to
    // save an edited photo first). Called on the turn after the camera window has closed.
    void setImageOpener(std::function<void(const QUrl&)> opener) { imageOpener_ = std::move(opener); }
    // The cameras the import window talks to; libgphoto2's unless replaced (tests).
    void setCameraBackend(std::shared_ptr<CameraBackend> backend) { cameraBackend_ = std::move(backend); }

    // Small windows.
    void preferencesMenuItemClick();
    // Runs the about window modally; the call returns when it closes.
    void aboutMenuItemClick();
    void acknowledgementsMenuItemClick();

    // Tutorial videos: only with a network connection, else the no-connection alert.
    void showHelpVideoWithVideoName(std::string_view name);
    void showHelpVideoWithYouTubeVideoName(const std::optional<QString>& identifier);
    void removeSingleObjectClick();
    void removeMultipleObjectClick();
    void removeObjectsUsing2AlgorithmsClick();
    void removeSkinClick();
    void removeWatermarksClick();
    void removeWiresClick();
    void cloneHelpVideoClick();
    void retouchHelpVideoClick();
    void adjustHelpVideoClick();
    void cropHelpVideoClick();
    // The general erase tutorial.
    void eraseHelpVideosClick();

    // Links, opened in the user's web browser (https only).
    void novaglassForIPhone();
    void novaglassForIPad();
    void novaglassLink();
    void novaglassProLink();
    void tintweaveLink();
    void vividonLink();
    void graymarshLink();
    void pickwellLink();
    void lenscroftLink();
    void likeToFacebookButtonClick();
    void showKelvaneHelp();
    // The product's support page (a setting).
    void supportMenuItemClick();

    // Camera import: runs the camera window modally, made on first use and kept (with its list
    // of cameras) until closeModalWindows; the call returns when the window closes.
    void importItemClick();

    // Ends the modal runs of the camera and about windows and releases them (before a close or
    // quit).
    void closeModalWindows();

    bool openImageWithUrlWithWindowController(const QUrl& url, WindowController* controller) override;
    void tkWindowControllerWantsReleaseFromModalRepresentation(WindowController* controller, bool modal) override;

    PreferencesWindowController* preferencesWindowController() const { return preferencesWindowController_.get(); }
    AboutWindowController* aboutWindowController() const { return aboutWindowController_.get(); }
    AcknowledgementsWindowController* acknowledgementsWindowController() const
    {
        return acknowledgementsWindowController_.get();
    }
    TKYouTubeWindowController* videoHelpWindowController() const { return videoHelpWindowController_.get(); }
    TKCameraBrowserWindowController* importWindowController() const { return importWindowController_.get(); }

    // Opens `url` in the browser, or tells the user why it cannot.
    static void openLink(const QUrl& url);

private:
    void stopModal();

    ModalRun modalRun_;
    TKYouTubeVideoSharedManager* videoManager_ = nullptr;
    std::function<void(const QUrl&)> imageOpener_;
    std::shared_ptr<CameraBackend> cameraBackend_;
    std::unique_ptr<TKCameraBrowserWindowController> importWindowController_;
    std::unique_ptr<PreferencesWindowController> preferencesWindowController_;
    std::unique_ptr<AboutWindowController> aboutWindowController_;
    std::unique_ptr<AcknowledgementsWindowController> acknowledgementsWindowController_;
    std::unique_ptr<TKYouTubeWindowController> videoHelpWindowController_;
};
