#include "FilterTestSupport.h"

#include "filters/CIFilterColorTemperature.h"
#include "platform/coreimage/FilterFactory.h"

#include <gtest/gtest.h>

namespace {

using filters_test::Pixel;
using filters_test::renderPixel;

class CIFilterColorTemperatureTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { filters_test::registerFiltersFromBundle(); }

    // The filter as the canvas makes it.
    static ci::Image balanced(const ci::Image& image, double target, double tint)
    {
        auto filter = ci::FilterFactory::filterWithName("CIFilterColorTemperature");
        EXPECT_TRUE(dynamic_cast<CIFilterColorTemperature*>(filter.get()));
        filter->setValueForKey(image.toValue(), "inputImage");
        filter->setValueForKey(6500.0f, "inputNeutral");
        filter->setValueForKey(float(target), "inputTargetNeutral");
        filter->setValueForKey(float(tint), "tintValue");
        return filter->outputImage();
    }
};

TEST_F(CIFilterColorTemperatureTest, TableRowsArePickedWithoutInterpolation)
{
    struct Row
    {
        float kelvin;
        Pixel expected; // red, green, blue
    };
    const Row rows[] = {
        {2000, {1.0000f, 0.2647f, 0.0100f}}, {1500, {1.0000f, 0.2647f, 0.0100f}},
        {4000, {1.0000f, 0.6636f, 0.3583f}}, {6500, {1.0000f, 0.9436f, 0.9621f}},
        {6549, {1.0000f, 0.9436f, 0.9621f}}, {6599, {1.0000f, 0.9436f, 0.9621f}},
        {6600, {1.0000f, 0.9513f, 0.9844f}}, {6700, {0.9937f, 0.9526f, 1.0000f}},
        {10000, {0.6268f, 0.7039f, 1.0000f}}, {40000, {0.3563f, 0.4745f, 1.0000f}},
        {50000, {0.3563f, 0.4745f, 1.0000f}},
    };
    for (const Row& row : rows) {
        float r, g, b;
        CIFilterColorTemperature::getBlackBodyColorRGBWithTemperature(r, g, b, row.kelvin);
        EXPECT_EQ(r, row.expected[0]) << row.kelvin;
        EXPECT_EQ(g, row.expected[1]) << row.kelvin;
        EXPECT_EQ(b, row.expected[2]) << row.kelvin;
    }
    // Every row's largest component is 1: red up to 6600 K, blue from 6700 K.
    for (float kelvin = 2000; kelvin <= 40000; kelvin += 100) {
        float r, g, b;
        CIFilterColorTemperature::getBlackBodyColorRGBWithTemperature(r, g, b, kelvin);
        EXPECT_EQ(kelvin <= 6600 ? r : b, 1.0f) << kelvin;
        EXPECT_LE(std::max({r, g, b}), 1.0f) << kelvin;
    }
}

TEST_F(CIFilterColorTemperatureTest, NeutralSettingGivesTheImageBack)
{
    const ci::Image ramp = filters_test::rampImage(16, 2, 0.05f, 0.95f, 100, 50);
    const ci::Image output = balanced(ramp, 6500, 1.0);
    ASSERT_FALSE(output.isNull());
    EXPECT_EQ(output.extent(), ramp.extent());
    for (int x = 100; x < 116; x += 3) {
        const Pixel in = renderPixel(ramp, x, 50), out = renderPixel(output, x, 50);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[c], in[c], 2e-3) << x << " component " << c;
    }
}

TEST_F(CIFilterColorTemperatureTest, WarmerTargetRaisesRedAndLowersBlue)
{
    const ci::Image grey = filters_test::pixelImage({0.4f, 0.4f, 0.4f, 1.0f});
    const Pixel neutral = renderPixel(balanced(grey, 6500, 1.0), 0, 0);
    const Pixel warm = renderPixel(balanced(grey, 9000, 1.0), 0, 0);
    const Pixel cool = renderPixel(balanced(grey, 4500, 1.0), 0, 0);
    EXPECT_GT(warm[0], neutral[0]);
    EXPECT_LT(warm[2], neutral[2]);
    EXPECT_GT(cool[2] - cool[0], neutral[2] - neutral[0]);
    // Tint above 1 takes green away, below 1 adds it.
    EXPECT_LT(renderPixel(balanced(grey, 6500, 1.2), 0, 0)[1], neutral[1]);
    EXPECT_GT(renderPixel(balanced(grey, 6500, 0.8), 0, 0)[1], neutral[1]);
    for (const Pixel& p : {warm, cool})
        EXPECT_EQ(p[3], 1.0f);
}

TEST_F(CIFilterColorTemperatureTest, WritesWarmedAndCooledPhotos)
{
    const ci::Image photo = filters_test::samplePhoto();
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(filters_test::writeLookAtRender(balanced(photo, 9500, 1.0), "color-temperature-warm.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(balanced(photo, 4500, 1.0), "color-temperature-cool.png"));
}

} // namespace
