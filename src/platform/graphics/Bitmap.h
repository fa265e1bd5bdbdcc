#pragma once

#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/graphics/Size.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An immutable raster image: width × height pixels in one PixelFormat, rows top row first,
// bytesPerRow bytes apart (at least width × bytesPerPixel). The pixel buffer is shared and
// never written once the bitmap exists, so copies of a std::shared_ptr<const Bitmap> may be
// read from any thread.
//
// Every factory validates its input and answers null with a message in *error (when given)
// instead of throwing: zero or negative sizes, sizes past the limits below, a row length too
// short for the format, a buffer too small for the rows, or no memory left.
class Bitmap
{
public:
    // Hard limits for any bitmap: far above the 40-megapixel photos the application
    // edits, low enough that a hostile file cannot ask for unbounded memory.
    static constexpr std::uint64_t kMaxPixels = 1'000'000'000ull;
    static constexpr std::uint64_t kMaxBytes = 8ull << 30;
    static constexpr int kMaxSide = 1 << 20;

    // Checks width, height and the format against the limits and answers the tightly
    // packed row length, or 0 with a message in *error.
    static std::size_t checkedBytesPerRow(int width, int height, const PixelFormat& format,
                                          std::string* error = nullptr);
    // As checkedBytesPerRow, and also checks a caller's row length (0 becomes the packed
    // length) against it.
    static std::size_t checkedLayout(int width, int height, const PixelFormat& format, std::size_t& bytesPerRow,
                                     std::string* error = nullptr);

    // Adopts pixels (moved in). bytesPerRow 0 means tightly packed.
    static std::shared_ptr<const Bitmap> make(int width, int height, const PixelFormat& format,
                                              std::vector<std::uint8_t> pixels,
                                              std::size_t bytesPerRow = 0,
                                              ColorSpace colorSpace = ColorSpace::sRGB(),
                                              std::string* error = nullptr);
    // Adopts uncleared memory a decoder has filled (see PixelBuffer). bytesPerRow 0 means
    // tightly packed.
    static std::shared_ptr<const Bitmap> makeWithBuffer(int width, int height, const PixelFormat& format, PixelBuffer pixels,
                                              std::size_t bytesPerRow = 0,
                                              ColorSpace colorSpace = ColorSpace::sRGB(),
                                              std::string* error = nullptr);
    // Shares an existing immutable buffer; the rows start at pixels->data() + offset.
    static std::shared_ptr<const Bitmap> makeShared(int width, int height, const PixelFormat& format,
                                                    std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                                                    std::size_t bytesPerRow, std::size_t offset = 0,
                                                    ColorSpace colorSpace = ColorSpace::sRGB(),
                                                    std::string* error = nullptr);
    // Adopts rows another owner keeps alive (a decoding library's image held in storage):
    // size bytes from data are readable and stay unchanged while the bitmap lives.
    static std::shared_ptr<const Bitmap> makeWithStorage(int width, int height, const PixelFormat& format,
                                                         std::shared_ptr<const void> storage, const std::uint8_t* data,
                                                         std::size_t size, std::size_t bytesPerRow,
                                                         ColorSpace colorSpace = ColorSpace::sRGB(),
                                                         std::string* error = nullptr);
    // Copies rows from memory the caller keeps.
    static std::shared_ptr<const Bitmap> makeCopy(int width, int height, const PixelFormat& format,
                                                  const void* data, std::size_t bytesPerRow,
                                                  ColorSpace colorSpace = ColorSpace::sRGB(),
                                                  std::string* error = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {double(width_), double(height_)}; }
    std::uint64_t pixelCount() const { return std::uint64_t(width_) * std::uint64_t(height_); }

    const PixelFormat& format() const { return format_; }
    int bitsPerComponent() const { return format_.bitsPerComponent(); }
    int bitsPerPixel() const { return format_.bitsPerPixel(); }
    int bytesPerPixel() const { return format_.bytesPerPixel(); }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    AlphaLayout alphaLayout() const { return format_.alpha; }
    bool hasAlpha() const { return format_.hasAlpha(); }
    bool isFloat() const { return format_.isFloat(); }
    ByteOrder16 byteOrder16() const { return format_.byteOrder16; }
    const ColorSpace& colorSpace() const { return colorSpace_; }

    // First byte of the top row; row(y) is row y counted from the top.
    const std::uint8_t* data() const { return data_; }
    // Checked in debug builds.
    const std::uint8_t* row(int y) const
    {
        Q_ASSERT_X(y >= 0 && y < height_, "Bitmap::row", "row outside the bitmap");
        return data_ + std::size_t(y) * bytesPerRow_;
    }
    // The same pixels under another colour-space tag (no pixel is converted or copied).
    std::shared_ptr<const Bitmap> withColorSpace(ColorSpace colorSpace) const;

    // Same size, format and pixel values, ignoring row padding and the colour space.
    bool samePixels(const Bitmap& other) const;

private:
    Bitmap() = default;
    static std::shared_ptr<const Bitmap> adopt(int width, int height, const PixelFormat& format,
                                               std::shared_ptr<const void> storage, const std::uint8_t* data,
                                               std::size_t available, std::size_t bytesPerRow,
                                               ColorSpace colorSpace, std::string* error);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_;
    std::size_t bytesPerRow_ = 0;
    ColorSpace colorSpace_;
    // Owns the memory data_ points into (a vector or a PixelBuffer's block).
    std::shared_ptr<const void> storage_;
    const std::uint8_t* data_ = nullptr;
};
