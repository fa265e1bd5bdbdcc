/*
 * Holds a decoder's pixel memory together with a count of finished rows, and gives the memory up
 * as a bitmap only once that count reaches the height. The decoder calls allocate() first, then
 * fills rows and raises the count, then calls finish().
 */
#include "platform/graphics/RowBuffer.h"

#include <cctype>

bool RowBuffer::allocate(int width, int height, const PixelFormat& format, const ImageLimits& limits,
                         std::string* error, std::string_view what)
{
    if (!limits.allows(width, height, format.bytesPerPixel(), error))
        return false;
    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(width, height, format, error);
    if (rowBytes == 0)
        return false;
    what_ = std::string(what);
    std::string named = what_;
    // The name lands inside a longer message, so "The PNG image" becomes "the PNG image"; the cast
    // keeps tolower() defined for negative char values.
    if (!named.empty())
        named[0] = char(std::tolower(static_cast<unsigned char>(named[0])));
    pixels_ = PixelBuffer::allocate(rowBytes * std::size_t(height), error,
                                    named + " of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (!pixels_)
        return false;
    width_ = width;
    height_ = height;
    format_ = format;
    bytesPerRow_ = rowBytes;
    rowsDone_ = 0;
    return true;
}

std::shared_ptr<const Bitmap> RowBuffer::finish(ColorSpace colorSpace, std::string* error)
{
    if (!pixels_ || rowsDone_ < height_) {
        if (error)
            *error = shortfall();
        return nullptr;
    }
    // The buffer is moved out, so row() must not be used after this.
    return Bitmap::makeWithBuffer(width_, height_, format_, std::move(pixels_), bytesPerRow_, std::move(colorSpace), error);
}

std::string RowBuffer::shortfall() const
{
    return what_ + " ends after " + std::to_string(rowsDone_) + " of " + std::to_string(height_) + " rows";
}
