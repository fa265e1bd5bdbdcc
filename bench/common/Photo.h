/*
 * Builds a synthetic picture in memory, computing each pixel from its relative position plus
 * pseudo-random grain, and hands it over as an AppImage.
 */
#pragma once

#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

// A photo-like picture: soft gradients, a disc and fine grain, 8-bit RGB as decoded.
inline std::shared_ptr<AppImage> photo(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    // The fixed seed makes every call with the same size give identical pixels, so runs stay
    // comparable.
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so grain runs from -8 to 7; all three colours share
            // it.
            const int grain = int(noise >> 28) - 8;
            const double u = double(x) / width, v = double(y) / height;
            // Measured in fractions of each side, so a 6000 × 4000 picture gets an ellipse, about
            // 849 by 566 pixels in half-axes.
            const bool disc = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.02;
            row[x * 4 + 0] = 255;
            row[x * 4 + 1] = std::uint8_t(std::clamp(int(60 + 150 * v) + grain + (disc ? 60 : 0), 0, 255));
            row[x * 4 + 2] = std::uint8_t(std::clamp(int(90 + 100 * u) + grain, 0, 255));
            row[x * 4 + 3] = std::uint8_t(std::clamp(int(200 - 120 * v) + grain - (disc ? 80 : 0), 0, 255));
        }
    }
    return AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
}

} // namespace bench
