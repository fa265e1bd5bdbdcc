/*
 * Tests the colour temperature filter at two levels: the lookup that turns kelvin into a black
 * body colour, and the image rendered for a target temperature and a tint. The rendering tests go
 * through balanced(), which holds the neutral at 6500 K, so a target of 6500 with tint 1 is the
 * setting that changes nothing. From there the tests move one setting at a time and compare pixels
 * with that neutral result or with a matrix calculation done in the test itself.
 */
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

// A temperature is rounded down to its hundred, so 6549 and 6599 both read the 6500 row, and it is
// held between 2000 and 40000, so 1500 and 50000 read the end rows. The comparisons are exact
// because row values come back unchanged; interpolating would break them.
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

// The tolerance is wider than elsewhere because the image passes through two matrices whose
// rounded coefficients only nearly cancel.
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

// The target runs against the look of the table: higher kelvin rows are bluer, yet a higher target
// makes the picture warmer. The grey of 0.4 leaves room for components to move both ways before
// reaching 0 or 1.
TEST_F(CIFilterColorTemperatureTest, WarmerTargetRaisesRedAndLowersBlue)
{
    const ci::Image grey = filters_test::pixelImage({0.4f, 0.4f, 0.4f, 1.0f});
    const Pixel neutral = renderPixel(balanced(grey, 6500, 1.0), 0, 0);
    const Pixel warm = renderPixel(balanced(grey, 9000, 1.0), 0, 0);
    const Pixel cool = renderPixel(balanced(grey, 4500, 1.0), 0, 0);
    EXPECT_GT(warm[0], neutral[0]);
    EXPECT_LT(warm[2], neutral[2]);
    // The cool case is judged by the gap between blue and red, not by either component alone.
    EXPECT_GT(cool[2] - cool[0], neutral[2] - neutral[0]);
    // Tint above 1 takes green away, below 1 adds it.
    EXPECT_LT(renderPixel(balanced(grey, 6500, 1.2), 0, 0)[1], neutral[1]);
    EXPECT_GT(renderPixel(balanced(grey, 6500, 0.8), 0, 0)[1], neutral[1]);
    for (const Pixel& p : {warm, cool})
        EXPECT_EQ(p[3], 1.0f);
}

// With equal temperatures only the tint acts: the green of the first matrix's space is scaled
// by the tint's factor before the second matrix takes it back.
TEST_F(CIFilterColorTemperatureTest, TintScalesTheGreenBetweenTheMatrices)
{
    struct TintCase
    {
        double tint;
        // The slope differs on the two sides of 1: above it 1 - 0.8 * 0.2 = 0.84, below it 1 + 1.5
        // * 0.2 = 1.3, and at tint 0 1 + 1.5 * 1 = 2.5.
        float factor;
    };
    const TintCase cases[] = {{1.0, 1.0f}, {1.2, 0.84f}, {0.8, 1.3f}, {0.0, 2.5f}};
    const float first[3][3] = {{0.4887f, 0.1762f, 0}, {0.3107f, 0.8130f, 0.0102f}, {0.2006f, 0.0108f, 0.9898f}};
    // Very nearly the inverse of the first matrix, so with a factor of 1 the colour comes back.
    const float third[3][3] = {{2.3707f, -0.5139f, 0.0053f}, {-0.9001f, 1.4253f, -0.0147f}, {-0.47065f, 0.0886f, 1.0094f}};
    const Pixel colour = {0.2f, 0.15f, 0.25f, 1.0f};
    for (const TintCase& c : cases) {
        float wide[3];
        for (int i = 0; i < 3; ++i)
            wide[i] = first[i][0] * colour[0] + first[i][1] * colour[1] + first[i][2] * colour[2];
        // For this colour the middle value is about 0.1866. Tint 1.2 cuts it to about 0.1568,
        // which takes the final green from 0.15 to about 0.107 and lifts red from 0.2 to about
        // 0.215, as the second matrix spreads the change over all three components.
        wide[1] *= c.factor;
        const Pixel out = renderPixel(balanced(filters_test::pixelImage(colour), 6500, c.tint), 0, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], third[i][0] * wide[0] + third[i][1] * wide[1] + third[i][2] * wide[2], 1e-4)
                << "tint " << c.tint << " component " << i;
    }
    // A target within the same hundred kelvin picks the same row; the next hundred does not.
    const ci::Image ramp = filters_test::rampImage(8, 1, 0.1f, 0.9f);
    const Pixel at6500 = renderPixel(balanced(ramp, 6500, 1.0), 3, 0);
    // Exact equality holds because the same row leads to the same arithmetic.
    EXPECT_EQ(renderPixel(balanced(ramp, 6549, 1.0), 3, 0), at6500);
    EXPECT_NE(renderPixel(balanced(ramp, 6600, 1.0), 3, 0), at6500);
}

// Only the loading of the photo and the writing of the files are checked. The targets lie on
// either side of the 6500 K neutral, so the two pictures should differ visibly from each other.
TEST_F(CIFilterColorTemperatureTest, WritesWarmedAndCooledPhotos)
{
    const ci::Image photo = filters_test::samplePhoto();
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(filters_test::writeLookAtRender(balanced(photo, 9500, 1.0), "color-temperature-warm.png"));
    EXPECT_TRUE(filters_test::writeLookAtRender(balanced(photo, 4500, 1.0), "color-temperature-cool.png"));
}

} // namespace
