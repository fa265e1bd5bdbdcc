/*
 * These tests check three tone filters in two ways: by properties of the result, such as no change
 * at amount zero and brightness moving the right way, and by comparison with the same effect built
 * from its single filters. Both fixtures register the bundled filters once per suite, before any
 * filter is made by name. The property tests make filters through their classes at radius scale 1,
 * while the chain test goes through the factory and varies the scale. Results are checked by
 * rendering single pixels, and a last test writes whole pictures for looking at.
 */
#include "FilterTestSupport.h"

#include "filters/CIFilterClarity.h"
#include "filters/CIFilterHighlights.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CIFilterShadows.h"
#include "filters/CustomFilterChain.h"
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
        // Any name other than the first two falls through to clarity, so a further tone filter
        // needs its own branch here or its tests would run on the wrong class.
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

    // The weights sum to 1, so an opaque grey v gives v. A ramp pixel (v, 0.9v, 0.8v) gives about
    // 0.9185v, which is 0.900 at the bright end, where v is 0.98. Alpha is ignored, so the value
    // fits opaque pixels only.
    static float brightness(const Pixel& p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }
};

constexpr const char* kToneFilters[] = {"CIFilterShadows", "CIFilterHighlights", "CIFilterClarity"};

TEST_F(CIToneFiltersTest, RegisteredUnderTheirClassNames)
{
    for (const char* name : kToneFilters) {
        auto filter = ci::FilterFactory::filterWithName(name);
        ASSERT_TRUE(filter) << name;
        // The vectors are compared element by element, so the order of the keys counts as well as
        // their names.
        EXPECT_EQ(filter->inputKeys(), (std::vector<std::string>{"inputImage", "inputScaleForRadius", "inputAmount"}));
    }
    // The cast gives null unless the factory made an object of this very class or one derived from
    // it. The temporary pointer lives until the whole expression has been evaluated.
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
        // The ramp lies at (100, 50), so its 24 columns are 100 to 123, and row 51 is the middle
        // one of three.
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
        // Both ends are sampled as well as the inside, because a blur near a border depends on
        // where the extent lies. Pixel (x, 2) of the first image matches (100 + x, 52) of the
        // moved one.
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
    // Column 1 holds 0.02 + 0.96 / 23, about 0.062, so its brightness is about 0.057 and has to
    // rise above 0.077.
    const float darkBefore = brightness(renderPixel(ramp, 1, 1)), darkAfter = brightness(renderPixel(output, 1, 1));
    EXPECT_GT(darkAfter, darkBefore + 0.02f);
    // No column may get darker; the 1e-5 only allows for rounding.
    for (int x = 0; x < 24; ++x)
        EXPECT_GE(brightness(renderPixel(output, x, 1)), brightness(renderPixel(ramp, x, 1)) - 1e-5f) << x;
    EXPECT_NEAR(brightness(renderPixel(output, 23, 1)), brightness(renderPixel(ramp, 23, 1)), 0.01f);
}

TEST_F(CIToneFiltersTest, HighlightsDarkenTheBrightEnd)
{
    const ci::Image ramp = filters_test::rampImage(24, 3, 0.02f, 0.98f);
    const ci::Image output = adjusted("CIFilterHighlights", ramp, 0.3);
    // Column 23 starts at a brightness of about 0.900 and has to fall below 0.880.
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
            // The slope covers columns 30 to 33 with 0.41, 0.47, 0.53 and 0.59. The formula meets
            // the flat parts at columns 29 and 34, so there is no jump at either end.
            const float v = x < 30 ? 0.35f : x >= 34 ? 0.65f : 0.35f + 0.3f * float(x - 29) / 5.0f;
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    }
    const ci::Image step = filters_test::floatImage(pixels, width, height);
    const ci::Image output = adjusted("CIFilterClarity", step, 1.0);
    // Columns 28 and 35 are flat in the input and lie just outside the slope. The dark side has to
    // dip and the bright side to overshoot, which a plain change of brightness could not do. At 64
    // columns the first blur radius is only 50 * 64 / 1024, about 3.1 pixels, so columns 2 and 61
    // are well out of its reach.
    EXPECT_LT(renderPixel(output, 28, 2)[0], renderPixel(step, 28, 2)[0] - 0.01f);
    EXPECT_GT(renderPixel(output, 35, 2)[0], renderPixel(step, 35, 2)[0] + 0.01f);
    // Far from the edge nothing changes.
    EXPECT_NEAR(renderPixel(output, 2, 2)[0], 0.35f, 0.01f);
    EXPECT_NEAR(renderPixel(output, 61, 2)[0], 0.65f, 0.01f);
}

