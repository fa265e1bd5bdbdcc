#pragma once

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// The size an image will be scaled down to anyway. A decoder may then give fewer pixels, in
// the image's shape, as long as both sides stay at or above these: it skips resolution levels,
// decodes at a fraction of the size, or scales rows down as it reads them, and a large file is
// never decoded whole. Zero (the default) asks for the image as stored.
struct DecodeTarget
{
    double width = 0;
    double height = 0;

    bool reduces() const { return width > 0 && height > 0; }
    // The shortest side a decoder that halves the image may go down to for width x height
    // pixels; 0 when nothing is to be reduced.
    int minimumSide(std::int64_t imageWidth, std::int64_t imageHeight) const
    {
        if (!reduces() || imageWidth <= 0 || imageHeight <= 0)
            return 0;
        const double factor = std::max(width / double(imageWidth), height / double(imageHeight));
        if (factor >= 1)
            return 0;
        return int(std::ceil(double(std::min(imageWidth, imageHeight)) * factor - 1e-9));
    }
    // The target for an image of width x height pixels to be shown with its longest side at
    // `longestSide` (nothing to reduce when it is no longer than that).
    static DecodeTarget forLongestSide(double longestSide, std::int64_t imageWidth, std::int64_t imageHeight)
    {
        const double longest = double(std::max(imageWidth, imageHeight));
        if (!(longestSide > 0) || longest <= longestSide)
            return {};
        const double factor = longestSide / longest;
        return {double(imageWidth) * factor, double(imageHeight) * factor};
    }
};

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

    // For decoders that cannot read a file through before they take its memory (JPEG 2000,
    // OpenEXR, camera raw): the same bound is a refusal. A decode that takes more than 512 MB
    // needs a stored byte for every 512 it takes; a file of a few hundred bytes may declare a
    // valid image of gigapixels (empty packets or chunks), which no photo does.
    static bool plausible(std::int64_t width, std::int64_t height, std::uint64_t decodeBytes, std::uint64_t fileBytes,
                          std::string_view format, std::string* error)
    {
        if (!checkBeforeTaking(decodeBytes, fileBytes))
            return true;
        if (error)
            *error = "The " + std::string(format) + " file of " + std::to_string(fileBytes)
                + " bytes is too small for its " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels, which would take " + std::to_string(decodeBytes >> 20) + " MB";
        return false;
    }
    static constexpr std::uint64_t kCheckFirstAbove = 512ull << 20;
    static constexpr std::uint64_t kCheckFirstRatio = 512;

    // Decoded bytes per stored byte, at most, of the codings whose bound is known.
    static constexpr std::uint64_t kRawRatio = 1;
    static constexpr std::uint64_t kPackBitsRatio = 64;   // 2 bytes repeat one byte 128 times
    static constexpr std::uint64_t kDeflateRatio = 1032;  // a 258-byte match in 2 bits
    static constexpr std::uint64_t kLzwRatio = 4096;      // a 12-bit code names at most 4096 bytes
};
