/*
 * Validates pixel layouts and wraps pixel memory in immutable bitmaps. The factories differ in
 * where the memory comes from, but they converge on adopt(), which checks the layout and the
 * buffer length before it creates the object. makeCopy() also checks the layout up front, because
 * it needs the row length to allocate and copy. Failures come back as null or 0, and a shared
 * owner keeps the memory alive as long as a bitmap points into it.
 */
#include "platform/graphics/Bitmap.h"

#include <cstring>

namespace {

void setError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

} // namespace

std::size_t Bitmap::checkedBytesPerRow(int width, int height, const PixelFormat& format,
                                       std::string* error)
{
    if (width <= 0 || height <= 0) {
        setError(error, "Image size " + std::to_string(width) + " x " + std::to_string(height)
                            + " is empty or negative");
        return 0;
    }
    if (width > kMaxSide || height > kMaxSide) {
        setError(error, "Image size " + std::to_string(width) + " x " + std::to_string(height)
                            + " exceeds the limit of " + std::to_string(kMaxSide) + " pixels per side");
        return 0;
    }
    // The side limit of 2^20 has been applied by now, so the product is at most 2^40. It fits 64
    // bits but could overflow an int.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > kMaxPixels) {
        setError(error, "Image of " + std::to_string(pixels) + " pixels exceeds the limit of "
                            + std::to_string(kMaxPixels) + " pixels");
        return 0;
    }
    const std::uint64_t bytes = pixels * std::uint64_t(format.bytesPerPixel());
    // This is a separate limit because the pixel limit ignores depth: 1,000,000,000 pixels pass at
    // 8 bytes each (8,000,000,000 of 8,589,934,592) but fail at 16.
    if (bytes > kMaxBytes) {
        setError(error, "Image of " + std::to_string(bytes) + " bytes exceeds the limit of "
                            + std::to_string(kMaxBytes) + " bytes");
        return 0;
    }
    return std::size_t(width) * std::size_t(format.bytesPerPixel());
}

std::size_t Bitmap::checkedLayout(int width, int height, const PixelFormat& format, std::size_t& bytesPerRow,
                                  std::string* error)
{
    const std::size_t packed = checkedBytesPerRow(width, height, format, error);
    // A result of 0 means failure, with the message already set by the call above.
    if (packed == 0)
        return 0;
    // bytesPerRow is passed by reference, so the caller sees 0 replaced by the packed length and
    // can use it for its own arithmetic.
    if (bytesPerRow == 0)
        bytesPerRow = packed;
    // Longer rows are accepted, and the excess is padding. A row of 100 pixels at 4 bytes needs at
    // least 400.
    if (bytesPerRow < packed) {
        setError(error, "Row length " + std::to_string(bytesPerRow) + " is too short for "
                            + std::to_string(width) + " pixels of " + format.description());
        return 0;
    }
    return packed;
}

std::shared_ptr<const Bitmap> Bitmap::adopt(int width, int height, const PixelFormat& format,
                                            std::shared_ptr<const void> storage, const std::uint8_t* data,
                                            std::size_t available, std::size_t bytesPerRow,
                                            ColorSpace colorSpace, std::string* error)
{
    const std::size_t packed = checkedLayout(width, height, format, bytesPerRow, error);
    if (packed == 0)
        return nullptr;
    // The last row needs no padding after it. Three rows of 400 packed bytes, 512 apart, need 2 *
    // 512 + 400 = 1424 bytes, not 1536. checkedLayout() has ensured that height is at least 1 and
    // bytesPerRow is no longer 0.
    const std::size_t needed = bytesPerRow * std::size_t(height - 1) + packed;
    if (!storage || !data || available < needed) {
        setError(error, "Pixel buffer is too small for " + std::to_string(width) + " x "
                            + std::to_string(height) + " pixels");
        return nullptr;
    }
    std::shared_ptr<Bitmap> bitmap;
    // The constructor is private, which std::make_shared could not reach, so the object is created
    // with new inside this member. It stays non-const while the fields are filled and is handed
    // out as const.
    if (!withMemory([&] { bitmap.reset(new Bitmap); }, error, "the image"))
        return nullptr;
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->format_ = format;
    bitmap->bytesPerRow_ = bytesPerRow;
    bitmap->colorSpace_ = std::move(colorSpace);
    // data_ may point into the middle of the block that storage_ owns, as it does for makeShared()
    // with an offset.
    bitmap->data_ = data;
    bitmap->storage_ = std::move(storage);
    return bitmap;
}

std::shared_ptr<const Bitmap> Bitmap::make(int width, int height, const PixelFormat& format,
                                           std::vector<std::uint8_t> pixels, std::size_t bytesPerRow,
                                           ColorSpace colorSpace, std::string* error)
{
    // The vector moves into a shared block, so its pixels are not copied, and the rest is the case
    // of makeShared() with offset 0.
    std::shared_ptr<const std::vector<std::uint8_t>> shared;
    if (!withMemory([&] { shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels)); }, error,
                    "the image"))
        return nullptr;
    return makeShared(width, height, format, std::move(shared), bytesPerRow, 0, std::move(colorSpace), error);
}

