/*
 * Exercises image filters made by name through the factory, first by what they declare and then by
 * the extents and pixels they give. A typical test builds a tiny float image, puts it in a
 * Dictionary under inputImage, passes that to filtered, and either reads the extent of the result
 * or renders it to floats. Pixel data is premultiplied, while the colour adjustments work on
 * straight colour, so many expected values are a straight result times alpha. The inputs are small
 * enough for the results to be worked out by hand.
 */
#include "platform/coreimage/filters/BuiltInFilter.h"
#include "platform/coreimage/filters/FilterTestSupport.h"

#include <cmath>
#include <numbers>

namespace ci {
namespace {

using test::expectPixelNear;
using test::filtered;
using test::floatImage;
using test::pixelAt;
using test::renderFloats;

Value vec(std::vector<double> v) { return Filter::vectorValue(std::move(v)); }

// One pixel, straight colour (0.4, 0.2, 0.1) at alpha 0.5.
Image onePixel() { return floatImage(1, 1, {0.2f, 0.1f, 0.05f, 0.5f}); }

// Renders the unit square at the origin, so the result holds four floats. It suits images whose
// pixel of interest is at (0, 0).
std::vector<float> renderOne(const Image& image) { return renderFloats(image, Rect(0, 0, 1, 1)); }

// Runs first among this suite's tests in the executable: nothing registers anything by hand.
TEST(BuiltInFiltersTest, EveryNameIsMadeWithItsInputKeysWithoutRegistering)
{
    struct Case
    {
        const char* name;
        // Order matters: the vector is compared with == against inputKeys(), and the first entry
        // also decides whether the null-output check below applies.
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"CIColorMatrix",
         {"inputImage", "inputRVector", "inputGVector", "inputBVector", "inputAVector", "inputBiasVector"}},
        {"CIGaussianBlur", {"inputImage", "inputRadius"}},
        {"CIAreaAverage", {"inputImage", "inputExtent"}},
        {"CIBlendWithMask", {"inputImage", "inputBackgroundImage", "inputMaskImage"}},
        {"CISourceInCompositing", {"inputImage", "inputBackgroundImage"}},
        {"CISourceOverCompositing", {"inputImage", "inputBackgroundImage"}},
        {"CIConstantColorGenerator", {"inputColor"}},
        {"CIColorInvert", {"inputImage"}},
        {"CIPixellate", {"inputImage", "inputCenter", "inputScale"}},
        {"CIAffineTransform", {"inputImage", "inputTransform"}},
        {"CICrop", {"inputImage", "inputRectangle"}},
        {"CIExposureAdjust", {"inputImage", "inputEV"}},
        {"CIColorControls", {"inputImage", "inputSaturation", "inputBrightness", "inputContrast"}},
        {"CIHueAdjust", {"inputImage", "inputAngle"}},
        {"CINoiseReduction", {"inputImage", "inputNoiseLevel", "inputSharpness"}},
        {"CISharpenLuminance", {"inputImage", "inputSharpness"}},
        {"CIDarkenBlendMode", {"inputImage", "inputBackgroundImage"}},
    };
    for (const Case& c : cases) {
        auto filter = FilterFactory::filterWithName(c.name);
        // Stops the test at the first name the factory does not know, since the lines after it
        // dereference the filter.
        ASSERT_TRUE(filter) << c.name;
        EXPECT_EQ(filter->name(), c.name);
        EXPECT_EQ(filter->inputKeys(), c.keys) << c.name;
        EXPECT_TRUE(filter->attributes().string(kCIAttributeFilterDisplayName)) << c.name;
        // A filter that takes an image answers none without one.
        if (c.keys.front() == "inputImage") {
            // CIConstantColorGenerator starts with inputColor and so skips this check, as it needs
            // no image to have an output.
            EXPECT_TRUE(filter->outputImage().isNull()) << c.name;
        }
    }
    // The blur's default radius is 10, not 0, which is why the neutral-settings test has to pass a
    // radius of 0 explicitly.
    EXPECT_EQ(FilterFactory::filterWithName("CIGaussianBlur")->attributes().dictionary("inputRadius").number(
                  kCIAttributeDefault),
              10.0);
}

TEST(BuiltInFiltersTest, AdjustmentsAtNeutralSettingsAnswerTheirInput)
{
    const Image input = onePixel();
    // An empty Dictionary tests that the defaults are neutral, and an explicit one tests that the
    // neutral values are recognised. CIColorControls appears both ways.
    const std::vector<std::pair<std::string, Dictionary>> cases = {
        {"CIColorMatrix", {}},
        {"CIExposureAdjust", {{"inputEV", 0.0}}},
        {"CIColorControls", {{"inputSaturation", 1.0f}, {"inputBrightness", 0.0f}, {"inputContrast", 1.0f}}},
        {"CIColorControls", {}},
        {"CIHueAdjust", {}},
        {"CIGaussianBlur", {{"inputRadius", 0.0}}},
        {"CINoiseReduction", {{"inputNoiseLevel", 0.0}, {"inputSharpness", 0.0}}},
        {"CISharpenLuminance", {{"inputSharpness", 0.0}}},
        {"CIAffineTransform", {}},
    };
    // Each pair is taken by copy because the cases are const and the input image is added to the
    // Dictionary here.
    for (auto [name, inputs] : cases) {
        inputs.set("inputImage", input.toValue());
        // Compares Image objects with == instead of rendering them, so no pixel tolerance applies.
        EXPECT_TRUE(filtered(name, inputs) == input) << name;
    }
}

TEST(BuiltInFiltersTest, KnownValuesOnOnePixel)
{
    const float half = 0.5f;
    struct Case
    {
        const char* name;
        Dictionary inputs;
        std::vector<float> expected; // premultiplied
    };
    // Each result is worked on the straight colour (0.4, 0.2, 0.1) and multiplied by alpha 0.5.
    // Inverted red is (1 - 0.4) × 0.5 = 0.3. Brightness 0.1 adds 0.05 to each premultiplied
    // channel. Contrast 2 scales about 0.5, so green is ((0.2 - 0.5) × 2 + 0.5) × 0.5 = -0.05, and
    // the negative value shows that results are not clamped to zero.
    const std::vector<Case> cases = {
        {"CIExposureAdjust", {{"inputEV", 1.0}}, {0.4f, 0.2f, 0.1f, half}},
        {"CIColorInvert", {}, {0.3f, 0.4f, 0.45f, half}},
        // Red from green plus a bias, and alpha halved; on straight colour.
        {"CIColorMatrix",
         {{"inputRVector", vec({0, 1, 0, 0})}, {"inputAVector", vec({0, 0, 0, 0.5})}, {"inputBiasVector", vec({0.1, 0, 0, 0})}},
         {0.3f * 0.25f, 0.2f * 0.25f, 0.1f * 0.25f, 0.25f}},
        // Straight luma 0.2125 × 0.4 + 0.7154 × 0.2 + 0.0721 × 0.1 = 0.23529.
        {"CIColorControls", {{"inputSaturation", 0.0}}, {0.23529f * half, 0.23529f * half, 0.23529f * half, half}},
        {"CIColorControls", {{"inputBrightness", 0.1}}, {0.25f, 0.15f, 0.1f, half}},
        {"CIColorControls", {{"inputContrast", 2.0}}, {0.15f, -0.05f, -0.15f, half}},
        // A third of a turn takes red to green, green to blue, blue to red.
        {"CIHueAdjust", {{"inputAngle", 2.0 * std::numbers::pi / 3.0}}, {0.05f, 0.2f, 0.1f, half}},
    };
    for (const Case& c : cases) {
        // The Dictionary is copied before the image goes in, as the case itself is const.
        Dictionary inputs = c.inputs;
        inputs.set("inputImage", onePixel().toValue());
        expectPixelNear(renderOne(filtered(c.name, inputs)), c.expected, 1e-5f, c.name);
    }
}

TEST(BuiltInFiltersTest, InvertOfInvertAndHueTurnsKeepGrey)
{
    const Image input = onePixel();
    // One inversion gives 1 - c on straight colour with alpha kept, so a second one must return c.
    // This would fail if the filter inverted premultiplied values, where 1 - c would ignore alpha.
    const Image once = filtered("CIColorInvert", {{"inputImage", input.toValue()}});
    const Image twice = filtered("CIColorInvert", {{"inputImage", once.toValue()}});
    expectPixelNear(renderOne(twice), renderOne(input), 1e-6f, "invert of invert");

    // Straight grey 0.5 at alpha 0.6. Turning the hue mixes the channels, and equal channels stay
    // equal and unchanged only if the weights for each output sum to one.
    const Image grey = floatImage(1, 1, {0.3f, 0.3f, 0.3f, 0.6f});
    const Image turned = filtered("CIHueAdjust", {{"inputImage", grey.toValue()}, {"inputAngle", 1.0}});
    expectPixelNear(renderOne(turned), {0.3f, 0.3f, 0.3f, 0.6f}, 1e-6f, "grey under a hue turn");
}

TEST(BuiltInFiltersTest, CompositingLawsOnHandComputedPixels)
{
    // Both pixels are premultiplied, with alpha 0.4 for the source and 0.6 for the background, so
    // the laws below apply without any division.
    const Image source = floatImage(1, 1, {0.4f, 0.1f, 0.0f, 0.4f});
    const Image background = floatImage(1, 1, {0.3f, 0.3f, 0.6f, 0.6f});
    const Dictionary inputs{{"inputImage", source.toValue()}, {"inputBackgroundImage", background.toValue()}};
    // Source plus background × (1 - 0.4). Red is 0.4 + 0.3 × 0.6 = 0.58 and alpha is 0.4 + 0.6 ×
    // 0.6 = 0.76.
    expectPixelNear(renderOne(filtered("CISourceOverCompositing", inputs)), {0.58f, 0.28f, 0.36f, 0.76f}, 1e-6f,
                    "source over");
    // Source × background alpha, so red is 0.4 × 0.6 = 0.24. The background's colour plays no
    // part.
    expectPixelNear(renderOne(filtered("CISourceInCompositing", inputs)), {0.24f, 0.06f, 0.0f, 0.24f}, 1e-6f,
                    "source in");
    // Per channel, the smaller of source over background and background over source. Red is
    // min(0.58, 0.3 + 0.4 × 0.4) = 0.46, while green keeps 0.28 because the other order gives
    // 0.34. Alpha is 0.76 in both orders.
    expectPixelNear(renderOne(filtered("CIDarkenBlendMode", inputs)), {0.46f, 0.28f, 0.36f, 0.76f}, 1e-6f,
                    "darken");

    // The mask's strength picks between image and background.
    const std::vector<std::pair<float, std::vector<float>>> masks = {
        {0.0f, {0.3f, 0.3f, 0.6f, 0.6f}}, {1.0f, {0.4f, 0.1f, 0.0f, 0.4f}}, {0.5f, {0.35f, 0.2f, 0.3f, 0.5f}}};
    for (const auto& [strength, expected] : masks) {
        // The strength sits in the colour channels and alpha stays 1, so a filter that took the
        // mask from alpha would give the source image for all three strengths.
        const Image mask = floatImage(1, 1, {strength, strength, strength, 1.0f});
        Dictionary blend = inputs;
        blend.set("inputMaskImage", mask.toValue());
        expectPixelNear(renderOne(filtered("CIBlendWithMask", blend)), expected, 1e-6f, "blend with mask");
    }
}

TEST(BuiltInFiltersTest, CompositingExtents)
{
    // Sixteen pixels of four floats each, hence 64.
    const Image a = floatImage(4, 4, std::vector<float>(64, 0.5f));
    const Image b = a.imageByApplyingTransform(AffineTransform::makeTranslation(2, 0));
    const Dictionary inputs{{"inputImage", a.toValue()}, {"inputBackgroundImage", b.toValue()}};
    // The images span x from 0 to 4 and from 2 to 6. Source over covers their union, six wide.
    EXPECT_EQ(filtered("CISourceOverCompositing", inputs).extent(), Rect(0, 0, 6, 4));
    // Source in is empty wherever either image is, so the extent is the overlap from x = 2 to 4.
    EXPECT_EQ(filtered("CISourceInCompositing", inputs).extent(), Rect(2, 0, 2, 4));
    // Source-in over an infinite colour keeps the source's extent.
    const Image white = filtered("CIConstantColorGenerator", {{"inputColor", BuiltInFilter::colorValue(1, 1, 1, 0.8)}});
    EXPECT_EQ(filtered("CISourceInCompositing", {{"inputImage", a.toValue()}, {"inputBackgroundImage", white.toValue()}})
                  .extent(),
              Rect(0, 0, 4, 4));
}

TEST(BuiltInFiltersTest, ConstantColourIsInfiniteAndPremultiplied)
{
    // The colour is given straight and rendered premultiplied: green 0.5 × alpha 0.5 = 0.25.
    const Image colour = filtered("CIConstantColorGenerator", {{"inputColor", BuiltInFilter::colorValue(1, 0.5, 0, 0.5)}});
    EXPECT_TRUE(Image::isInfinite(colour.extent()));
    // A place far from the origin, with a negative x, shows that the colour really reaches there
    // and that the extent does not merely claim it.
    const Rect far(-5000, 7000, 1, 1);
    expectPixelNear(pixelAt(renderFloats(colour, far), far, -5000, 7000), {0.5f, 0.25f, 0.0f, 0.5f}, 1e-6f, "colour");
    // Red, green and blue alone are opaque.
    const Image opaque = filtered("CIConstantColorGenerator", {{"inputColor", Filter::vectorValue({0, 1, 0})}});
    // A tolerance of 0 asks for exact floats, which 0 and 1 can meet.
    expectPixelNear(renderOne(opaque), {0, 1, 0, 1}, 0, "opaque colour");
}

TEST(BuiltInFiltersTest, GeometryExtents)
{
    const Image input = floatImage(4, 2, std::vector<float>(32, 1.0f));
    // The crop rectangle spans x 1 to 11 and y -1 to 1. Clipped to the 4 × 2 image it leaves x 1
    // to 4 and y 0 to 1.
    EXPECT_EQ(filtered("CICrop", {{"inputImage", input.toValue()},
                                  {"inputRectangle", BuiltInFilter::rectValue(Rect(1, -1, 10, 2))}})
                  .extent(),
              Rect(1, 0, 3, 1));
    // Without a rectangle the crop keeps the whole extent.
    EXPECT_EQ(filtered("CICrop", {{"inputImage", input.toValue()}}).extent(), Rect(0, 0, 4, 2));
    // A quarter turn sends (x, y) to (-y, x), so the 4 × 2 image comes to cover x -2 to 0 and y 0
    // to 4. The sine and cosine are not exact, hence the small tolerances below.
    const AffineTransform turn = AffineTransform::makeRotation(std::numbers::pi / 2);
    const Rect turned = filtered("CIAffineTransform", {{"inputImage", input.toValue()},
                                                       {"inputTransform", BuiltInFilter::transformValue(turn)}})
                            .extent();
    EXPECT_NEAR(turned.minX(), -2, 1e-9);
    EXPECT_NEAR(turned.minY(), 0, 1e-9);
    EXPECT_NEAR(turned.width(), 2, 1e-9);
    EXPECT_NEAR(turned.height(), 4, 1e-9);

    // Bilinear: half a pixel to the right lands between two pixels.
    const Image ramp = floatImage(2, 1, {0, 0, 0, 0, 1, 1, 1, 1});
    const Image moved = filtered("CIAffineTransform", {{"inputImage", ramp.toValue()},
                                                       {"inputTransform", BuiltInFilter::transformValue(
                                                                              AffineTransform::makeTranslation(0.5, 0))}});
    // The extent keeps its fractional origin and is not rounded out to whole pixels.
    EXPECT_EQ(moved.extent(), Rect(0.5, 0, 2, 1));
    // Output pixel 1 has its centre at 1.5, which maps back to 1.0, midway between the input
    // centres 0.5 (alpha 0) and 1.5 (alpha 1).
    EXPECT_NEAR(pixelAt(renderFloats(moved, Rect(0, 0, 3, 1)), Rect(0, 0, 3, 1), 1, 0)[3], 0.5f, 1e-6f);
}

TEST(BuiltInFiltersTest, PixellateCellsStayBlockyWhenMagnified)
{
    // Four pixels of alpha 0.1, 0.2, 0.3, 0.4; cells of two from x = 0 take pixels 1 and 3.
    std::vector<float> pixels;
    for (float a : {0.1f, 0.2f, 0.3f, 0.4f})
        pixels.insert(pixels.end(), {a, a, a, a});
    const Image input = floatImage(4, 1, pixels);
    const Image cells = filtered("CIPixellate", {{"inputImage", input.toValue()},
                                                 {"inputCenter", Filter::vectorValue({0, 0})},
                                                 {"inputScale", 2.0}});
    // Cells that would reach past the image are cut off at its extent.
    EXPECT_EQ(cells.extent(), input.extent());
    const Rect row(0, 0, 4, 1);
    const std::vector<float> rendered = renderFloats(cells, row);
    // Each cell shows one source pixel and not a mean, which would give 0.15 and 0.35.
    const float expected[4] = {0.2f, 0.2f, 0.4f, 0.4f};
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(pixelAt(rendered, row, x, 0)[3], expected[x]) << x;

    // Magnified eight times: every output pixel is one of the cell colours, never a blend.
    const Image big = cells.imageByApplyingTransform(AffineTransform::makeScale(8, 8));
    // Scaled by 8 the image is 32 × 8. Row 3 lies inside it, and each two-pixel cell becomes 16
    // output pixels wide, so the colour changes at x = 16.
    const Rect bigRow(0, 3, 32, 1);
    const std::vector<float> magnified = renderFloats(big, bigRow);
    for (int x = 0; x < 32; ++x)
        EXPECT_FLOAT_EQ(pixelAt(magnified, bigRow, x, 3)[3], x < 16 ? 0.2f : 0.4f) << x;

    // One-pixel cells on whole coordinates keep every pixel.
    const Image same = filtered("CIPixellate", {{"inputImage", input.toValue()},
                                                {"inputCenter", Filter::vectorValue({1, 1})},
                                                {"inputScale", 1.0}});
    // Exact float comparison, because copying a pixel must not bring in any rounding from
    // interpolation.
    const std::vector<float> kept = renderFloats(same, row);
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(pixelAt(kept, row, x, 0)[3], pixels[std::size_t(x) * 4 + 3]) << x;
}

TEST(BuiltInFiltersTest, AreaAverageIsOnePixelHoldingTheMean)
{
    // Premultiplied pixels are averaged as they stand: red is (0.1 + 0.3 + 0.5 + 0.7) / 4 = 0.4
    // and alpha is (1 + 1 + 0.5 + 0.5) / 4 = 0.75. Averaging straight colour first would give a
    // different red.
    const Image input = floatImage(2, 2, {0.1f, 0, 0, 1, 0.3f, 0, 0, 1, 0.5f, 0, 0, 0.5f, 0.7f, 0, 0, 0.5f});
    const Image average = filtered("CIAreaAverage", {{"inputImage", input.toValue()},
                                                     {"inputExtent", BuiltInFilter::rectValue(input.extent())}});
    // The result is at the origin and one pixel in size, whatever the size of the area, so a
    // caller has to scale it to cover an image.
    EXPECT_EQ(average.extent(), Rect(0, 0, 1, 1));
    expectPixelNear(renderOne(average), {0.4f, 0, 0, 0.75f}, 1e-6f, "mean");
    // Scaled up to cover the image, as tone filters use it.
    const Image spread = average.imageByApplyingTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(spread.extent(), input.extent());
}

TEST(BuiltInFiltersTest, NoiseReductionFlattensSmallWobblesAndKeepsEdges)
{
    // Left half a dark grey with a ±0.005 wobble, right half bright: an edge of 0.5.
    const int width = 8, height = 4;
    std::vector<float> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The parity of x + y makes a checkerboard of 0.295 and 0.305. Neighbours differ by
            // 0.01, below the noise level of 0.02, while the edge of 0.5 is far above it.
            const float v = x < 4 ? 0.3f + ((x + y) % 2 ? 0.005f : -0.005f) : 0.8f;
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    const Image input = floatImage(width, height, pixels);
    const Rect area(0, 0, width, height);
    const std::vector<float> smooth = renderFloats(
        filtered("CINoiseReduction", {{"inputImage", input.toValue()}, {"inputNoiseLevel", 0.02}, {"inputSharpness", 0.0}}),
        area);
    // An untouched pixel is 0.005 away from 0.3, so this tolerance, like the 0.004 used at the
    // edge, is met only if smoothing took place.
    EXPECT_NEAR(pixelAt(smooth, area, 1, 1)[0], 0.3f, 0.002f);
    EXPECT_NEAR(pixelAt(smooth, area, 2, 2)[0], 0.3f, 0.002f);
    // Column 5 has the flat bright half around it, so it must come out practically unchanged.
    EXPECT_NEAR(pixelAt(smooth, area, 5, 1)[0], 0.8f, 1e-6f);
    // The dark side's last column ignores its bright neighbours.
    EXPECT_NEAR(pixelAt(smooth, area, 3, 1)[0], 0.3f, 0.004f);

    const std::vector<float> sharp =
        renderFloats(filtered("CISharpenLuminance", {{"inputImage", input.toValue()}, {"inputSharpness", 1.0}}), area);
    // Sharpening overshoots on both sides of the edge: the first bright column rises above 0.8 and
    // the last dark one falls below 0.3 by more than the wobble could explain.
    EXPECT_GT(pixelAt(sharp, area, 4, 1)[0], 0.85f);
    EXPECT_LT(pixelAt(sharp, area, 3, 1)[0], 0.25f);
    // Two columns from the edge there is no local contrast to amplify, so the value stays put.
    EXPECT_NEAR(pixelAt(sharp, area, 6, 1)[0], 0.8f, 1e-6f);
    // Alpha must not be sharpened along with the colour.
    EXPECT_FLOAT_EQ(pixelAt(sharp, area, 6, 1)[3], 1.0f);
}

} // namespace
} // namespace ci
