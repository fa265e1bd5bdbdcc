#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// Camera raw files (DNG and the makers' own formats) through LibRaw, in memory; read only.
//
// Decoding demosaics the sensor data at full size with the camera's white balance into
// 16-bit RGB (host byte order) in the sRGB space and curve. The pixels stay as the sensor
// holds them; the raw's rotation is reported as the "Orientation" property. The sizes the
// file declares are checked against the limits before any sensor data is unpacked, and
// data the library reports as damaged or cut short fails the decode. The library's own
// threads demosaic.
//
// Properties: size, depth 16, orientation, and the camera's make, model, exposure time,
// aperture, ISO, focal length and capture date in "{TIFF}" and "{Exif}" (the file's own
// EXIF entries, read through exiv2, win where it has them).
class RawCodec
{
public:
    // Raw signatures of their own, or TIFF-structured files with a DNG version, the CR2 marker
    // or a directory of colour-filter-array samples that LibRaw takes as sensor data (a plain
    // TIFF, even one naming its camera, is not raw).
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    // minimumSide > 0 lets the decoder work at half size while both sides stay at or above it.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits,
                                                std::string* error, int minimumSide = 0);
    // The preview the camera embedded: an 8-bit bitmap, or null with the preview's JPEG bytes
    // in *jpeg (left empty when there is no usable preview).
    static std::shared_ptr<const Bitmap> embeddedPreview(const QByteArray& data, const ImageLimits& limits,
                                                         QByteArray* jpeg);
};
