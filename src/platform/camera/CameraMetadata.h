#pragma once

#include "platform/foundation/Dictionary.h"

#include <QByteArray>

// Reads what a camera hands over as a file's EXIF data: the APP1 payload ("Exif\0\0" and a
// TIFF structure), the bare TIFF structure, or the head of a JPEG file. Answers the groups
// "{Exif}" and "{TIFF}" (empty when nothing reads). Data larger than kMaxExifBytes is not read.
// Reentrant.
class CameraMetadata
{
public:
    static constexpr qsizetype kMaxExifBytes = 256 * 1024;

    static Dictionary fromExifData(const QByteArray& data);
};
