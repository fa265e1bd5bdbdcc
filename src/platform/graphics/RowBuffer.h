#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"
#include "platform/graphics/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The rows of one image while a decoder fills them. allocate() checks the size against the
// limits and takes uncleared memory, so rows cost memory only as they arrive; the decoder
// writes rows from the top and counts them with setRowsDone(); finish() makes the bitmap
// only when every row arrived. A file that stops short is refused at its first missing row
// instead of being passed off with the rest left grey.
//
// For every decoder, ours and new ones: check the declared size with ImageLimits::fitsData
// where the coding allows, then allocate here, decode row by row, stop at the first row the
// library reports as damaged or short, and finish.
class RowBuffer
{
public:
    // `what` names the image in messages ("The PNG image"). False with a message when the
    // size is past the limits or the memory cannot be had.
    bool allocate(int width, int height, const PixelFormat& format, const ImageLimits& limits, std::string* error,
                  std::string_view what);

    int width() const { return width_; }
    int height() const { return height_; }
    const PixelFormat& format() const { return format_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // Row y counted from the top.
    std::uint8_t* row(int y) { return pixels_.data() + std::size_t(y) * bytesPerRow_; }

    // Rows [0, rows) hold decoded pixels.
    void setRowsDone(int rows) { rowsDone_ = rows; }
    int rowsDone() const { return rowsDone_; }
    // "<what> ends after N of H rows".
    std::string shortfall() const;

    // The bitmap (the buffer is handed over); null with "<what> ends after N of H rows" when
    // rows are missing.
    std::shared_ptr<const Bitmap> finish(ColorSpace colorSpace, std::string* error);

private:
    PixelBuffer pixels_;
    int width_ = 0;
    int height_ = 0;
    int rowsDone_ = 0;
    PixelFormat format_;
    std::size_t bytesPerRow_ = 0;
    std::string what_;
};
