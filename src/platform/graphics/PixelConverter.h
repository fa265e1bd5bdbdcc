#pragma once

#include "platform/graphics/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class Bitmap;

// Moves pixels between any PixelFormat and rows of four floats (red, green, blue, alpha;
// 1.0 is full scale for every component type). Integer components round to nearest on the
// way back and are clamped; float components are kept as they are. Runs on the caller's
// thread and keeps no state.
class PixelConverter
{
public:
    // Reads count pixels. With premultiplied true the floats come out premultiplied by alpha
    // whatever the format stores; with false they come out as stored (straight for straight
    // formats). Formats without alpha read alpha 1.0.
    static void loadRow(const PixelFormat& format, const std::uint8_t* source, int count, float* rgba,
                        bool premultiplied = true);
    // Writes count pixels. rgbaPremultiplied says what the floats hold; straight formats get
    // colour divided by alpha, formats without alpha drop alpha (skipped components are set to
    // full scale).
    static void storeRow(const PixelFormat& format, const float* rgba, int count, std::uint8_t* dest,
                         bool rgbaPremultiplied = true);

    // The bitmap's pixels in another format (same size and colour space). Straight alpha stays
    // straight when both formats are straight, so colours under alpha 0 survive; an identical
    // format answers the bitmap itself.
    static std::shared_ptr<const Bitmap> convert(const std::shared_ptr<const Bitmap>& bitmap,
                                                 const PixelFormat& format, std::string* error = nullptr);
};
