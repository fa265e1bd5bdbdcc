#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

// TIFF files through libtiff, entirely in memory.
//
// Decoding keeps the stored depth: 8- and 16-bit integer and 32-bit float samples come out
// at that depth (gray expanded to RGB, 16-bit in host byte order, associated alpha as
// premultiplied, unassociated as straight). Other layouts (palette, 1 to 4 bits, YCbCr,
// CMYK, ...) go through libtiff's RGBA reader and come out as 8-bit.
//
// Encoding writes one page per bitmap at the depth of the "Depth" property (8, 16 or 32 for
// float; the bitmap's own when absent) with the "{TIFF}" "Compression" code 1 (none),
// 5 (LZW), 8 or 32946 (Deflate) or 32773 (PackBits), a horizontal or floating-point
// predictor for LZW and Deflate, the "{TIFF}" text tags, orientation, resolution and the
// bitmap's ICC profile.
class TiffCodec
{
public:
    struct Page
    {
        std::shared_ptr<const Bitmap> bitmap;
        Dictionary properties;
    };

    static bool sniff(const QByteArray& data);
    // Number of pages (directories); 0 with a message when the file cannot be opened.
    static int pageCount(const QByteArray& data, std::string* error);
    // Top-level properties and "{TIFF}" of one page.
    static bool readProperties(const QByteArray& data, int page, Dictionary& properties, std::string* error);
    // With a target (see DecodeTarget) the rows are scaled down to it as they are read.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, int page, const ImageLimits& limits,
                                                std::string* error, const DecodeTarget& target = {});
    static bool encode(const std::vector<Page>& pages, QByteArray& out, std::string* error);
};
