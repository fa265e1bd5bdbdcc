#include "FilterTestSupport.h"

#include "filters/SmartSelectionProcessor.h"

#include <gtest/gtest.h>

namespace {

class SmartSelectionProcessorTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { filters_test::registerFiltersFromBundle(); }

    // An opaque RGBA8 image, rows from the top, coloured by `colour(x, y)`.
    template <class Colour>
    static std::shared_ptr<AppImage> image(int width, int height, Colour colour)
    {
        std::vector<unsigned char> pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto [r, g, b] = colour(x, y);
                pixels.insert(pixels.end(), {r, g, b, 255});
            }
        }
        return SmartSelectionProcessor::imageWithPixelsWidthHeight(pixels.data(), width, height);
    }

    // The rendered mask, thresholded per pixel, rows from the top.
    static std::vector<unsigned char> renderedMask(const ci::Image& mask, int width, int height)
    {
        const auto floats = ci::test::renderFloats(mask, Rect(0, 0, width, height));
        std::vector<unsigned char> result;
        for (std::size_t i = 0; i < floats.size(); i += 4) {
            EXPECT_EQ(floats[i + 3], 1.0f);
            result.push_back(floats[i] > 0.5f ? 255 : 0);
        }
        return result;
    }
};

TEST_F(SmartSelectionProcessorTest, FlatImageIsOneSegmentSelectedWhole)
{
    const SmartSelectionProcessor processor(image(32, 24, [](int, int) {
        return std::array<unsigned char, 3>{90, 140, 60};
    }));
    EXPECT_EQ(processor.numSegs(), 1);
    EXPECT_EQ(processor.getSegmentIndexForPoint({10, 10}), 0);
    EXPECT_EQ(processor.ciImageMask().extent(), Rect(0, 0, 32, 24));
    const ci::Image mask = processor.makeCIImageForPoint({-5, 100});
    EXPECT_EQ(mask.extent(), Rect(0, 0, 32, 24));
    EXPECT_EQ(renderedMask(mask, 32, 24), std::vector<unsigned char>(32 * 24, 255));
}

TEST_F(SmartSelectionProcessorTest, ClickSelectsTheSegmentWithTheIslandsInIt)
{
    // A light field with a dark square, which holds a red square of its own.
    const int size = 80;
    const auto nested = [](int x, int y) {
        if (x >= 30 && x < 50 && y >= 30 && y < 50)
            return std::array<unsigned char, 3>{220, 20, 20};
        if (x >= 15 && x < 65 && y >= 15 && y < 65)
            return std::array<unsigned char, 3>{20, 20, 20};
        return std::array<unsigned char, 3>{230, 230, 230};
    };
    const SmartSelectionProcessor processor(image(size, size, nested));
    ASSERT_GE(processor.numSegs(), 3);
    ASSERT_TRUE(processor.segImage());
    EXPECT_EQ(processor.segImage()->pixelSize(), (Size{double(size), double(size)}));

    // The pipeline's masks are the labels' own masks; points are y-up.
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = SmartSelectionProcessor::mallocPixelsFromImagePWPH(*image(size, size, nested), w, h);
    const SmartSelectionLabels check(pixels.data(), w, h);
    const Point field{5, 75}, dark{20, 60}, red{40, 40};
    for (const Point p : {field, dark, red})
        EXPECT_EQ(renderedMask(processor.makeCIImageForPoint(p), size, size), check.maskForPoint(p.x, p.y))
            << p.x << "," << p.y;

    // The dark square's selection takes in the red one; the red one's stays inside itself.
    const auto darkMask = renderedMask(processor.makeCIImageForPoint(dark), size, size);
    const auto redMask = renderedMask(processor.makeCIImageForPoint(red), size, size);
    auto at = [size](const std::vector<unsigned char>& mask, int x, int yUp) { return mask[(size - 1 - yUp) * size + x]; };
    EXPECT_EQ(at(darkMask, 20, 60), 255);
    EXPECT_EQ(at(darkMask, 40, 40), 255);
    EXPECT_EQ(at(darkMask, 5, 75), 0);
    EXPECT_EQ(at(redMask, 40, 40), 255);
    EXPECT_EQ(at(redMask, 20, 60), 0);
}

TEST_F(SmartSelectionProcessorTest, ReadsEightAndSixteenBitSamples)
{
    // 16-bit RGBA, straight alpha: 65535 reads as 255, 257 as 1.
    const std::uint16_t samples[] = {65535, 257, 0, 65535};
    auto sixteen = AppImage::withBitmap(
        Bitmap::makeCopy(1, 1, PixelFormat{ComponentType::UInt16, AlphaLayout::Last}, samples, sizeof samples));
    int width = 0, height = 0;
    EXPECT_EQ(SmartSelectionProcessor::mallocPixelsFromImagePWPH(*sixteen, width, height),
              (std::vector<unsigned char>{255, 1, 0, 255}));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);

    // 8-bit ARGB: red, green and blue are found past the alpha.
    const std::uint8_t argb[] = {255, 10, 20, 30};
    auto eight = AppImage::withBitmap(Bitmap::makeCopy(1, 1, PixelFormat::argb8(), argb, 4));
    EXPECT_EQ(SmartSelectionProcessor::mallocPixelsFromImagePWPH(*eight, width, height),
              (std::vector<unsigned char>{10, 20, 30, 255}));

    // Float samples are refused, and so a processor of them has no segments.
    const float floats[] = {1, 1, 1, 1};
    auto unsupported = AppImage::withBitmap(Bitmap::makeCopy(1, 1, PixelFormat::rgbaF(), floats, sizeof floats));
    EXPECT_TRUE(SmartSelectionProcessor::mallocPixelsFromImagePWPH(*unsupported, width, height).empty());
    const SmartSelectionProcessor none(unsupported);
    EXPECT_EQ(none.numSegs(), 0);
    EXPECT_EQ(none.getSegmentIndexForPoint({0, 0}), -1);
    EXPECT_TRUE(none.makeCIImageForPoint({0, 0}).isNull());
}

} // namespace
