#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <string>

// The most a decoder may allocate for one image. Every size read from a file is checked
// against these before any pixel memory is taken, so a hostile header cannot ask for more.
struct ImageLimits
{
    std::uint64_t maxPixels = Bitmap::kMaxPixels;
    std::uint64_t maxBytes = Bitmap::kMaxBytes;

    // Whether width × height pixels of bytesPerPixel bytes fit; a message in *error otherwise.
    bool allows(std::int64_t width, std::int64_t height, int bytesPerPixel, std::string* error) const
    {
        if (width <= 0 || height <= 0) {
            if (error)
                *error = "Image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
            return false;
        }
        if (width > Bitmap::kMaxSide || height > Bitmap::kMaxSide
            || std::uint64_t(width) * std::uint64_t(height) > maxPixels) {
            if (error)
                *error = "Image of " + std::to_string(width) + " x " + std::to_string(height)
                    + " pixels exceeds the limit of " + std::to_string(maxPixels) + " pixels";
            return false;
        }
        if (std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel) > maxBytes) {
            if (error)
                *error = "Image of " + std::to_string(width) + " x " + std::to_string(height)
                    + " pixels needs more than the limit of " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        return true;
    }
};
