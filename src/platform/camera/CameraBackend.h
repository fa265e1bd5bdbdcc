#pragma once

#include "platform/camera/CameraDevice.h"
#include "platform/camera/CameraItem.h"

#include <QString>

#include <vector>

// Talks to the devices. Every call comes from one worker thread, one at a time, and may block
// for as long as the device takes.
class CameraBackend
{
public:
    virtual ~CameraBackend() = default;

    // The devices connected now.
    virtual std::vector<CameraDevice> devices() = 0;
    // Opens the device when needed and lists its files; on failure an empty list and *error.
    virtual std::vector<CameraItem> items(const QString& deviceIdentifier, QString* error) = 0;
    // Fills the item's metadata and thumbnail as far as the device gives them.
    virtual void readDetails(CameraItem& item) { (void)item; }
    // Writes the item's whole content to `fd` (left open). Answers an error message, empty on
    // success.
    virtual QString download(const CameraItem& item, int fd) = 0;
    // The device has gone or is no longer browsed: drops its session.
    virtual void closeDevice(const QString& deviceIdentifier) { (void)deviceIdentifier; }
};
