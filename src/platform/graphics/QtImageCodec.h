#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// Every other format Qt's image readers know (BMP, GIF, WebP, TGA, ICO, ...), detected by
// content. Decoding gives 8-bit straight RGBA, or 16-bit when the reader delivers more than
// 8 bits. The reader's allocation limit is raised to our own limits, which are checked
// against the header's size before decoding. Qt decodes an image whole, so a declared size
// is also bounded by the file's length before a reader is asked anything (some readers
// allocate the whole canvas just to count frames).
class QtImageCodec
{
public:
    // The type identifier for the data, or an empty string when no reader accepts it.
    static std::string sniffType(const QByteArray& data);
    // 0 with a message when the file cannot hold an image of the size it declares.
    static int imageCount(const QByteArray& data, std::string* error = nullptr);
    static bool readProperties(const QByteArray& data, int index, Dictionary& properties, std::string* error);
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, int index, const ImageLimits& limits,
                                                std::string* error);
    // Types Qt can write that no codec of our own covers.
    static bool canWrite(std::string_view type);
    static bool encode(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type,
                       const Dictionary& properties, QByteArray& out, std::string* error);
};
