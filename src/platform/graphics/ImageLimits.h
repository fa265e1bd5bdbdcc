#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <string>
#include <string_view>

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

    // Refuses a declared size the file cannot hold, before anything is allocated for it.
    // `decodedBytes` is what a valid file of that size decodes to in the format's own sample
    // layout, `storedBytes` how many bytes the file has for it, and `maxRatio` the most
    // decoded bytes one stored byte can give in that coding (see the constants below).
    static bool fitsData(std::int64_t width, std::int64_t height, std::uint64_t decodedBytes,
                         std::uint64_t storedBytes, std::uint64_t maxRatio, std::string_view format,
                         std::string* error)
    {
        // 128-bit product: a lying header must not wrap around.
        if ((unsigned __int128)storedBytes * maxRatio >= decodedBytes)
            return true;
        if (error)
            *error = "The " + std::string(format) + " file is too short for its " + std::to_string(width) + " x "
                + std::to_string(height) + " pixels (" + std::to_string(storedBytes) + " bytes of image data)";
        return false;
    }

    // Whether a decoder should read a file through once without keeping its rows before it
    // takes memory for them: the image needs more than 512 MB and more than 512 bytes for each
    // byte of the file. A damaged or short file of that kind is then refused having cost one
    // row, so no small file costs more than 512 MB before it is refused; a photo never comes
    // near the ratio and is read once.
    static bool checkBeforeTaking(std::uint64_t outputBytes, std::uint64_t fileBytes)
    {
        return outputBytes > kCheckFirstAbove && outputBytes / kCheckFirstRatio > fileBytes;
    }
    static constexpr std::uint64_t kCheckFirstAbove = 512ull << 20;
    static constexpr std::uint64_t kCheckFirstRatio = 512;

    // Decoded bytes per stored byte, at most, of the codings whose bound is known.
    static constexpr std::uint64_t kRawRatio = 1;
    static constexpr std::uint64_t kPackBitsRatio = 64;   // 2 bytes repeat one byte 128 times
    static constexpr std::uint64_t kDeflateRatio = 1032;  // a 258-byte match in 2 bits
    static constexpr std::uint64_t kLzwRatio = 4096;      // a 12-bit code names at most 4096 bytes
};
