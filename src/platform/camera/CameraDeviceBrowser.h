#pragma once

#include "platform/camera/CameraBackend.h"
#include "platform/foundation/DelayedCall.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class DispatchQueue;

// Told on the main thread what the browser found and did.
class CameraDeviceBrowserDelegate
{
public:
    virtual ~CameraDeviceBrowserDelegate() = default;

    virtual void deviceBrowserDidAddDevice(const CameraDevice& device) { (void)device; }
    virtual void deviceBrowserDidRemoveDevice(const CameraDevice& device) { (void)device; }
    // The files of an opened device, or why it could not be read (then `items` is empty).
    virtual void deviceDidOpenSession(const QString& deviceIdentifier, const std::vector<CameraItem>& items,
                                      const QString& error)
    {
        (void)deviceIdentifier, (void)items, (void)error;
    }
    // Metadata and thumbnail of one file of the open session have arrived.
    virtual void deviceDidReadDetails(const CameraItem& item) { (void)item; }
    // A download has ended: the file's path, or an error and no file.
    virtual void deviceDidDownloadItem(const CameraItem& item, const QString& path, const QString& error)
    {
        (void)item, (void)path, (void)error;
    }
};

// Finds local cameras and reads and downloads their files through a backend on a worker
// thread, so the window stays responsive while a device is slow. Devices on the network or
// over Bluetooth are not offered. Downloads are written under the camera's file name made
// safe (safeFileName), created new (never over an existing file), and removed again when the
// download fails or ends short. Main thread only; the delegate is told on the main thread.
class CameraDeviceBrowser
{
public:
    explicit CameraDeviceBrowser(std::shared_ptr<CameraBackend> backend);
    ~CameraDeviceBrowser();
    CameraDeviceBrowser(const CameraDeviceBrowser&) = delete;
    CameraDeviceBrowser& operator=(const CameraDeviceBrowser&) = delete;

    // Not owned; must outlive the browser or be reset first.
    void setDelegate(CameraDeviceBrowserDelegate* delegate) { delegate_ = delegate; }
    CameraDeviceBrowserDelegate* delegate() const { return delegate_; }

    // Looks for devices now and then every pollInterval until stop().
    void start();
    void stop();
    bool isBrowsing() const { return browsing_; }
    void setPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }
    // Looks for devices once, now.
    void refresh();
    const std::vector<CameraDevice>& devices() const { return devices_; }

    // Lists the device's files, then reads their details one by one. Opening another device
    // drops the details still to come from the previous one.
    void openSession(const QString& deviceIdentifier);
    // Downloads the file into `folder` (which must exist).
    void downloadItem(const CameraItem& item, const QString& folder);

    // Waits for the worker to finish what is queued, then delivers its results (tests).
    void waitUntilIdle();

    // The camera's file name when it is safe as a file name here: one name, no "..", no
    // slash or backslash, no control characters, at most 255 bytes.
    static std::optional<QString> safeFileName(const QString& cameraName);
    // The largest file downloaded.
    static constexpr qint64 kMaxDownloadBytes = qint64(2000) << 20;

    // What the worker's tasks share with the browser (internal).
    struct Shared;

private:
    void poll();
    void scheduleNextPoll();
    void devicesFound(std::vector<CameraDevice> found);

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<DispatchQueue> worker_;
    CameraDeviceBrowserDelegate* delegate_ = nullptr;
    std::vector<CameraDevice> devices_;
    bool browsing_ = false;
    std::chrono::milliseconds pollInterval_{2000};
    DelayedCall nextPoll_;
};
