#pragma once

#include "platform/coreimage/Context.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <vector>

namespace ci::test {

// A premultiplied ARGB8 bitmap whose every pixel differs: a gradient with a varying alpha.
inline std::shared_ptr<const Bitmap> patternBitmap(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            const int alpha = 64 + (x * 7 + y * 13) % 192;
            p[0] = std::uint8_t(alpha);
            p[1] = std::uint8_t((x * 37 + y) % (alpha + 1));
            p[2] = std::uint8_t((y * 53 + x * 3) % (alpha + 1));
            p[3] = std::uint8_t((x * y + 5) % (alpha + 1));
        }
    }
    return Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels));
}

// The rectangle rendered as premultiplied float RGBA, rows top first.
inline std::vector<float> renderFloats(const Image& image, const Rect& rect, const RenderSettings& settings = {})
{
    Context context;
    context.setRenderSettings(settings);
    const int width = int(rect.width()), height = int(rect.height());
    std::vector<float> out(std::size_t(width) * height * 4, -1.0f);
    context.renderToBitmapRowBytesBoundsFormatColorSpace(image, out.data(), std::size_t(width) * 16, rect,
                                                         kCIFormatRGBAf, std::nullopt);
    return out;
}

// One pixel (x, y in the image's y-up space) of a render of rect.
inline std::vector<float> pixelAt(const std::vector<float>& rendered, const Rect& rect, int x, int y)
{
    const int width = int(rect.width()), height = int(rect.height());
    const int row = height - 1 - (y - int(rect.minY()));
    const float* p = &rendered[(std::size_t(row) * width + (x - int(rect.minX()))) * 4];
    return {p[0], p[1], p[2], p[3]};
}

} // namespace ci::test
