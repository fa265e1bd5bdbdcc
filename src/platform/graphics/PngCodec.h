#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// PNG files through libpng, in memory. Decoding gives 8- or 16-bit RGB or straight RGBA
// (palette and gray expanded, transparency chunks turned into alpha, 16-bit in host byte
// order). Encoding writes 8 or 16 bits per component ("Depth"; float bitmaps become 16-bit),
// straight alpha when the bitmap has alpha, the ICC profile and the resolution.
class PngCodec
{
public:
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    // With a target (see DecodeTarget) the rows of a non-interlaced file are scaled down to it
    // as they are read.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                                const DecodeTarget& target = {});
    static bool encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                       std::string* error);
};
