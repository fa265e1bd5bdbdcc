/*
 * Allocates the pixel buffer itself and hands it to the context together with a deleter, so the
 * memory lives as long as the context.
 */
#include "kit/CreateARGBBitmapContext.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

std::unique_ptr<BitmapContext> CreateARGBBitmapContext(std::size_t pixelsWide, std::size_t pixelsHigh)
{
    const std::size_t bytesPerRow = pixelsWide * 4;
    void* buffer = nullptr;
    // The row size above may already have wrapped; this test catches that before the value sizes
    // an allocation.
    const bool overflows = pixelsWide > std::numeric_limits<std::size_t>::max() / 4
        || (pixelsHigh != 0 && bytesPerRow > std::numeric_limits<std::size_t>::max() / pixelsHigh);
    // calloc may answer null for zero bytes, which would read as a failure, so an empty picture
    // asks for one byte.
    if (!overflows)
        buffer = std::calloc(bytesPerRow * pixelsHigh == 0 ? 1 : bytesPerRow * pixelsHigh, 1);
    if (!buffer) {
        std::fputs("Memory not allocated!", stderr);
        return nullptr;
    }
    std::unique_ptr<BitmapContext> context;
    // The context takes int sides; larger ones leave it null and end in the failure branch below.
    if (pixelsWide <= std::size_t(std::numeric_limits<int>::max())
        && pixelsHigh <= std::size_t(std::numeric_limits<int>::max())) {
        context = BitmapContext::makeWithData(buffer, int(pixelsWide), int(pixelsHigh), bytesPerRow,
                                              PixelFormat::argb8(), ColorSpace::deviceRGB(), nullptr,
                                              [](void* data) { std::free(data); });
    }
    if (!context) {
        std::free(buffer);
        std::fputs("Context not created!", stderr);
        return nullptr;
    }
    return context;
}
