#include "platform/graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A w × h bitmap whose every component is distinct, in the given format.
std::shared_ptr<const Bitmap> pattern(int w, int h, const PixelFormat& format)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * format.bytesPerPixel());
    const int components = w * h * format.componentsPerPixel();
    for (int i = 0; i < components; ++i) {
        std::uint8_t* p = pixels.data() + std::size_t(i) * format.bytesPerComponent();
        // Keep premultiplied colour at or below alpha: make every alpha full scale.
        const bool isAlpha = format.hasAlpha() && i % 4 == format.alphaIndex();
        if (format.component == ComponentType::UInt8) {
            *p = isAlpha ? 255 : std::uint8_t(i * 7);
        } else if (format.component == ComponentType::UInt16) {
            const std::uint16_t v = isAlpha ? 65535 : std::uint16_t(i * 2531 + 11);
            std::memcpy(p, &v, 2);
        } else {
            const float v = isAlpha ? 1.0f : float(i) / 7.0f;
            std::memcpy(p, &v, 4);
        }
    }
    return Bitmap::make(w, h, format, std::move(pixels));
}

std::vector<std::uint8_t> pixelBytes(const Bitmap& b, int x, int y)
{
    const std::uint8_t* p = b.row(y) + std::size_t(x) * b.bytesPerPixel();
    return {p, p + b.bytesPerPixel()};
}

} // namespace

TEST(BitmapContext, IdentityDrawCopiesExactlyForEveryDepth)
{
    for (const PixelFormat& format : {PixelFormat::rgba8(), PixelFormat::argb8(), PixelFormat::rgba16(),
                                      PixelFormat::rgbaF(),
                                      PixelFormat{ComponentType::UInt16, AlphaLayout::PremultipliedLast,
                                                  ByteOrder16::Big}}) {
        auto source = pattern(7, 5, format);
        auto context = BitmapContext::make(7, 5, format);
        ASSERT_TRUE(context);
        context->drawBitmap(Rect(0, 0, 7, 5), *source);
        EXPECT_TRUE(context->makeBitmap()->samePixels(*source)) << format.description();
    }
}

TEST(BitmapContext, QuarterTurnMovesPixelsExactly)
{
    // Orientation 6 style: a w × h source drawn into an h × w context with (x, y) -> (y, w - x).
    const int w = 4, h = 3;
    auto source = pattern(w, h, PixelFormat::rgba16());
    auto context = BitmapContext::make(h, w, PixelFormat::rgba16());
    context->concatCTM({0, -1, 1, 0, 0, double(w)});
    context->drawBitmap(Rect(0, 0, w, h), *source);
    auto result = context->makeBitmap();
    // The source's bottom-right pixel lands at the result's bottom-left.
    EXPECT_EQ(pixelBytes(*result, 0, w - 1), pixelBytes(*source, w - 1, h - 1));
    // The source's top-left pixel lands at the result's top-right.
    EXPECT_EQ(pixelBytes(*result, h - 1, 0), pixelBytes(*source, 0, 0));
}

TEST(BitmapContext, YUpFillsCoverageClipAndState)
{
    auto context = BitmapContext::make(4, 4, PixelFormat::argb8());
    context->setFillColor(1, 0, 0, 1);
    // y up: the bottom strip is the last row in memory.
    context->fillRect(Rect(0, 0, 4, 1));
    auto b = context->makeBitmap();
    EXPECT_EQ(pixelBytes(*b, 0, 3), (std::vector<std::uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(pixelBytes(*b, 0, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Half a pixel of coverage gives half alpha with antialiasing, nothing without.
    context->setFillColor(0, 0, 1, 1);
    context->fillRect(Rect(0, 3.5, 1, 0.5));
    EXPECT_EQ(context->makeBitmap()->row(0)[0], 128);
    context->setShouldAntialias(false);
    context->fillRect(Rect(1, 3.6, 1, 0.4));
    EXPECT_EQ(context->makeBitmap()->row(0)[4], 0);

    // Clip and restore.
    context->saveGState();
    context->clipToRect(Rect(2, 0, 2, 4));
    context->setFillColor(0, 1, 0, 1);
    context->fillRect(Rect(0, 1, 4, 1));
    context->restoreGState();
    context->fillRect(Rect(0, 2, 1, 1)); // blue again: the fill colour was restored
    b = context->makeBitmap();
    EXPECT_EQ(pixelBytes(*b, 1, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixelBytes(*b, 2, 2), (std::vector<std::uint8_t>{255, 0, 255, 0}));
    EXPECT_EQ(pixelBytes(*b, 0, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(BitmapContext, ShrinkingAveragesAreasAndRefusesStraightAlpha)
{
    // A 2 × 2 checker of black and white drawn into one pixel gives mid grey.
    std::vector<std::uint8_t> checker = {0, 0, 0, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 0, 0, 0, 255};
    auto source = Bitmap::make(2, 2, PixelFormat::rgba8(), checker);
    auto context = BitmapContext::make(1, 1, PixelFormat::rgba8());
    context->setInterpolationQuality(InterpolationQuality::High);
    context->drawBitmap(Rect(0, 0, 1, 1), *source);
    EXPECT_EQ(context->data()[0], 128);
    EXPECT_EQ(context->data()[3], 255);

    std::string error;
    EXPECT_FALSE(BitmapContext::make(2, 2, {ComponentType::UInt8, AlphaLayout::Last}, ColorSpace::sRGB(), &error));
    EXPECT_NE(error.find("premultiplied"), std::string::npos);
    EXPECT_FALSE(BitmapContext::make(0, 2, PixelFormat::rgba8()));
}

TEST(BitmapContext, RotatedDrawStaysInsideAndLeavesCornersClear)
{
    auto source = pattern(10, 10, PixelFormat::rgba8());
    auto context = BitmapContext::make(15, 15, PixelFormat::rgba8());
    context->translateCTM(7.5, 7.5);
    context->rotateCTM(M_PI / 4);
    context->drawBitmap(Rect(-5, -5, 10, 10), *source);
    auto b = context->makeBitmap();
    EXPECT_EQ(b->row(0)[3], 0);              // corner stays transparent
    EXPECT_EQ(b->row(7)[7 * 4 + 3], 255);   // centre is covered
}
