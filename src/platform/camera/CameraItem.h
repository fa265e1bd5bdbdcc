#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"

#include <QString>

#include <memory>

// A file on a camera: where it is, what the camera says about it and, once read, its
// metadata and thumbnail.
struct CameraItem
{
    QString deviceIdentifier;
    // The folder on the device ("/DCIM/100CANON") and the file's name there, as the camera
    // gives them: untrusted.
    QString folder;
    QString name;
    // Bytes; -1 when the camera does not say.
    qint64 size = -1;
    // A locked file can be read but not deleted.
    bool locked = false;
    QString mimeType;
    // Properties in the groups "{Exif}" and "{TIFF}" when the camera gives them; empty until
    // read or when it does not.
    Dictionary metadata;
    std::shared_ptr<const Bitmap> thumbnail;

    bool isSameFile(const CameraItem& other) const
    {
        return deviceIdentifier == other.deviceIdentifier && folder == other.folder && name == other.name;
    }
};
