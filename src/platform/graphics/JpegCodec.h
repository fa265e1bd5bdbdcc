#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// JPEG files through libjpeg, in memory. Decoding gives 8-bit RGB (gray expanded, CMYK
// converted naively), optionally reduced by 1/2, 1/4 or 1/8 while decoding when a
// thumbnail needs fewer pixels. A truncated file is an error rather than an image with the
// rest filled grey; other damage libjpeg reads past decodes, with the first warning given.
// Encoding writes 8-bit RGB at the "kCGImageDestinationLossyCompressionQuality" quality
// (0.0 smallest .. 1.0 best, default 0.75); alpha is dropped.
class JpegCodec
{
public:
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    // minimumSide > 0 lets the decoder shrink by a power of two while both sides stay at or
    // above it. *warning, when given, gets libjpeg's first note about damaged data it read past.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits,
                                                std::string* error, int minimumSide = 0,
                                                std::string* warning = nullptr);
    static bool encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                       std::string* error);
};
