#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// OpenEXR files through the OpenEXR library, in memory; read only.
//
// The R, G, B and A channels (or Y alone, as grey) of the first part, half or float, come
// out as a 32-bit float bitmap: premultiplied RGBA when the file has alpha, RGB otherwise.
// The file's scene-linear values are carried over to the sRGB curve (extended: values above
// 1.0 and below 0.0 are kept) so that the picture shows as it does elsewhere. The header's
// data window, channel list and tile size are checked against the limits before the library
// reads the file; deep data, subsampled colour channels and truncated files are refused.
class ExrCodec
{
public:
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    // With a target (see DecodeTarget) the lines are read in bands and scaled down to it, in
    // linear light, before the curve is applied.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                                const DecodeTarget& target = {});
};