// The chains built step by step with the radii and strengths the adjustment tools rely on:
// they follow the image width (shadows 5 %, clarity 50 and 20 per 1024 pixels) or the radius
// scale (highlights 30 per unit), and shadows give their mask the amount squared times 5.
struct ChainCase
{
    const char* className;
    int width;
    // Only the highlights radius depends on this. The other filters get differing values to show
    // that theirs do not.
    double scaleForRadius;
    double amount;
    // Shadows and highlights have one entry, for their mask. Clarity has two: the first blurs the
    // image for the high pass, the second blurs the mask made from that high pass.
    std::vector<double> radii; // in the order the chain blurs
    double maskStrength;       // shadows only
};

// Inheriting the fixture also inherits its suite setup, so the filters are registered for this
// suite too.
class CIToneChainTest : public CIToneFiltersTest
{
protected:
    static ci::Image blurred(const ci::Image& image, double radius, const Rect& extent)
    {
        // A Gaussian blur spreads beyond its input, so the result is cropped back to the extent
        // that the later steps work on.
        return CustomFilterChain::outputOfFilterNamed("CIGaussianBlur", {{"inputImage", image.toValue()},
                                                                         {"inputRadius", radius}})
            .imageByCroppingToRect(extent);
    }

    // Radii and mask strength come from the case and are not computed here, so a wrong formula in
    // the filter cannot be repeated in the reference.
    static ci::Image expected(const ChainCase& c, const ci::Image& image)
    {
        const Rect extent = image.extent();
        const std::string name = c.className;
        if (name == "CIFilterShadows") {
            // The average is rendered at once and read back as floats from the single pixel at the
            // extent's corner.
            const auto mean = ci::test::renderFloats(
                CustomFilterChain::outputOfFilterNamed(
                    "CIAreaAverage", {{"inputImage", image.toValue()},
                                      {"inputExtent", ci::Filter::vectorValue({extent.minX(), extent.minY(),
                                                                                extent.width(), extent.height()})}}),
                Rect(extent.minX(), extent.minY(), 1, 1));
            // The rendered mean is premultiplied, so its colour is divided by alpha before it
            // becomes a constant image. This needs a mean alpha above zero, which the opaque
            // stripes give.
            const ci::Image average =
                ci::Image::imageWithColor(mean[0] / mean[3], mean[1] / mean[3], mean[2] / mean[3], mean[3])
                    .imageByCroppingToRect(extent);
            const ci::Image mask = CustomFilterChain::outputOfFilter(
                CICustomFilterTwoImages::filterWithName("ShadowsHelper"),
                {{"inputImage", image.toValue()}, {"inputImageSecond", average.toValue()}, {"inputParam1", c.maskStrength}});
            // The blend takes the untouched image and the blurred mask. The amount enters here
            // directly, and also earlier through the mask strength.
            return CustomFilterChain::outputOfFilter(
                CICustomFilterTwoImages::filterWithName("ShadowsHelperBlend"),
                {{"inputImage", image.toValue()},
                 {"inputImageSecond", blurred(mask, c.radii[0], extent).toValue()},
                 {"inputParam1", c.amount}});
        }
        if (name == "CIFilterHighlights") {
            // The mask parameter stays at 0.7 whatever the amount, which enters only in the blend.
            const ci::Image mask = CustomFilterChain::outputOfFilterNamed(
                "HighlightsHelper", {{"inputImage", image.toValue()}, {"inputParam1", 0.7}});
            return CustomFilterChain::outputOfFilterNamed("HighlightsHelperBlend",
                                                          {{"inputImage", image.toValue()},
                                                           {"inputImageSecond", blurred(mask, c.radii[0], extent).toValue()},
                                                           {"inputParam1", c.amount}});
        }
        // Order matters from here: the high pass needs the blurred image, the mask is made from
        // the high pass, and the detail combines the high pass with the blurred mask. The amount
        // enters only in the last blend.
        const ci::Image highPass = CustomFilterChain::outputOfFilterNamed(
            "HighPassFilter",
            {{"inputImage", image.toValue()}, {"inputImageSecond", blurred(image, c.radii[0], extent).toValue()}});
        const ci::Image mask = CustomFilterChain::outputOfFilterNamed("ClarityHelperMask", {{"inputImage", highPass.toValue()}});
        const ci::Image detail = CustomFilterChain::outputOfFilterNamed(
            "ClarityHelper",
            {{"inputImage", highPass.toValue()}, {"inputImageSecond", blurred(mask, c.radii[1], extent).toValue()}});
        return CustomFilterChain::outputOfFilterNamed(
            "ClarityHelperBlend",
            {{"inputImage", image.toValue()}, {"inputImageSecond", detail.toValue()}, {"inputParam1", c.amount}});
    }

