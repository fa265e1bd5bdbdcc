#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// Layered documents (.psd, and the large-document variant): the flattened composite image
// only, read by our own parser; layers are never read. Read only.
//
// Grey, duotone (as grey), indexed, RGB and CMYK (converted naively) composites at 8 and
// 16 bits, stored raw or run-length encoded, come out as 8- or 16-bit RGB, with straight
// alpha when the document stores the composite's transparency (the white matte the composite
// is saved over is taken out), the embedded ICC profile as the colour-space tag and the
// resolution as DPI. Every length and count is checked against the file and the limits
// before anything is allocated; a truncated or inconsistent file is refused with a message.
class PsdCodec
{
public:
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits,
                                                std::string* error);
};
