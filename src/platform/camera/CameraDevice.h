#pragma once

#include <QString>

// Kinds of device, as bits: a device browser offers only the kinds asked for.
enum CameraDeviceType : unsigned { CameraDeviceTypeCamera = 1u << 0, CameraDeviceTypeScanner = 1u << 1 };

// Where a device is reached. Only local devices are offered: one on the network or over
// Bluetooth is someone else's.
enum class CameraDeviceLocation { Local, Network, Bluetooth };

// What a device can do, as bits.
enum CameraDeviceCapability : unsigned {
    CameraCanTakePicture = 1u << 0,
    CameraCanDeleteOneFile = 1u << 1,
    CameraCanDeleteAllFiles = 1u << 2,
    CameraCanSyncClock = 1u << 3,
    CameraCanReceiveFile = 1u << 4,
    CameraCanEject = 1u << 5,
};

// A connected device as a backend reports it.
struct CameraDevice
{
    // Stable while the device stays connected ("<model>@<port>").
    QString identifier;
    QString name;
    unsigned type = CameraDeviceTypeCamera;
    CameraDeviceLocation location = CameraDeviceLocation::Local;
    unsigned capabilities = 0;

    bool isCamera() const { return type & CameraDeviceTypeCamera; }
    bool canTakePicture() const { return capabilities & CameraCanTakePicture; }
    bool canDeleteOneFile() const { return capabilities & CameraCanDeleteOneFile; }
    bool canDeleteAllFiles() const { return capabilities & CameraCanDeleteAllFiles; }
    bool canSyncClock() const { return capabilities & CameraCanSyncClock; }
    bool canReceiveFile() const { return capabilities & CameraCanReceiveFile; }
    bool canEject() const { return capabilities & CameraCanEject; }

    bool operator==(const CameraDevice&) const = default;
};
