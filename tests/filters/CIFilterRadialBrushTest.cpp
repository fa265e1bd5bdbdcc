#include "FilterTestSupport.h"

#include "filters/CICustomFilterTwoImages.h"
#include "filters/CIFilterRadialBrush.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/ImageAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using filters_test::renderPixel;

class CIFilterRadialBrushTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { filters_test::registerFiltersFromBundle(); }

    // A brush as the canvas makes it.
    static std::shared_ptr<ci::Filter> makeBrush()
    {
        auto brush = ci::FilterFactory::filterWithName("CIFilterRadialBrush");
        brush->setValueForKey(ci::Filter::vectorValue({1, 1, 1, 0}), "inputColor0");
        brush->setValueForKey(ci::Filter::vectorValue({1, 1, 1, 0}), "inputColor1");
        brush->setValueForKey(10.0, "inputRadius0");
        brush->setValueForKey(100.0, "inputRadius1");
        brush->setValueForKey(1.0, "inputSoftness");
        brush->setValueForKey(1.0, "inputOpacity");
        return brush;
    }
};

// The dab's strength (its alpha) at a distance to the right of the centre.
float strengthAt(const ci::Image& dab, double cx, double cy, double distance)
{
    return renderPixel(dab, int(std::floor(cx + distance)), int(std::floor(cy)))[3];
}

TEST_F(CIFilterRadialBrushTest, DabCoversTheSquareAroundTheCentre)
{
    auto brush = makeBrush();
    brush->setValueForKey(ci::Filter::vectorValue({50, 40}), "inputCenter");
    brush->setValueForKey(10.0, "inputRadius1");
    EXPECT_EQ(brush->outputImage().extent(), Rect(40, 30, 20, 20));

    // A centre between pixels: every pixel the square touches belongs to the dab.
    brush->setValueForKey(ci::Filter::vectorValue({50.3, 40.6}), "inputCenter");
    EXPECT_EQ(brush->outputImage().extent(), Rect(40, 30, 21, 21));

    brush->setValueForKey(0.0, "inputRadius1");
    EXPECT_TRUE(brush->outputImage().extent().isEmpty());
}

TEST_F(CIFilterRadialBrushTest, MadeByItsRegisteredNameAndByItsClassName)
{
    EXPECT_TRUE(ci::FilterFactory::isRegistered("RadialBrush"));
    EXPECT_FALSE(ci::FilterFactory::isRegistered("CIFilterRadialBrush"));
    for (const char* name : {"RadialBrush", "CIFilterRadialBrush"}) {
        auto brush = ci::FilterFactory::filterWithName(name);
        EXPECT_TRUE(dynamic_cast<CIFilterRadialBrush*>(brush.get())) << name;
    }
    EXPECT_EQ(ci::FilterFactory::classAttributesForName("RadialBrush")->string(ci::kCIAttributeFilterDisplayName),
              QString("RadialBrush"));
}

// Radii as the canvas sets them for a brush of size 40 at zoom 1: hard, half soft, fully soft.
struct DabCase
{
    double radius0;
    double radius1;
    double opacity;
};

TEST_F(CIFilterRadialBrushTest, DabIsFullWithinTheInnerRadiusAndEmptyBeyondTheOuter)
{
    const DabCase cases[] = {{20, 20, 1.0}, {10, 30, 1.0}, {0, 40, 1.0}, {20, 20, 0.25}, {0, 40, 0.49}, {7.5, 8, 1.0}};
    // A centre on a pixel centre and one between pixels.
    const Point centres[] = {{100.5, 80.5}, {100.2, 80.9}};
    for (const Point centre : centres) {
        for (const DabCase& c : cases) {
            auto brush = makeBrush();
            brush->setValueForKey(ci::Filter::vectorValue({centre.x, centre.y}), "inputCenter");
            brush->setValueForKey(c.radius0, "inputRadius0");
            brush->setValueForKey(c.radius1, "inputRadius1");
            brush->setValueForKey(c.opacity, "inputOpacity");
            const ci::Image dab = brush->outputImage();
            const std::string what = std::to_string(c.radius0) + ".." + std::to_string(c.radius1) + " at " +
                                     std::to_string(c.opacity) + " around " + std::to_string(centre.x) + "," +
                                     std::to_string(centre.y);
            const Rect square = dab.extent();
            const auto pixels = ci::test::renderFloats(dab, square);
            const int width = int(square.width()), height = int(square.height());
            ASSERT_EQ(pixels.size(), std::size_t(width) * height * 4) << what;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    // Rows top first; pixel centres y up.
                    const double x = square.minX() + column + 0.5, y = square.maxY() - row - 0.5;
                    const double d = std::hypot(x - centre.x, y - centre.y);
                    const float* p = &pixels[(std::size_t(row) * width + column) * 4];
                    if (d < c.radius0) {
                        EXPECT_NEAR(p[3], c.opacity, 1e-5) << what << " at distance " << d;
                    } else if (d >= c.radius1) {
                        EXPECT_EQ(p[3], 0.0f) << what << " at distance " << d;
                    }
                    // White, premultiplied by the strength.
                    EXPECT_EQ(p[0], p[3]) << what;
                }
            }
            // Falling between the radii.
            float previous = float(c.opacity);
            for (double d = c.radius0; d < c.radius1; d += 1.0) {
                const float s = strengthAt(dab, centre.x, centre.y, d);
                EXPECT_LE(s, previous + 1e-6f) << what << " at " << d;
                previous = s;
            }
        }
    }
}

