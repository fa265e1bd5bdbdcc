#pragma once

#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bitmap;
class MatrixShaper8;
class QImage;

// Colour conversion of pixels between colour spaces, through LittleCMS.
//
// Pixels in memory are always RGB. A space without a profile stands for a built-in one: sRGB
// for colour, a grey of gamma 2.2 for "Gray". A grey space reads RGB pixels through its tone
// curve on all three channels, so grey numbers show as the same grey and colour painted over
// them still shows.
//
// Transforms are made once per pair of spaces, layout and intent and kept in a small cache;
// one transform may be applied from several threads at once. A pair that maps every 8-bit
// value onto itself (sRGB shown on an sRGB screen) converts nothing.
class ColorTransform
{
public:
    enum class Intent { Perceptual, RelativeColorimetric };
    // File samples converted into RGB when a file is decoded.
    enum class Source {
        CMYK,         // 0 is no ink
        InvertedCMYK, // full scale is no ink
        Lab,          // ICC encoding: L over the full scale, a and b offset by half (16-bit: version 2)
    };

    ~ColorTransform();
    ColorTransform(const ColorTransform&) = delete;
    ColorTransform& operator=(const ColorTransform&) = delete;

    // Pixels of `format` in space `from` into the same format in space `to`. Null when the
    // conversion cannot be made (a profile that does not read, or of another kind than RGB or
    // grey), with the reason in *error.
    static std::shared_ptr<const ColorTransform> between(const ColorSpace& from, const ColorSpace& to,
                                                         const PixelFormat& format,
                                                         Intent intent = Intent::Perceptual,
                                                         std::string* error = nullptr);

    // File samples (bytesPerSample 1 or 2, host order; with alpha, one more sample after the
    // colour ones, kept as straight alpha) into RGB pixels of `out` in sRGB, perceptual with
    // black-point compensation. CMYK needs the file's CMYK profile; Lab takes none. Null with
    // the reason in *error when the profile does not read or is not a CMYK one.
    static std::shared_ptr<const ColorTransform> fromSamples(Source source, int bytesPerSample, bool alpha,
                                                             const std::vector<std::uint8_t>* profile,
                                                             const PixelFormat& out, std::string* error = nullptr);

    // Converts count pixels; in and out may be the same memory.
    void apply(const void* in, void* out, std::size_t count) const;
    bool isIdentity() const { return handle_ == nullptr; }

    // The bitmap's pixels in another space, in the same format and tagged with that space;
    // the same pixels retagged when the two spaces agree. Null with *error when the
    // conversion cannot be made.
    static std::shared_ptr<const Bitmap> convert(const std::shared_ptr<const Bitmap>& bitmap, const ColorSpace& to,
                                                 Intent intent = Intent::Perceptual, std::string* error = nullptr);

    // Converts a picture in place (formats other than ARGB32 premultiplied or RGB32 become
    // ARGB32 premultiplied). False, leaving the numbers as they were, when the conversion
    // cannot be made.
    static bool convertImage(QImage& image, const ColorSpace& from, const ColorSpace& to,
                             Intent intent = Intent::Perceptual, std::string* error = nullptr);

    // Whether two spaces are the same profile (built-in RGB spaces are all sRGB).
    static bool sameSpace(const ColorSpace& a, const ColorSpace& b);

    // A profile's bytes for a space: its own, or the built-in one written out (sRGB or the
    // grey of gamma 2.2). Empty when none can be had.
    static std::vector<std::uint8_t> profileBytes(const ColorSpace& space);

    // The profile written with pixels stored as RGB: the space's own for RGB; for a grey
    // profile (colour was painted over a grey photo) an RGB profile with its tone curve, so the
    // grey shows as before; none for the built-in spaces.
    static std::shared_ptr<const std::vector<std::uint8_t>> rgbProfileToEmbed(const ColorSpace& space);

    // The first reason a profile cannot serve as a screen or printer space, or an empty string
    // when it can: the bytes must read as an RGB profile.
    static std::string outputProfileProblem(const std::vector<std::uint8_t>& profile);

private:
    friend struct ColorTransformMaker;
    // The layout of integer pixels with premultiplied alpha on one side of the conversion.
    struct Premultiplied
    {
        int bytesPerSample = 0; // 0: not premultiplied
        int samples = 0;
        int alpha = 0; // the alpha sample's index
        bool swapped16 = false;
    };
    ColorTransform(void* handle, std::size_t bytesPerPixel) : handle_(handle), bytesPerPixel_(bytesPerPixel) {}
    static std::shared_ptr<ColorTransform> made(void* handle, std::uint32_t inFormat, std::uint32_t outFormat);
    void applyStraight(const void* in, void* out, std::size_t count) const;

    void* handle_ = nullptr; // cmsHTRANSFORM; null converts nothing
    std::shared_ptr<const MatrixShaper8> matrixShaper_; // the same numbers, faster, in place
    std::size_t bytesPerPixel_ = 0;
    std::size_t outBytesPerPixel_ = 0;
    Premultiplied in_, out_;
};
