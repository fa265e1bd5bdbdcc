/*
 * Checks rendering of images through Context into raw buffers, new bitmaps, a bitmap context and a
 * QPainter, and the handling of colour-space options. The expected values rest on a few rules:
 * output colour is premultiplied by alpha, image coordinates have y up while memory holds the top
 * row first, and ARGB8 keeps alpha in byte 0. Bitmaps for exact comparison come from helpers whose
 * patterns vary from pixel to pixel, so that swapped rows or channels would show.
 */
#include "CoreImageTestSupport.h"

#include "platform/coreimage/Context.h"
#include "platform/coreimage/PixelOperationImageNode.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/PixelConverter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>

namespace ci {
namespace {

using test::patternBitmap;

// Premultiplied pixels in a render format, with values that use the format's full precision.
std::shared_ptr<const Bitmap> formatBitmap(RenderFormat format, int width, int height)
{
    const PixelFormat pixelFormat = pixelFormatFor(format);
    std::vector<float> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Alpha runs from 0.25 to 0.25 + 996 / 1329, just under 1, and each colour is alpha times
        // a fraction from 0 to 1. No colour therefore exceeds its alpha, as premultiplied data
        // requires. The fractions repeat at different prime lengths, which keeps the channels
        // distinct.
        const float alpha = 0.25f + float(i % 997) / 1329.0f;
        rgba[i + 0] = alpha * float(i % 89) / 88.0f;
        rgba[i + 1] = alpha * float(i % 61) / 60.0f;
        rgba[i + 2] = alpha * float(i % 13) / 12.0f;
        rgba[i + 3] = alpha;
    }
    const std::size_t rowBytes = std::size_t(width) * pixelFormat.bytesPerPixel();
    std::vector<std::uint8_t> pixels(rowBytes * height);
    for (int y = 0; y < height; ++y)
        PixelConverter::storeRow(pixelFormat, &rgba[std::size_t(y) * width * 4], width, &pixels[y * rowBytes], true);
    return Bitmap::make(width, height, pixelFormat, std::move(pixels));
}

TEST(ContextTest, RenderFormatsRoundTripABitmapExactly)
{
    for (RenderFormat format : {kCIFormatARGB8, kCIFormatRGBA16, kCIFormatRGBAf}) {
        const auto bitmap = formatBitmap(format, 37, 23);
        const Image image = Image::imageWithBitmap(bitmap);
        // Rows padded by 5 bytes, which must stay untouched.
        const std::size_t rowBytes = bitmap->bytesPerRow() + 5;
        // The marker byte makes a write into the padding noticeable. In ARGB8 a row has 37 * 4 =
        // 148 bytes of pixels and 153 in all; the odd stride also puts some rows of 16-bit and
        // float pixels at misaligned addresses.
        std::vector<std::uint8_t> out(rowBytes * 23, 0xAB);
        Context context;
        ASSERT_TRUE(context.renderToBitmapRowBytesBoundsFormatColorSpace(image, out.data(), rowBytes, image.extent(),
                                                                         format, std::nullopt));
        for (int y = 0; y < 23; ++y) {
            EXPECT_EQ(std::memcmp(&out[y * rowBytes], bitmap->row(y), bitmap->bytesPerRow()), 0)
                << "format " << int(format) << " row " << y;
            EXPECT_EQ(out[y * rowBytes + rowBytes - 1], 0xAB);
        }
        const auto made = context.createBitmapFromRect(image, image.extent(), format);
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->samePixels(*bitmap)) << "format " << int(format);
    }
}

TEST(ContextTest, OpaqueAndStraightBitmapsComeOutPremultiplied)
{
    // x R G B (alpha skipped) and straight A R G B, one pixel each.
    const std::uint8_t skip[] = {7, 10, 20, 30};
    // Alpha 51 is 51 / 255 = 0.2, so the colours become 255 * 0.2 = 51, 100 * 0.2 = 20 and 0. In
    // the skipped layout above, the leading 7 is not an alpha, so the output has 255 there and the
    // colours unchanged.
    const std::uint8_t straight[] = {51, 255, 100, 0};
    const auto opaque = Bitmap::makeCopy(1, 1, {ComponentType::UInt8, AlphaLayout::NoneSkipFirst}, skip, 4);
    const auto translucent = Bitmap::makeCopy(1, 1, {ComponentType::UInt8, AlphaLayout::First}, straight, 4);
    Context context;
    std::uint8_t out[4];
    context.renderToBitmapRowBytesBoundsFormatColorSpace(Image::imageWithBitmap(opaque), out, 4, Rect(0, 0, 1, 1),
                                                         kCIFormatARGB8, std::nullopt);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{255, 10, 20, 30}));
    context.renderToBitmapRowBytesBoundsFormatColorSpace(Image::imageWithBitmap(translucent), out, 4,
                                                         Rect(0, 0, 1, 1), kCIFormatARGB8, std::nullopt);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{51, 51, 20, 0}));
}

