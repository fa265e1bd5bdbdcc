/*
 * Checks the layout arithmetic of bitmaps, the input that Bitmap::make refuses, and the conversion
 * of pixels between formats. Creation reports a refusal through a null result and an optional
 * error string, so the tests look at both. The conversion test goes through PixelConverter and
 * compares raw bytes, which makes component order and byte order part of what is checked.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelConverter.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Bitmap, DescribesItsLayout)
{
    struct Case
    {
        PixelFormat format;
        int bitsPerPixel;
        int red;
        int alpha;
    };
    // A skipped component still takes up space: NoneSkipLast at 16 bits has four components, 64
    // bits, but an alpha index of -1. Red moves to index 1 whenever alpha or the skipped component
    // comes first.
    const Case cases[] = {
        {{ComponentType::UInt8, AlphaLayout::PremultipliedFirst}, 32, 1, 0},
        {{ComponentType::UInt8, AlphaLayout::None}, 24, 0, -1},
        {{ComponentType::UInt16, AlphaLayout::NoneSkipLast}, 64, 0, -1},
        {{ComponentType::Float32, AlphaLayout::Last}, 128, 0, 3},
        {{ComponentType::UInt16, AlphaLayout::NoneSkipFirst}, 64, 1, -1},
    };
    for (const Case& c : cases) {
        // The buffer is exactly as long as tightly packed rows need: 3 x 2 pixels of 32 bits take
        // 24 bytes.
        auto bitmap = Bitmap::make(3, 2, c.format, std::vector<std::uint8_t>(3 * 2 * c.bitsPerPixel / 8));
        ASSERT_TRUE(bitmap) << c.format.description();
        EXPECT_EQ(bitmap->bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(bitmap->bytesPerRow(), std::size_t(3 * c.bitsPerPixel / 8));
        EXPECT_EQ(c.format.redIndex(), c.red);
        EXPECT_EQ(c.format.alphaIndex(), c.alpha);
    }
}

TEST(Bitmap, RefusesBadSizesAndShortBuffers)
{
    std::string error;
    EXPECT_FALSE(Bitmap::make(0, 5, PixelFormat::rgba8(), {}, 0, ColorSpace::sRGB(), &error));
    EXPECT_NE(error.find("empty"), std::string::npos);
    EXPECT_FALSE(Bitmap::make(-3, 5, PixelFormat::rgba8(), {}, 0, ColorSpace::sRGB(), &error));
    // These dimensions would need 40 GB. The message must name the limit although the buffer is
    // empty too, so the size has to be judged before the buffer's length.
    EXPECT_FALSE(Bitmap::make(100000, 100000, PixelFormat::rgba8(), {}, 0, ColorSpace::sRGB(), &error));
    EXPECT_NE(error.find("limit"), std::string::npos);
    // Sixteen pixels of 4 bytes need 64, so 63 is one byte short.
    EXPECT_FALSE(Bitmap::make(4, 4, PixelFormat::rgba8(), std::vector<std::uint8_t>(63), 0,
                              ColorSpace::sRGB(), &error));
    // The buffer is long enough here, but a stride of 8 cannot hold a row of 16 bytes.
    EXPECT_FALSE(Bitmap::make(4, 4, PixelFormat::rgba8(), std::vector<std::uint8_t>(64), 8,
                              ColorSpace::sRGB(), &error));
    // Padding is fine; the last row needs no padding.
    EXPECT_TRUE(Bitmap::make(4, 4, PixelFormat::rgba8(), std::vector<std::uint8_t>(20 * 3 + 16), 20));
}

TEST(Bitmap, SharesPixelsAndConvertsBetweenLayouts)
{
    std::vector<std::uint8_t> argb = {255, 10, 20, 30, 128, 64, 32, 16};
    auto bitmap = Bitmap::make(2, 1, PixelFormat::argb8(), argb);
    auto tagged = bitmap->withColorSpace(ColorSpace::genericRGB());
    // Equal data pointers show that retagging the colour space shares the pixels instead of
    // copying them.
    EXPECT_EQ(tagged->data(), bitmap->data());
    EXPECT_EQ(tagged->colorSpace().name, "Generic RGB");

    // 8-bit premultiplied ARGB -> 16-bit big-endian RGBA -> back: values survive.
    PixelFormat big16{ComponentType::UInt16, AlphaLayout::PremultipliedLast, ByteOrder16::Big};
    auto wide = PixelConverter::convert(bitmap, big16);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->data()[0], 10); // big-endian 10 * 257: high byte first
    EXPECT_EQ(wide->data()[1], 10);
    auto back = PixelConverter::convert(wide, PixelFormat::argb8());
    EXPECT_TRUE(back->samePixels(*bitmap));

    // Straight to straight keeps colour under zero alpha.
    auto straight = Bitmap::make(1, 1, {ComponentType::UInt8, AlphaLayout::Last}, {200, 100, 50, 0});
    // Going through premultiplied values would multiply the colour by zero alpha and lose it for
    // good.
    auto straightFloat = PixelConverter::convert(straight, {ComponentType::Float32, AlphaLayout::First});
    float values[4];
    // Copying the 16 bytes out avoids reading a byte buffer through a float pointer. Alpha comes
    // first in this layout, so red is values[1].
    std::memcpy(values, straightFloat->data(), 16);
    EXPECT_FLOAT_EQ(values[1], 200.0f / 255.0f);
    EXPECT_EQ(values[0], 0.0f);
}