std::shared_ptr<const Bitmap> Bitmap::makeWithBuffer(int width, int height, const PixelFormat& format, PixelBuffer pixels,
                                           std::size_t bytesPerRow, ColorSpace colorSpace, std::string* error)
{
    // Taken first, because share() consumes the buffer.
    const std::size_t size = pixels.size();
    std::shared_ptr<const std::uint8_t> shared;
    if (!withMemory([&] { shared = std::move(pixels).share(); }, error, "the image"))
        return nullptr;
    // The address is saved before shared is moved into the call, since arguments are evaluated in
    // no fixed order.
    const std::uint8_t* data = shared.get();
    return adopt(width, height, format, std::move(shared), data, size, bytesPerRow, std::move(colorSpace), error);
}

std::shared_ptr<const Bitmap> Bitmap::makeWithStorage(int width, int height, const PixelFormat& format,
                                                      std::shared_ptr<const void> storage, const std::uint8_t* data,
                                                      std::size_t size, std::size_t bytesPerRow, ColorSpace colorSpace,
                                                      std::string* error)
{
    // adopt() would refuse these too, but with a message about a buffer that is too small.
    if (!storage || !data) {
        setError(error, "No pixels to adopt");
        return nullptr;
    }
    return adopt(width, height, format, std::move(storage), data, size, bytesPerRow, std::move(colorSpace), error);
}

std::shared_ptr<const Bitmap> Bitmap::makeShared(int width, int height, const PixelFormat& format,
                                                 std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                                                 std::size_t bytesPerRow, std::size_t offset,
                                                 ColorSpace colorSpace, std::string* error)
{
    // An offset past the end must stop here, or the unsigned subtraction below would wrap to a
    // huge length. An offset equal to the size leaves 0 bytes, which adopt() rejects.
    if (!pixels || offset > pixels->size()) {
        setError(error, "Pixel buffer is too small for " + std::to_string(width) + " x "
                            + std::to_string(height) + " pixels");
        return nullptr;
    }
    const std::uint8_t* data = pixels->data() + offset;
    const std::size_t available = pixels->size() - offset;
    return adopt(width, height, format, std::move(pixels), data, available, bytesPerRow, std::move(colorSpace),
                 error);
}

std::shared_ptr<const Bitmap> Bitmap::makeCopy(int width, int height, const PixelFormat& format,
                                               const void* data, std::size_t bytesPerRow,
                                               ColorSpace colorSpace, std::string* error)
{
    // The length of the source cannot be checked: the caller must provide bytesPerRow * (height -
    // 1) + packed readable bytes.
    const std::size_t packed = checkedLayout(width, height, format, bytesPerRow, error);
    if (packed == 0)
        return nullptr;
    if (!data) {
        setError(error, "No pixels to copy");
        return nullptr;
    }
    // The copy is tightly packed whatever the source's row length, so padding is not kept.
    PixelBuffer pixels = PixelBuffer::allocate(packed * std::size_t(height), error,
                                               "a copy of " + std::to_string(width) + " x " + std::to_string(height)
                                                   + " pixels");
    if (!pixels)
        return nullptr;
    const auto* source = static_cast<const std::uint8_t*>(data);
    // Source and copy advance by different steps, so the rows are copied one by one. With 512-byte
    // source rows and 400 packed, row 2 moves from offset 1024 to 800.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + packed * std::size_t(y), source + bytesPerRow * std::size_t(y), packed);
    return makeWithBuffer(width, height, format, std::move(pixels), packed, std::move(colorSpace), error);
}

std::shared_ptr<const Bitmap> Bitmap::withColorSpace(ColorSpace colorSpace) const
{
    // The copy constructor duplicates the fields, storage_ included, so both bitmaps own the same
    // pixels and either may be released first. Running out of memory answers null without a
    // message.
    std::shared_ptr<Bitmap> copy;
    if (!withMemory([&] { copy.reset(new Bitmap(*this)); }, nullptr, "the image"))
        return nullptr;
    copy->colorSpace_ = std::move(colorSpace);
    return copy;
}

bool Bitmap::samePixels(const Bitmap& other) const
{
    if (width_ != other.width_ || height_ != other.height_ || !(format_ == other.format_))
        return false;
    // Padding is left out and row() applies each bitmap's own row length, so a padded and a packed
    // bitmap can match.
    const std::size_t packed = std::size_t(width_) * std::size_t(bytesPerPixel());
    for (int y = 0; y < height_; ++y) {
        // This compares bytes, not numbers: in float formats 0.0 and -0.0 differ, while NaNs with
        // the same bits match.
        if (std::memcmp(row(y), other.row(y), packed) != 0)
            return false;
    }
    return true;
}
