#pragma once

#include "platform/camera/CameraBackend.h"

#include <QStringList>

#include <map>
#include <memory>

// Cameras through libgphoto2: the cameras it detects on local ports (USB, USB mass storage,
// memory cards mounted as disks; never PTP/IP or other network ports), plus each folder given
// as an extra disk, browsed as a camera of the "Directory Browse" kind. One session per
// device stays open until the device goes. Worker thread only, as CameraBackend says.
class GPhotoCameraBackend : public CameraBackend
{
public:
    explicit GPhotoCameraBackend(QStringList extraDiskFolders = {});
    ~GPhotoCameraBackend() override;

    std::vector<CameraDevice> devices() override;
    std::vector<CameraItem> items(const QString& deviceIdentifier, QString* error) override;
    void readDetails(CameraItem& item) override;
    QString download(const CameraItem& item, int fd) override;
    void closeDevice(const QString& deviceIdentifier) override;

    // Files listed from one device at most, and folders walked at most this deep.
    static constexpr std::size_t kMaxItems = 20'000;
    static constexpr int kMaxFolderDepth = 8;
    // A thumbnail the camera hands over larger than this is not read.
    static constexpr qsizetype kMaxThumbnailBytes = 1 << 20;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
