#pragma once

#include "platform/graphics/PixelFormat.h"

namespace ci {

// Pixel layouts images are made from and rendered to. All are premultiplied; 16-bit
// components are little-endian.
enum class RenderFormat {
    ARGB8,  // 8-bit A, R, G, B
    RGBA16, // 16-bit R, G, B, A
    RGBAf,  // 32-bit float R, G, B, A
};

inline constexpr RenderFormat kCIFormatARGB8 = RenderFormat::ARGB8;
inline constexpr RenderFormat kCIFormatRGBA16 = RenderFormat::RGBA16;
inline constexpr RenderFormat kCIFormatRGBAf = RenderFormat::RGBAf;

inline PixelFormat pixelFormatFor(RenderFormat format)
{
    switch (format) {
    case RenderFormat::ARGB8:
        return PixelFormat::argb8();
    case RenderFormat::RGBA16:
        return PixelFormat::rgba16();
    case RenderFormat::RGBAf:
        break;
    }
    return PixelFormat::rgbaF();
}

} // namespace ci
