#pragma once

#include <string>

// Type of one colour or alpha component.
enum class ComponentType : unsigned char {
    UInt8,   // 0..255
    UInt16,  // 0..65535, in the byte order of PixelFormat::byteOrder16
    Float32, // 0.0..1.0 nominal, host byte order, values outside are kept
};

// Where alpha sits in a pixel and what it means. Pixels always hold red, green and blue in
// that order; "first" and "last" place the fourth component before or after them in memory.
enum class AlphaLayout : unsigned char {
    None,               // R G B, three components, opaque
    NoneSkipFirst,      // x R G B, the first component is ignored, opaque
    NoneSkipLast,       // R G B x, the last component is ignored, opaque
    PremultipliedFirst, // A R G B, colour already multiplied by alpha
    PremultipliedLast,  // R G B A, colour already multiplied by alpha
    First,              // A R G B, straight (not premultiplied) alpha
    Last,               // R G B A, straight (not premultiplied) alpha
};

// Byte order of 16-bit components in memory. Little is the host order on every machine
// we build for; Big is the order of 16-bit PNG and of big-endian TIFF files.
enum class ByteOrder16 : unsigned char { Little, Big };

// The memory layout of one pixel. Rows are stored top row first; a row may have padding
// after its last pixel (Bitmap::bytesPerRow).
struct PixelFormat
{
    ComponentType component = ComponentType::UInt8;
    AlphaLayout alpha = AlphaLayout::PremultipliedLast;
    ByteOrder16 byteOrder16 = ByteOrder16::Little;

    int bytesPerComponent() const
    {
        return component == ComponentType::UInt8 ? 1 : component == ComponentType::UInt16 ? 2 : 4;
    }
    int bitsPerComponent() const { return bytesPerComponent() * 8; }
    int componentsPerPixel() const { return alpha == AlphaLayout::None ? 3 : 4; }
    int bytesPerPixel() const { return bytesPerComponent() * componentsPerPixel(); }
    int bitsPerPixel() const { return bytesPerPixel() * 8; }
    bool isFloat() const { return component == ComponentType::Float32; }

    // True when the fourth component carries alpha (premultiplied or straight).
    bool hasAlpha() const
    {
        return alpha == AlphaLayout::PremultipliedFirst || alpha == AlphaLayout::PremultipliedLast
            || alpha == AlphaLayout::First || alpha == AlphaLayout::Last;
    }
    bool isPremultiplied() const
    {
        return alpha == AlphaLayout::PremultipliedFirst || alpha == AlphaLayout::PremultipliedLast;
    }
    // Component index of red (green and blue follow) and of alpha (-1 without alpha).
    int redIndex() const
    {
        return (alpha == AlphaLayout::NoneSkipFirst || alpha == AlphaLayout::PremultipliedFirst
                || alpha == AlphaLayout::First) ? 1 : 0;
    }
    int alphaIndex() const
    {
        if (!hasAlpha())
            return -1;
        return redIndex() == 1 ? 0 : 3;
    }

    // 8-bit A, R, G, B in memory, premultiplied.
    static PixelFormat argb8() { return {ComponentType::UInt8, AlphaLayout::PremultipliedFirst}; }
    // 8-bit R, G, B, A in memory, premultiplied.
    static PixelFormat rgba8() { return {ComponentType::UInt8, AlphaLayout::PremultipliedLast}; }
    static PixelFormat rgba16() { return {ComponentType::UInt16, AlphaLayout::PremultipliedLast}; }
    static PixelFormat rgbaF() { return {ComponentType::Float32, AlphaLayout::PremultipliedLast}; }

    std::string description() const;

    friend bool operator==(const PixelFormat& l, const PixelFormat& r)
    {
        return l.component == r.component && l.alpha == r.alpha
            && (l.component != ComponentType::UInt16 || l.byteOrder16 == r.byteOrder16);
    }
};
