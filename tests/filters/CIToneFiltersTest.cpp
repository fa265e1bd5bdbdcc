#include "FilterTestSupport.h"

#include "filters/CIFilterClarity.h"
#include "filters/CIFilterHighlights.h"
#include "filters/CIFilterShadows.h"
#include "platform/coreimage/FilterFactory.h"

#include <gtest/gtest.h>

namespace {

using filters_test::Pixel;
using filters_test::renderPixel;

class CIToneFiltersTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { filters_test::registerFiltersFromBundle(); }

    // A tone filter made as the canvas makes it, through its class, on the full-size image.
    static ci::Image adjusted(const char* className, const ci::Image& image, double amount)
    {
        std::shared_ptr<ci::Filter> filter;
        if (std::string_view(className) == "CIFilterShadows")
            filter = CIFilterShadows::filterWithName(className);
        else if (std::string_view(className) == "CIFilterHighlights")
            filter = CIFilterHighlights::filterWithName(className);
        else
            filter = CIFilterClarity::filterWithName(className);
        filter->setValueForKey(image.toValue(), "inputImage");
        filter->setValueForKey(1.0, "inputScaleForRadius");
        filter->setValueForKey(float(amount), "inputAmount");
        return filter->outputImage();
    }

    static float brightness(const Pixel& p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }
};

constexpr const char* kToneFilters[] = {"CIFilterShadows", "CIFilterHighlights", "CIFilterClarity"};

TEST_F(CIToneFiltersTest, RegisteredUnderTheirClassNames)
{
    for (const char* name : kToneFilters) {
        auto filter = ci::FilterFactory::filterWithName(name);
        ASSERT_TRUE(filter) << name;
        EXPECT_EQ(filter->inputKeys(), (std::vector<std::string>{"inputImage", "inputScaleForRadius", "inputAmount"}));
    }
    EXPECT_TRUE(dynamic_cast<CIFilterShadows*>(ci::FilterFactory::filterWithName("CIFilterShadows").get()));
    EXPECT_TRUE(dynamic_cast<CIFilterHighlights*>(ci::FilterFactory::filterWithName("CIFilterHighlights").get()));
    EXPECT_TRUE(dynamic_cast<CIFilterClarity*>(ci::FilterFactory::filterWithName("CIFilterClarity").get()));
}

TEST_F(CIToneFiltersTest, AmountZeroLeavesTheImageAsItIs)
{
    const ci::Image ramp = filters_test::rampImage(24, 3, 0.02f, 0.98f, 100, 50);
    for (const char* name : kToneFilters) {
        const ci::Image output = adjusted(name, ramp, 0.0);
        ASSERT_FALSE(output.isNull()) << name;
        EXPECT_EQ(output.extent(), ramp.extent()) << name;
        for (int x = 100; x < 124; ++x) {
            const Pixel in = renderPixel(ramp, x, 51), out = renderPixel(output, x, 51);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(out[c], in[c], 1e-5) << name << " at " << x << " component " << c;
        }
    }
}

TEST_F(CIToneFiltersTest, ResultDoesNotDependOnWhereTheImageLies)
{
    const ci::Image atOrigin = filters_test::rampImage(24, 6, 0.02f, 0.98f);
    const ci::Image moved = filters_test::rampImage(24, 6, 0.02f, 0.98f, 100, 50);
    for (const char* name : kToneFilters) {
        const ci::Image a = adjusted(name, atOrigin, 0.5), b = adjusted(name, moved, 0.5);
        EXPECT_EQ(b.extent(), moved.extent()) << name;
        for (int x : {0, 5, 11, 23}) {
            const Pixel pa = renderPixel(a, x, 2), pb = renderPixel(b, 100 + x, 52);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(pa[c], pb[c], 1e-5) << name << " at " << x;
        }
    }
}

TEST_F(CIToneFiltersTest, ShadowsBrightenTheDarkEnd)
{
    const ci::Image ramp = filters_test::rampImage(24, 3, 0.02f, 0.98f);
    const ci::Image output = adjusted("CIFilterShadows", ramp, 0.5);
    const float darkBefore = brightness(renderPixel(ramp, 1, 1)), darkAfter = brightness(renderPixel(output, 1, 1));
    EXPECT_GT(darkAfter, darkBefore + 0.02f);
    for (int x = 0; x < 24; ++x)
        EXPECT_GE(brightness(renderPixel(output, x, 1)), brightness(renderPixel(ramp, x, 1)) - 1e-5f) << x;
    EXPECT_NEAR(brightness(renderPixel(output, 23, 1)), brightness(renderPixel(ramp, 23, 1)), 0.01f);
}

TEST_F(CIToneFiltersTest, HighlightsDarkenTheBrightEnd)
{
    const ci::Image ramp = filters_test::rampImage(24, 3, 0.02f, 0.98f);
    const ci::Image output = adjusted("CIFilterHighlights", ramp, 0.3);
    EXPECT_LT(brightness(renderPixel(output, 23, 1)), brightness(renderPixel(ramp, 23, 1)) - 0.02f);
    for (int x = 0; x < 24; ++x)
        EXPECT_LE(brightness(renderPixel(output, x, 1)), brightness(renderPixel(ramp, x, 1)) + 1e-5f) << x;
    EXPECT_NEAR(brightness(renderPixel(output, 0, 1)), brightness(renderPixel(ramp, 0, 1)), 1e-3f);
}

TEST_F(CIToneFiltersTest, ClarityRaisesContrastAcrossAnEdge)
{
    // A soft step from 0.35 to 0.65 across the middle of 64 columns.
    std::vector<float> pixels;
    const int width = 64, height = 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = x < 30 ? 0.35f : x >= 34 ? 0.65f : 0.35f + 0.3f * float(x - 29) / 5.0f;
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    }
    const ci::Image step = filters_test::floatImage(pixels, width, height);
    const ci::Image output = adjusted("CIFilterClarity", step, 1.0);
    EXPECT_LT(renderPixel(output, 28, 2)[0], renderPixel(step, 28, 2)[0] - 0.01f);
    EXPECT_GT(renderPixel(output, 35, 2)[0], renderPixel(step, 35, 2)[0] + 0.01f);
    // Far from the edge nothing changes.
    EXPECT_NEAR(renderPixel(output, 2, 2)[0], 0.35f, 0.01f);
    EXPECT_NEAR(renderPixel(output, 61, 2)[0], 0.65f, 0.01f);
}

TEST_F(CIToneFiltersTest, WritesAdjustedPhotos)
{
    const ci::Image photo = filters_test::samplePhoto();
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterShadows", photo, 0.75), "shadows.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterHighlights", photo, 0.3), "highlights.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterClarity", photo, 1.0), "clarity.png"));
}

} // namespace
