#pragma once

// A textured 24-megapixel JPEG for the application benchmarks.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/PixelFormat.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace bench {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

// Writes the photo into `folder`; answers its path, or an empty string when it cannot be written.
inline QString makePhoto(const QString& folder)
{
    std::vector<std::uint8_t> pixels(std::size_t(kPhotoWidth) * kPhotoHeight * 4);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * kPhotoWidth + x) * 4;
            const int v = (x * 7 + y * 13 + (x / 37) * (y / 29)) % 120;
            p[0] = std::uint8_t(60 + v);
            p[1] = std::uint8_t(110 + v / 2);
            p[2] = std::uint8_t(40 + (v * 3) % 90);
            p[3] = 255;
        }
    const QString path = folder + "/photo-24mp.jpg";
    auto destination = ImageDestination::createWithFile(path, "public.jpeg", 1);
    destination->addImage(Bitmap::make(kPhotoWidth, kPhotoHeight, PixelFormat::rgba8(), std::move(pixels)),
                          Dictionary{{"kCGImageDestinationLossyCompressionQuality", 0.9}});
    return destination->finalize() ? path : QString();
}

} // namespace bench
