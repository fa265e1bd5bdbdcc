/*
 * Converts pixel rows between memory layouts by way of four floats per pixel. loadRow and storeRow
 * pick a template instance from the component type and byte order, so the loops carry no such test
 * per component. convert joins them: it loads each source row into one reused scratch row and
 * stores it to the new buffer. Both calls must agree on whether the floats are premultiplied, so
 * convert decides that once for the whole bitmap.
 */
#include "platform/graphics/PixelConverter.h"

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

template <typename T, bool Swap>
inline float readComponent(const std::uint8_t* p)
{
    T value;
    // Copied rather than dereferenced, because the bytes need not be aligned for T.
    std::memcpy(&value, p, sizeof(T));
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return float(value) * (1.0f / 255.0f);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        if constexpr (Swap)
            value = std::uint16_t((value >> 8) | (value << 8));
        return float(value) * (1.0f / 65535.0f);
    } else {
        return value;
    }
}

template <typename T, bool Swap>
inline void writeComponent(std::uint8_t* p, float v)
{
    if constexpr (std::is_same_v<T, float>) {
        std::memcpy(p, &v, sizeof(float));
    } else {
        constexpr float maxValue = std::is_same_v<T, std::uint8_t> ? 255.0f : 65535.0f;
        // NaN compares false and lands on 0.
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // Clamping comes first because casting an out-of-range float to an integer is undefined.
        // Adding 0.5 rounds to nearest: 0.5 in 8 bits is 127.5 + 0.5, stored as 128.
        T value = T(clamped * maxValue + 0.5f);
        if constexpr (Swap)
            value = T((value >> 8) | (value << 8));
        std::memcpy(p, &value, sizeof(T));
    }
}

template <typename T, bool Swap>
void loadTyped(const PixelFormat& f, const std::uint8_t* src, int count, float* out, bool premultiply)
{
    const int step = f.bytesPerPixel();
    const int r = f.redIndex() * int(sizeof(T));
    // Negative when the format has no alpha, so it may be used only behind hasAlpha.
    const int a = f.alphaIndex() * int(sizeof(T));
    const bool hasAlpha = f.hasAlpha();
    // Only straight alpha needs multiplying: red 255 with alpha 51 loads as 0.2 and 0.2. Colour
    // that is stored premultiplied is never divided here, even when premultiplied is false.
    const bool multiply = premultiply && hasAlpha && !f.isPremultiplied();
    for (int i = 0; i < count; ++i, src += step, out += 4) {
        out[0] = readComponent<T, Swap>(src + r);
        out[1] = readComponent<T, Swap>(src + r + sizeof(T));
        out[2] = readComponent<T, Swap>(src + r + 2 * sizeof(T));
        out[3] = hasAlpha ? readComponent<T, Swap>(src + a) : 1.0f;
        if (multiply) {
            out[0] *= out[3];
            out[1] *= out[3];
            out[2] *= out[3];
        }
    }
}

template <typename T, bool Swap>
void storeTyped(const PixelFormat& f, const float* in, int count, std::uint8_t* dst, bool inPremultiplied)
{
    const int step = f.bytesPerPixel();
    const int r = f.redIndex() * int(sizeof(T));
    const int a = f.alphaIndex() * int(sizeof(T));
    const bool hasAlpha = f.hasAlpha();
    // Premultiplied floats going to a format without alpha are not divided, so half-transparent
    // white comes out as mid grey, as if laid over black. Straight floats are not multiplied here
    // either; a premultiplied format needs floats that already are.
    const bool divide = inPremultiplied && hasAlpha && !f.isPremultiplied();
    // Byte offset of the ignored component; it stays -1 for three-component pixels, which have no
    // such byte to fill.
    int skip = -1;
    if (f.alpha == AlphaLayout::NoneSkipFirst)
        skip = 0;
    else if (f.alpha == AlphaLayout::NoneSkipLast)
        skip = 3 * int(sizeof(T));
    for (int i = 0; i < count; ++i, in += 4, dst += step) {
        float red = in[0], green = in[1], blue = in[2];
        if (divide) {
            if (in[3] > 0.0f) {
                const float inverse = 1.0f / in[3];
                red *= inverse;
                green *= inverse;
                blue *= inverse;
            } else {
                // Colour cannot be recovered from zero alpha, and dividing would give infinities
                // or NaN.
                red = green = blue = 0.0f;
            }
        }
        writeComponent<T, Swap>(dst + r, red);
        writeComponent<T, Swap>(dst + r + sizeof(T), green);
        writeComponent<T, Swap>(dst + r + 2 * sizeof(T), blue);
        if (hasAlpha)
            writeComponent<T, Swap>(dst + a, in[3]);
        else if (skip >= 0)
            writeComponent<T, Swap>(dst + skip, 1.0f);
    }
}