    // Two rows of fine stripes over a ramp, strong and faint by turns, so that every radius
    // shows in the result.
    static ci::Image stripes(int width)
    {
        std::vector<float> pixels;
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < width; ++x) {
                // The amplitude changes every 97 columns: 0.05 for columns 0 to 96, 0.5 for 97 to
                // 193, and so on.
                const float amplitude = (x / 97) % 2 ? 0.5f : 0.05f;
                // Stripes are five or six columns wide: columns 0 to 5 are off, 6 to 10 on. The
                // value stays below 0.1 + 0.3 + 0.5 = 0.9, so nothing leaves the range 0 to 1.
                const float v = 0.1f + 0.3f * float(x) / float(width) + amplitude * float(((x * 7) / 37) % 2);
                pixels.insert(pixels.end(), {v, v * 0.9f, v * 0.7f, 1.0f});
            }
        }
        return filters_test::floatImage(pixels, width, 2).imageByApplyingTransform(AffineTransform::makeTranslation(10, 20));
    }
};

TEST_F(CIToneChainTest, RadiiFollowTheImageWidthOrTheRadiusScale)
{
    // For example, shadows on 2000 columns blur by 0.05 * 2000 = 100 with strength 5 * 0.5 * 0.5 =
    // 1.25. Clarity on 4096 columns is four times 1024, hence 200 and 80 even at scale 0.5.
    // Highlights at scale 0.5 blur by 30 * 0.5 = 15.
    const ChainCase cases[] = {
        {"CIFilterShadows", 2000, 1.0, 0.5, {100}, 1.25},
        {"CIFilterShadows", 400, 0.5, 0.2, {20}, 0.2},
        {"CIFilterHighlights", 300, 0.5, 0.3, {15}, 0},
        {"CIFilterHighlights", 300, 1.0, 0.2, {30}, 0},
        {"CIFilterClarity", 4096, 0.5, 1.0, {200, 80}, 0},
        {"CIFilterClarity", 1024, 1.0, 0.6, {50, 20}, 0},
    };
    for (const ChainCase& c : cases) {
        const std::string what = std::string(c.className) + " on " + std::to_string(c.width);
        const ci::Image image = stripes(c.width);
        auto filter = ci::FilterFactory::filterWithName(c.className);
        ASSERT_TRUE(filter) << what;
        filter->setValueForKey(image.toValue(), "inputImage");
        filter->setValueForKey(float(c.scaleForRadius), "inputScaleForRadius");
        filter->setValueForKey(float(c.amount), "inputAmount");
        const ci::Image output = filter->outputImage(), reference = expected(c, image);
        ASSERT_FALSE(reference.isNull()) << what;
        EXPECT_EQ(output.extent(), image.extent()) << what;
        // The step gives 16 samples for each width used here, such as 0, 19 and so on up to 285
        // for 300 columns. The offsets 10 and 20 follow the shift made in stripes().
        for (int x = 0; x < c.width; x += c.width / 16 + 1) {
            const Pixel got = renderPixel(output, 10 + x, 20), want = renderPixel(reference, 10 + x, 20);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-4) << what << " at " << x << " component " << k;
        }
    }
}

// Only loading the photo and writing the files is checked; how the results look is left to whoever
// opens them.
TEST_F(CIToneFiltersTest, WritesAdjustedPhotos)
{
    const ci::Image photo = filters_test::samplePhoto();
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterShadows", photo, 0.75), "shadows.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterHighlights", photo, 0.3), "highlights.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(adjusted("CIFilterClarity", photo, 1.0), "clarity.png"));
}

} // namespace