TEST(ContextTest, IntegerFormatsClampAndRound)
{
    // In A R G B order, red 2.0 clamps to 255, green 0.5 * 255 = 127.5 rounds up to 128 and blue
    // -1.0 clamps to 0.
    const Image bright = Image::imageWithColor(2.0, 0.5, -1.0, 1.0);
    Context context;
    std::uint8_t eight[4];
    context.renderToBitmapRowBytesBoundsFormatColorSpace(bright, eight, 4, Rect(0, 0, 1, 1), kCIFormatARGB8,
                                                         std::nullopt);
    EXPECT_EQ(std::vector<int>(eight, eight + 4), (std::vector<int>{255, 255, 128, 0}));
}

TEST(ContextTest, RefusesBuffersThatCannotHoldTheRectangle)
{
    const Image image = Image::imageWithBitmap(patternBitmap(4, 4));
    Context context;
    std::vector<std::uint8_t> out(64);
    // Four ARGB8 pixels need 16 bytes a row, so 15 is refused. The next two calls each break one
    // other condition: no buffer, then no image.
    EXPECT_FALSE(context.renderToBitmapRowBytesBoundsFormatColorSpace(image, out.data(), 15, Rect(0, 0, 4, 4),
                                                                      kCIFormatARGB8, std::nullopt));
    EXPECT_FALSE(context.renderToBitmapRowBytesBoundsFormatColorSpace(image, nullptr, 16, Rect(0, 0, 4, 4),
                                                                      kCIFormatARGB8, std::nullopt));
    EXPECT_FALSE(context.renderToBitmapRowBytesBoundsFormatColorSpace(Image(), out.data(), 16, Rect(0, 0, 4, 4),
                                                                      kCIFormatARGB8, std::nullopt));
    EXPECT_EQ(context.createBitmapFromRect(Image::imageWithColor(1, 1, 1), Image::infiniteRect()), nullptr);
    const std::uint8_t pixel[4] = {};
    // This size would need 4e12 bytes a row, and the next call offers 2 bytes for a 4-byte pixel;
    // both give a null image instead of reading past the one pixel supplied.
    EXPECT_TRUE(Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(pixel, 4, Size{1e12, 1}, kCIFormatARGB8,
                                                                          std::nullopt).isNull());
    EXPECT_TRUE(Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(pixel, 2, Size{1, 1}, kCIFormatARGB8,
                                                                          std::nullopt).isNull());
}

TEST(ContextTest, BitmapsCarryTheOutputColourSpace)
{
    const ColorSpace profile{"Display P3", nullptr};
    const Image image = Image::imageWithBitmap(patternBitmap(3, 3));
    Context tagging(Dictionary{{std::string(kCIContextOutputColorSpace), Context::colorSpaceValue(profile)}});
    EXPECT_EQ(tagging.createBitmapFromRect(image, image.extent())->colorSpace(), profile);
    EXPECT_EQ(Context().createBitmapFromRect(image, image.extent())->colorSpace(), ColorSpace::sRGB());
}

TEST(ContextTest, DrawsIntoABitmapContextAndAPainter)
{
    // A 2 × 2 image: bottom row red, top row blue (y up).
    const Image image = Image::imageWithColor(1, 0, 0)
                            .imageByCroppingToRect(Rect(0, 0, 2, 1))
                            .imageByApplyingTransform(AffineTransform::identity());
    const Image top = Image::imageWithColor(0, 0, 1).imageByCroppingToRect(Rect(0, 1, 2, 1));
    // Adding joins the two strips because an image contributes zeros outside its extent, so each
    // pixel keeps the value of the one strip that covers it. row.rgba holds the first image's row
    // and row.others[0] the second's, with four floats per pixel.
    const Image both(std::make_shared<PixelOperationImageNode>(
        std::vector<ImageNode::Ptr>{image.node(), top.node()},
        [](const PixelRow& row) {
            for (int i = 0; i < row.count * 4; ++i)
                row.rgba[i] += row.others[0][i];
        },
        Rect(0, 0, 2, 2)));

    auto target = BitmapContext::make(4, 4, PixelFormat::rgba8());
    Context(target.get(), {}).drawImageInRectFromRect(both, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2));
    const auto drawn = target->makeBitmap();
    EXPECT_EQ(drawn->row(0)[2], 255); // top row (first in memory) blue
    EXPECT_EQ(drawn->row(3)[0], 255); // bottom row red

    QImage picture(4, 4, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the picture before the
        // pixels are read.
        QPainter painter(&picture);
        Context(&painter, {}).drawImageInRectFromRect(both, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2));
    }
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(255, 0, 0));
}

