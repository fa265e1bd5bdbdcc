#pragma once

#include "editor/TKAuxiliaryWindowController.h"
#include "platform/camera/CameraDeviceBrowser.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Button;
class TextField;
class Control;
class QListWidget;
class QTableWidget;

// The camera import window: the local cameras found, the pictures on the chosen one with date,
// make and model, and Import, which downloads the selected pictures into this process's private
// "ImportPhotos" folder and hands each downloaded file to the delegate to open. The window runs
// modally; closing it ends that run and only hides it, so the next import shows the same list.
// A download that fails, ends short, or whose name the camera made unusable is reported and
// never opened. Main thread only.
class TKCameraBrowserWindowController : public TKAuxiliaryWindowController, public CameraDeviceBrowserDelegate
{
public:
    // Cameras through libgphoto2 unless another backend is given (tests).
    explicit TKCameraBrowserWindowController(std::shared_ptr<CameraBackend> backend = {});
    ~TKCameraBrowserWindowController() override;

    // What ends the modal run when the window closes; the application's stopModal by default.
    void setModalStop(std::function<void()> stop) { modalStop_ = std::move(stop); }

    const std::vector<CameraDevice>& cameras() const { return cameras_; }
    std::optional<CameraDevice> selectedCamera() const;
    void selectCameraAtIndex(int index);
    // The files of the selected camera, as listed.
    const std::vector<CameraItem>& mediaFiles() const { return mediaFiles_; }
    std::vector<CameraItem> selectedFiles() const;
    void setSelectedFileIndexes(const std::vector<int>& rows);

    // At least one file selected.
    bool canDownload() const;
    // At least one selected file is not locked.
    bool canDelete() const;

    // Actions.
    void importButtonClick(Control* sender);
    void cameraContentTableViewDoubleClick(QTableWidget* sender);
    void openCamera();
    void downloadFiles(const std::vector<CameraItem>& files);

    // "ImportPhotos" in this process's private temporary folder (0700), made when missing;
    // empty when it cannot be made. removeDownloadsFolder removes it with what it holds.
    static QString downloadsFolder();
    static bool removeDownloadsFolder();

    CameraDeviceBrowser& deviceBrowser() { return *deviceBrowser_; }
    QListWidget* camerasTableView() const { return camerasTableView_; }
    QTableWidget* cameraContentTableView() const { return cameraContentTableView_; }
    Button* importButton() const { return importButton_; }
    // "No camera connected", shown while no camera is found.
    TextField* noCameraLabel() const { return noCameraLabel_; }

    // CameraDeviceBrowserDelegate
    void deviceBrowserDidAddDevice(const CameraDevice& device) override;
    void deviceBrowserDidRemoveDevice(const CameraDevice& device) override;
    void deviceDidOpenSession(const QString& deviceIdentifier, const std::vector<CameraItem>& items,
                              const QString& error) override;
    void deviceDidReadDetails(const CameraItem& item) override;
    void deviceDidDownloadItem(const CameraItem& item, const QString& path, const QString& error) override;

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void reloadCameras();
    void reloadFiles();
    void fillRow(int row);
    void selectionDidChange();
    void showError(const QString& message);

    std::unique_ptr<CameraDeviceBrowser> deviceBrowser_;
    std::function<void()> modalStop_;
    std::vector<CameraDevice> cameras_;
    std::vector<CameraItem> mediaFiles_;
    QString openCameraIdentifier_;
    QListWidget* camerasTableView_ = nullptr;
    QTableWidget* cameraContentTableView_ = nullptr;
    Button* importButton_ = nullptr;
    TextField* noCameraLabel_ = nullptr;
    TextField* noCameraHint_ = nullptr;
};