TEST_F(CIFilterRadialBrushTest, StrengthIgnoresTheColoursAlpha)
{
    // After a brush preview the first colour carries the opacity squared in its alpha.
    auto brush = makeBrush();
    brush->setValueForKey(ci::Filter::vectorValue({20, 20}), "inputCenter");
    brush->setValueForKey(ci::Filter::vectorValue({1, 1, 1, 0.3}), "inputColor0");
    EXPECT_NEAR(strengthAt(brush->outputImage(), 20, 20, 0), 1.0f, 1e-5);
}

// A stroke of dabs composed into a mask, as the canvas paints, then partly erased; the mask
// is written over the sample photo for a person to look at.
TEST_F(CIFilterRadialBrushTest, StrokeOfDabsPaintsAndErasesTheMask)
{
    const Rect extent(0, 0, 360, 240);
    ci::ImageAccumulator mask(extent, ci::kCIFormatRGBA16);
    auto brush = makeBrush();
    brush->setValueForKey(15.0, "inputRadius0");
    brush->setValueForKey(35.0, "inputRadius1");
    auto compose = ci::FilterFactory::filterWithName("ComposeTwoMasks");
    auto erase = ci::FilterFactory::filterWithName("EraseFilter");
    auto dabAt = [&](double x, double y, ci::Filter& composer) {
        brush->setValueForKey(ci::Filter::vectorValue({x, y}), "inputCenter");
        const ci::Image dab = brush->outputImage();
        composer.setValueForKey(dab.toValue(), "inputImage");
        composer.setValueForKey(mask.image().toValue(), "inputImageSecond");
        mask.setImageDirtyRect(composer.outputImage(), dab.extent());
    };
    auto strokeY = [](double x) { return 120 + 50 * std::sin(x / 40); };
    for (double x = 60; x <= 300; x += 4)
        dabAt(x, strokeY(x), *compose);
    // The stroke keeps the dab's own strength where dabs overlap, and no dab's edge takes away
    // what the others painted.
    for (int y = int(strokeY(100)) - 12; y <= int(strokeY(100)) + 12; ++y)
        EXPECT_NEAR(renderPixel(mask.image(), 100, y)[0], 1.0f, 1e-3) << y;
    EXPECT_EQ(renderPixel(mask.image(), 100, 10)[0], 0.0f);
    const float edge = renderPixel(mask.image(), 100, int(strokeY(100)) - 25)[0];
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);

    brush->setValueForKey(0.25, "inputOpacity");
    for (double y = 20; y <= 220; y += 4)
        dabAt(180, y, *erase);
    const float erased = renderPixel(mask.image(), 180, int(strokeY(180)))[0];
    EXPECT_NEAR(erased, 0.75f, 2e-3);

    // For a person: the mask lightening the photo.
    const ci::Image photo = filters_test::samplePhoto();
    ASSERT_EQ(photo.extent(), extent);
    auto lighten = ci::FilterFactory::filterWithName("ComposeTwoMasks");
    lighten->setValueForKey(photo.toValue(), "inputImage");
    lighten->setValueForKey(mask.image().toValue(), "inputImageSecond");
    EXPECT_TRUE(filters_test::writeLookAtRender(lighten->outputImage(), "radial-brush-stroke.png"));
}

} // namespace

namespace {

TEST_F(CIFilterRadialBrushTest, ABandIsAsStrongAlongItsSegmentAsADabAtItsCentre)
{
    auto brush = makeBrush();
    brush->setValueForKey(0.0, "inputRadius0");
    brush->setValueForKey(20.0, "inputRadius1");
    // Centres on pixel centres across: a pixel's strength is that of its distance off the line.
    brush->setValueForKey(ci::Filter::vectorValue({50.5, 40}), "inputCenter");
    const ci::Image dab = brush->outputImage();
    brush->setValueForKey(ci::Filter::vectorValue({130.5, 40}), "inputCenterEnd");
    const ci::Image band = brush->outputImage();
    // The box of the segment, widened by the outer radius to whole pixels.
    EXPECT_EQ(band.extent(), Rect(30, 20, 121, 40));
    for (const double off : {0.5, 6.5, 12.5})
        for (const int x : {52, 77, 90, 111, 128})
            EXPECT_NEAR(renderPixel(band, x, int(40 + off))[3], renderPixel(dab, 50, int(40 + off))[3], 1e-3)
                << x << " " << off;
    // Past its ends it falls off as a dab does.
    EXPECT_NEAR(renderPixel(band, 140, 40)[3], renderPixel(dab, 60, 40)[3], 1e-3);
}

} // namespace