TEST(ContextTest, TurnOffColorSpaceConversionCopiesAndSetsTheNullWorkingSpace)
{
    const Value space = Context::colorSpaceValue(ColorSpace::genericRGB());
    const Dictionary given{{std::string(kCIContextUseSoftwareRenderer), true},
                           {std::string(kCIContextOutputColorSpace), space}};
    // Colour management is turned off by a null value stored under the working-space key, which is
    // not the same as leaving the key out: given lacks the key and stays managed. The result is a
    // copy holding the two given entries plus this one, and the input is left as it was.
    const Dictionary off = Context::turnOffColorSpaceConversionFromOptions(given);
    EXPECT_EQ(off.size(), 3u);
    EXPECT_EQ(off.boolean(kCIContextUseSoftwareRenderer), true);
    EXPECT_EQ(off.value(kCIContextOutputColorSpace), space);
    ASSERT_TRUE(off.find(kCIContextWorkingColorSpace));
    EXPECT_TRUE(off.find(kCIContextWorkingColorSpace)->isNull());
    EXPECT_FALSE(given.contains(kCIContextWorkingColorSpace));
    EXPECT_FALSE(Context(off).isColorManaged());
    EXPECT_TRUE(Context(given).isColorManaged());

    const Dictionary fromNothing = Context::turnOffColorSpaceConversionFromOptions(std::nullopt);
    EXPECT_EQ(fromNothing.keys(), std::vector<std::string>{std::string(kCIContextWorkingColorSpace)});

    // An existing working space is replaced, both ways.
    const Dictionary device = Context::optionsWithDevicRGBColorSpaceFromOptions(off);
    EXPECT_EQ(device.size(), 3u);
    EXPECT_EQ(Context::colorSpaceFromValue(device.value(kCIContextWorkingColorSpace)), ColorSpace::deviceRGB());
    EXPECT_TRUE(Context::turnOffColorSpaceConversionFromOptions(device).find(kCIContextWorkingColorSpace)->isNull());
    EXPECT_EQ(Context::optionsWithDevicRGBColorSpaceFromOptions(std::nullopt).size(), 1u);
}

TEST(ContextTest, ReplacedColourSpaceKeepsThePixelsAndTagsThem)
{
    const Image image = Image::imageWithBitmap(patternBitmap(9, 7));
    const ColorSpace profile{"Adobe RGB", nullptr};
    const Image tagged = image.imageWithReplacedColorSpace(profile);
    EXPECT_EQ(tagged.colorSpace(), profile);
    EXPECT_EQ(tagged.extent(), Rect(0, 0, 9, 7));
    EXPECT_FALSE(image.imageWithoutColorSpace().colorSpace().has_value());
    // 8-bit values survive the 16-bit buffer exactly.
    Context context;
    EXPECT_TRUE(context.createBitmapFromRect(tagged, tagged.extent())->samePixels(*patternBitmap(9, 7)));
}

TEST(ContextTest, ReplacedColourSpaceRendersFromTheOriginNotTheExtent)
{
    // Extent (20, 30, 10.9, 5.5): the copy is 10 × 5 pixels taken from (0, 0, 10, 5), where
    // this image has nothing.
    const Image away = Image::imageWithColor(1, 1, 1).imageByCroppingToRect(Rect(20, 30, 10.9, 5.5));
    const Image copy = away.imageWithoutColorSpace();
    EXPECT_EQ(copy.extent(), Rect(0, 0, 10, 5));
    // renderFloats fills its buffer with -1 beforehand, so reading 0 shows that the render did
    // write these pixels, and wrote them as transparent.
    const auto pixels = test::renderFloats(copy, copy.extent());
    for (float v : pixels)
        ASSERT_EQ(v, 0.0f);
}

TEST(ContextTest, ReplacedColourSpaceOfNothingOrOfAnUnboundedImageIsNoImage)
{
    EXPECT_TRUE(Image().imageWithoutColorSpace().isNull());
    // An unbounded image has no finite size to copy pixels into, so it gives a null image. For the
    // empty image only the empty extent is checked.
    EXPECT_TRUE(Image::imageWithColor(1, 1, 1).imageWithoutColorSpace().isNull());
    EXPECT_TRUE(Image::emptyImage().imageWithoutColorSpace().extent().isEmpty());
}

} // namespace
} // namespace ci