constexpr bool kHostIsLittle = std::endian::native == std::endian::little;

bool needsSwap(const PixelFormat& f)
{
    // True when the stored order differs from the host's: big-endian data on a little-endian
    // machine is swapped, little-endian data is not.
    return (f.byteOrder16 == ByteOrder16::Little) != kHostIsLittle;
}

} // namespace

void PixelConverter::loadRow(const PixelFormat& f, const std::uint8_t* source, int count, float* rgba,
                             bool premultiplied)
{
    switch (f.component) {
    case ComponentType::UInt8:
        return loadTyped<std::uint8_t, false>(f, source, count, rgba, premultiplied);
    case ComponentType::UInt16:
        if (needsSwap(f))
            return loadTyped<std::uint16_t, true>(f, source, count, rgba, premultiplied);
        return loadTyped<std::uint16_t, false>(f, source, count, rgba, premultiplied);
    case ComponentType::Float32:
        // Floats are in host order by definition, so byteOrder16 is not consulted.
        return loadTyped<float, false>(f, source, count, rgba, premultiplied);
    }
}

void PixelConverter::storeRow(const PixelFormat& f, const float* rgba, int count, std::uint8_t* dest,
                              bool rgbaPremultiplied)
{
    switch (f.component) {
    case ComponentType::UInt8:
        return storeTyped<std::uint8_t, false>(f, rgba, count, dest, rgbaPremultiplied);
    case ComponentType::UInt16:
        if (needsSwap(f))
            return storeTyped<std::uint16_t, true>(f, rgba, count, dest, rgbaPremultiplied);
        return storeTyped<std::uint16_t, false>(f, rgba, count, dest, rgbaPremultiplied);
    case ComponentType::Float32:
        return storeTyped<float, false>(f, rgba, count, dest, rgbaPremultiplied);
    }
}

std::shared_ptr<const Bitmap> PixelConverter::convert(const std::shared_ptr<const Bitmap>& bitmap,
                                                      const PixelFormat& format, std::string* error)
{
    if (!bitmap) {
        if (error)
            *error = "No bitmap to convert";
        return nullptr;
    }
    // No copy is made: the caller shares the same bitmap. byteOrder16 counts in this comparison
    // only for 16-bit components.
    if (bitmap->format() == format)
        return bitmap;
    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(bitmap->width(), bitmap->height(), format, error);
    if (rowBytes == 0)
        return nullptr;
    // Straight to straight keeps colour under transparent pixels.
    const PixelFormat& from = bitmap->format();
    // Premultiplying would turn a colour under alpha 0 into black for good. If either side is not
    // straight, the floats are premultiplied, and storeRow divides again where the target is
    // straight.
    const bool keepStraight = from.hasAlpha() && !from.isPremultiplied() && format.hasAlpha()
        && !format.isPremultiplied();
    const std::string what = "converting " + std::to_string(bitmap->width()) + " x "
        + std::to_string(bitmap->height()) + " pixels to " + format.description();
    PixelBuffer pixels = PixelBuffer::allocate(rowBytes * std::size_t(bitmap->height()), error, what);
    std::vector<float> scratch;
    // Four floats per pixel for a single row, so the working memory does not grow with the height.
    // If the pixel buffer failed, the scratch row is not attempted and the first error stands.
    if (!pixels || !withMemory([&] { scratch.resize(std::size_t(bitmap->width()) * 4); }, error, what))
        return nullptr;
    for (int y = 0; y < bitmap->height(); ++y) {
        loadRow(from, bitmap->row(y), bitmap->width(), scratch.data(), !keepStraight);
        storeRow(format, scratch.data(), bitmap->width(), pixels.data() + rowBytes * std::size_t(y),
                 !keepStraight);
    }
    // Only the layout changes; the colour space is passed on and no colour is converted.
    return Bitmap::makeWithBuffer(bitmap->width(), bitmap->height(), format, std::move(pixels), rowBytes,
                        bitmap->colorSpace(), error);
}
