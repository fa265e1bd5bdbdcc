#pragma once

#include "editor/TKWindowControllerDelegate.h"
#include "platform/appkit/WindowController.h"
#include "platform/camera/CameraDeviceBrowser.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Button;
class Control;
class EXIFTabView;
class QListWidget;
class TextField;

// An import window for cameras and scanners: the devices found on the left, the chosen device's
// view on the right in a "Camera" or a "Scanner" tab. A camera's files are downloaded into the
// user's Documents folder and a photo among them is handed to the delegate to open; a file of
// another kind is refused with an alert. Scanning needs a scanner library this application does
// not use: the scanner tab says so, and only a scan handed in is opened. Nothing in the
// application opens the window yet (the camera browser serves File ▸ Import from Camera). Runs
// modally; main thread only.
class NGImportWindowController : public WindowController, public CameraDeviceBrowserDelegate
{
public:
    static constexpr const char* kCameraTab = "Camera";
    static constexpr const char* kScannerTab = "Scanner";

    explicit NGImportWindowController(std::shared_ptr<CameraBackend> backend = {});
    ~NGImportWindowController() override;

    TKWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }
    // What ends the modal run (tests); the application's modal stop by default.
    void setModalStop(std::function<void()> stop) { modalStop_ = std::move(stop); }

    // The device chosen in the device list: a camera opens the camera tab, a scanner the scanner
    // tab; the other view forgets its device.
    void deviceBrowserViewSelectionDidChange(const CameraDevice& device);
    // A camera file has been downloaded (or not: `error`). Only a photo is opened.
    void cameraDeviceViewDidDownloadFileLocationError(const QString& typeIdentifier, const QUrl& location,
                                                      const QString& error);
    // A scan has been written (or not: `error`).
    void scannerDeviceViewDidScanToURLError(const QUrl& url, const QString& error);

    void importButtonClick(Control* sender);
    void importAllButtonClick(Control* sender);

    std::optional<bool> windowShouldClose(Window*) override { return true; }
    void windowWillClose(Window* window) override;

    // Where downloads go: the user's Documents folder, set a moment after the window loads.
    const QString& downloadsFolder() const { return downloadsFolder_; }
    EXIFTabView* tabView() const { return tabView_; }
    const std::optional<CameraDevice>& cameraViewDevice() const { return cameraDevice_; }
    const std::optional<CameraDevice>& scannerViewDevice() const { return scannerDevice_; }
    CameraDeviceBrowser& deviceBrowser() { return *deviceBrowser_; }
    Button* importButton() const { return importButton_; }
    Button* importAllButton() const { return importAllButton_; }

    // CameraDeviceBrowserDelegate
    void deviceBrowserDidAddDevice(const CameraDevice& device) override;
    void deviceBrowserDidRemoveDevice(const CameraDevice& device) override;
    void deviceDidOpenSession(const QString& deviceIdentifier, const std::vector<CameraItem>& items,
                              const QString& error) override;
    void deviceDidDownloadItem(const CameraItem& item, const QString& path, const QString& error) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void reloadDevices();
    void download(const std::vector<CameraItem>& items);
    void openURL(const QUrl& url);

    TKWindowControllerDelegate* delegate_ = nullptr;
    std::function<void()> modalStop_;
    std::unique_ptr<CameraDeviceBrowser> deviceBrowser_;
    std::vector<CameraDevice> devices_;
    std::vector<CameraItem> cameraFiles_;
    std::optional<CameraDevice> cameraDevice_;
    std::optional<CameraDevice> scannerDevice_;
    QString downloadsFolder_;
    QListWidget* deviceList_ = nullptr;
    QListWidget* fileList_ = nullptr;
    EXIFTabView* tabView_ = nullptr;
    Button* importButton_ = nullptr;
    Button* importAllButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
