/*
 * Checks the filter chains that PaintAdjustments builds from its slider values. A case sets some
 * values, asks for the global or the in-mask chain, and compares its pixels with the same filters
 * strung together by hand, which pins down the order of the steps and their parameters. Other
 * tests cover the memo that saves repeated work, the table describing the adjustments, and the
 * report made when a filter cannot work. The filters depend on the main bundle, which is set once
 * for the whole suite, so a test that changes it has to put it back.
 */
#include "PaintModelTestSupport.h"

#include "canvas/model/AdjustmentTable.h"
#include "canvas/model/PaintAdjustments.h"
#include "filters/CustomFilterRegistration.h"

#include <QTemporaryDir>
#include <mutex>
#include <string>

namespace {

using namespace model_test;

class PaintAdjustmentsTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, not before each one.
    static void SetUpTestSuite()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        CustomFilterRegistration::registerCustomFilters();
    }

    const ci::Image input = ci::Image::imageWithBitmap(makeGradient(48, 32)->bitmap());
};

// Narrows the figure to single precision before wrapping it. The pixels are compared exactly, so
// even a small difference in a parameter could show.
Value f(double value)
{
    return Value(float(value));
}

// The last step of a global chain that is not neutral, even when both levels are 0; the in-mask
// chains below do without it. Its levels are divided by the size factor: noise 0.4 and sharpness
// 0.6 at factor 2 arrive as 0.2 and 0.3.
ci::Image noiseReduction(const ci::Image& image, double noise = 0, double sharpness = 0)
{
    return applyFilter("CINoiseReduction", image, {{"inputNoiseLevel", f(noise)}, {"inputSharpness", f(sharpness)}});
}

// Shadows, highlights and clarity take the same two parameters. The radius scale is one over the
// size factor, so factor 2 gives 0.5, while the amount is passed on unchanged.
ci::Image tone(std::string_view name, const ci::Image& image, double amount, double radiusScale)
{
    return applyFilter(name, image, {{"inputScaleForRadius", f(radiusScale)}, {"inputAmount", f(amount)}});
}

// One row of a chain test: the label shown on failure, the values to set, the size factor, and the
// hand-built chain that must give the same pixels.
struct ChainCase
{
    const char* what;
    std::function<void(PaintAdjustments&)> set;
    double sizeFactor;
    std::function<ci::Image(const ci::Image&)> expected;
};

TEST_F(PaintAdjustmentsTest, NeutralChainsAnswerTheirInputItself)
{
    const PaintAdjustments neutral;
    // The answer has to equal the input image, so not even the closing noise reduction may be
    // added when nothing is set.
    EXPECT_EQ(neutral.globalChain(input, 3.5), input);
    EXPECT_EQ(neutral.inMaskChain(input, 3.5), input);
    EXPECT_FALSE(neutral.usesSlowFilters(PaintModeAdjust));
}

TEST_F(PaintAdjustmentsTest, GlobalStepsRunInTheirOrderWithTheirParameters)
{
    const std::vector<ChainCase> cases{
        {"exposure, then colour controls, then hue; the last step at 0 and 0",
         [](PaintAdjustments& a) {
             // Exposure, contrast and hue are set together with their changed flags in this case;
             // the other cases set values alone.
             a.exposure = 0.5, a.exposureChanged = true;
             a.contrast = 1.3, a.brightnessSaturationContrastChanged = true;
             a.hue = 0.4, a.hueChanged = true;
         },
         1.0,
         [](const ci::Image& in) {
             const ci::Image exposed = applyFilter("CIExposureAdjust", in, {{"inputEV", f(0.5)}});
             // One filter serves brightness, saturation and contrast, so changing the contrast
             // alone still passes the neutral 0 and 1 for the other two.
             const ci::Image controlled = applyFilter(
                 "CIColorControls", exposed,
                 {{"inputBrightness", f(0)}, {"inputSaturation", f(1)}, {"inputContrast", f(1.3)}});
             return noiseReduction(applyFilter("CIHueAdjust", controlled, {{"inputAngle", f(0.4)}}));
         }},
        {"shadows, highlights, clarity, radius scaled for the working copy",
         [](PaintAdjustments& a) { a.shadowCustomValue = 0.6, a.highlight = 0.4, a.clarity = 0.5; }, 2.0,
         [](const ci::Image& in) {
             // The innermost call runs first, so the order is shadows, highlights, clarity.
             // Swapping two of them would feed a filter different pixels.
             return noiseReduction(tone("CIFilterClarity",
                                        tone("CIFilterHighlights", tone("CIFilterShadows", in, 0.6, 0.5), 0.4, 0.5),
                                        0.5, 0.5));
         }},
        {"blur of 14 at factor 3.5 uses radius 4, then the alpha is set again",
         [](PaintAdjustments& a) { a.blur = 14; }, 3.5,
         [](const ci::Image& in) {
             // A blur radius is a length in pixels, so it shrinks with the working copy: 14 / 3.5
             // = 4.
             const ci::Image blurred = applyFilter("CIGaussianBlur", in, {{"inputRadius", f(4)}});
             return noiseReduction(applyFilter("SetAlpha", blurred, {{"inputParam1", f(1)}}));
         }},
        {"tint alone runs the colour temperature at 6500",
         [](PaintAdjustments& a) { a.tint = 1.05; }, 1.0,
         [](const ci::Image& in) {
             // Both temperatures are 6500, which leaves the tint as the only difference passed to
             // the filter.
             return noiseReduction(applyFilter(
                 "CIFilterColorTemperature", in,
                 {{"inputNeutral", f(6500)}, {"inputTargetNeutral", f(6500)}, {"tintValue", f(1.05)}}));
         }},
        {"noise and sharpness divided by the factor",
         [](PaintAdjustments& a) { a.noise = 0.4, a.sharpen = 0.6; }, 2.0,
         [](const ci::Image& in) { return noiseReduction(in, 0.2, 0.3); }},
    };
    // Both images are read over the input's extent, so they yield equally many values even if a
    // filter makes its output larger.
    const Rect all = input.extent();
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        PaintAdjustments adjustments;
        c.set(adjustments);
        const ci::Image chain = adjustments.globalChain(input, c.sizeFactor);
        const auto shown = floats(chain, all);
        EXPECT_NE(shown, floats(input, all)); // the case changes pixels at all
        EXPECT_EQ(shown, floats(c.expected(input), all));
    }
}

TEST_F(PaintAdjustmentsTest, InMaskStepsRunInTheirOrderWithTheirParameters)
{
    const std::vector<ChainCase> cases{
        {"clarity before highlights here",
         [](PaintAdjustments& a) { a.highlightBackground = 0.4, a.clarityBackground = 0.5; }, 1.0,
         [](const ci::Image& in) {
             // The inner call is clarity, the reverse of the global chain, where highlights come
             // first.
             return tone("CIFilterHighlights", tone("CIFilterClarity", in, 0.5, 1.0), 0.4, 1.0);
         }},
        {"a red gain runs the colour matrix and then crops the values",
         [](PaintAdjustments& a) { a.redBackground = 1.2; }, 1.0,
         [](const ci::Image& in) {
             // Only the red gain leaves the identity matrix; green, blue and alpha keep 1 and the
             // bias stays 0.
             const ci::Image matrix = applyFilter("CIColorMatrix", in,
                                                  {{"inputRVector", ci::Filter::vectorValue({1.2, 0, 0, 0})},
                                                   {"inputGVector", ci::Filter::vectorValue({0, 1, 0, 0})},
                                                   {"inputBVector", ci::Filter::vectorValue({0, 0, 1, 0})},
                                                   {"inputAVector", ci::Filter::vectorValue({0, 0, 0, 1})},
                                                   {"inputBiasVector", ci::Filter::vectorValue({0, 0, 0, 0})}});
             // A red of 0.9 times 1.2 is 1.08, beyond the usual range of 0 to 1, so the cropping
             // has to come after the gain to catch it.
             return applyFilter("CropColorValues", matrix, {});
         }},
        {"exposure, controls, hue, sharpening, darken, lighten",
         [](PaintAdjustments& a) {
             a.exposureBackground = -0.3, a.saturationBackground = 0.5, a.hueBackground = 0.2;
             a.sharpenBackground = 0.8, a.darkenBackground = 0.3, a.lightenBackground = 0.2;
         },
         2.0,
         [](const ci::Image& in) {
             // Each result is the input of the next step, so the order of these lines is the order
             // under test.
             ci::Image r = applyFilter("CIExposureAdjust", in, {{"inputEV", f(-0.3)}});
             r = applyFilter("CIColorControls", r,
                             {{"inputBrightness", f(0)}, {"inputSaturation", f(0.5)}, {"inputContrast", f(1)}});
             r = applyFilter("CIHueAdjust", r, {{"inputAngle", f(0.2)}});
             // The sharpness is divided by the factor, 0.8 / 2 = 0.4, whereas exposure, hue,
             // darken and lighten keep their values.
             r = applyFilter("CISharpenLuminance", r, {{"inputSharpness", f(0.4)}});
             // Darkening is a blend with a plain black background whose alpha is the amount, 0.3.
             r = applyFilter("CIDarkenBlendMode", r,
                             {{"inputBackgroundImage", ci::Image::imageWithColor(0, 0, 0, 0.3).toValue()}});
             return applyFilter("DodgeLighten", r, {{"inputParam1", f(0.2)}});
         }},
    };
    const Rect all = input.extent();
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        PaintAdjustments adjustments;
        c.set(adjustments);
        const ci::Image chain = adjustments.inMaskChain(input, c.sizeFactor);
        const auto shown = floats(chain, all);
        EXPECT_NE(shown, floats(input, all)); // the case changes pixels at all
        EXPECT_EQ(shown, floats(c.expected(input), all));
    }
}

// The mode decides which values count: those ending in Background belong to the retouch chain and
// the plain ones to the adjust chain.
TEST_F(PaintAdjustmentsTest, OnlyShadowsAndClarityOfTheModesChainAreSlow)
{
    PaintAdjustments a;
    a.shadowCustomValue = 0.3;
    EXPECT_TRUE(a.usesSlowFilters(PaintModeAdjust));
    EXPECT_FALSE(a.usesSlowFilters(PaintModeRetouch));
    EXPECT_FALSE(a.usesSlowFilters(PaintModeErase));
    // Clears the shadow value, so that the answers below depend on the in-mask clarity alone.
    a = PaintAdjustments{};
    a.clarityBackground = 0.3;
    EXPECT_TRUE(a.usesSlowFilters(PaintModeRetouch));
    EXPECT_FALSE(a.usesSlowFilters(PaintModeAdjust));
}

// Moving a tone slider re-renders only its blend: the blurred layer, which does not depend on
// the amount, comes from the memo; the picture is still the filter's own.
TEST_F(PaintAdjustmentsTest, MovingAToneAmountKeepsItsBlurredLayer)
{
    // Pointers to members let one loop set a different slider value for each filter.
    const struct
    {
        double PaintAdjustments::*value;
        const char* filter;
    } tones[] = {{&PaintAdjustments::shadowCustomValue, "CIFilterShadows"},
                 {&PaintAdjustments::highlight, "CIFilterHighlights"},
                 {&PaintAdjustments::clarity, "CIFilterClarity"}};
    for (const auto& t : tones) {
        // A new memo for each filter, so that the steps found in it come from this filter's own
        // run.
        ChainMemo memo;
        PaintAdjustments a;
        a.*t.value = 0.2;
        a.globalChain(input, 2.0, &memo);
        // At least the blurred layer and the blend have to be kept as separate steps; step 0 is
        // the layer.
        ASSERT_GE(memo.steps.size(), 2u) << t.filter;
        // Kept aside before the second run, which may write to the memo.
        const ci::Image layer = memo.steps[0].output;
        a.*t.value = 0.6;
        const ci::Image moved = a.globalChain(input, 2.0, &memo);
        EXPECT_TRUE(memo.steps[0].output == layer) << t.filter << ": the layer is taken from the memo";
        const ci::Image expected = noiseReduction(tone(t.filter, input, 0.6, 0.5));
        const Rect all(0, 0, 48, 32);
        const std::vector<float> got = floats(moved, all), want = floats(expected, all);
        // Compared with a small tolerance, because the memo splits the tone into a layer and a
        // blend, while the expected image comes from the filter as a whole.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-4f) << t.filter << " at value " << i;
    }
}

TEST_F(PaintAdjustmentsTest, TheTableDescribesEveryValueItsNeutralAndItsFilter)
{
    const PaintAdjustments fresh;
    std::size_t inMask = 0;
    for (const AdjustmentSpec& s : adjustmentTable()) {
        const std::string name(s.fieldName);
        // Adds 1 for an in-mask entry and 0 otherwise; the total is checked after the loop.
        inMask += s.inMask;
        EXPECT_TRUE(isNeutralAdjustment(fresh, s.id)) << name;
        EXPECT_TRUE(ci::FilterFactory::isRegistered(s.filter)) << name;
        // The slider's default position sends exactly the value that leaves the filter out.
        EXPECT_EQ(adjustmentCanvasValueFromField(s.scale, adjustmentFieldFromPosition(s.scale, s.defaultPosition)),
                  s.neutral)
            << name;
        EXPECT_LE(s.minimum, s.start) << name;
        EXPECT_LE(s.start, s.maximum) << name;
    }
    EXPECT_EQ(inMask, kInMaskAdjustmentCount);
    // Moving one value takes exactly that one off neutral.
    PaintAdjustments moved;
    // The table entry holds a pointer to the member it describes, so the value is set without
    // naming the field. If an entry pointed to the wrong member, the loop below would find the
    // wrong adjustment off neutral.
    moved.*adjustmentSpec(AdjustmentId::ShadowBackground).value = 0.2;
    for (const AdjustmentSpec& s : adjustmentTable())
        EXPECT_EQ(isNeutralAdjustment(moved, s.id), s.id != AdjustmentId::ShadowBackground) << std::string(s.fieldName);
}

TEST_F(PaintAdjustmentsTest, AStepWhoseFilterCannotWorkIsReportedOnceNotPassedOffAsApplied)
{
    std::mutex mutex;
    std::vector<std::string> told;
    // The handler collects names in a local vector, under a lock so that calls from several
    // threads could not clash.
    PaintAdjustments::setUnavailableFilterHandler([&](std::string_view filter) {
        std::lock_guard lock(mutex);
        told.emplace_back(filter);
    });
    // Without its kernel resource the lighten filter makes no image.
    QTemporaryDir empty;
    Bundle::setMainBundleForTesting(empty.path());
    PaintAdjustments a;
    a.lightenBackground = 0.1;
    // The result is dropped without reading a pixel, so the report has to come from building the
    // chain. The second call meets the same failure and must add nothing.
    a.inMaskChain(input, 1.0);
    a.inMaskChain(input, 1.0);
    // The suite sets the bundle only once, so it has to be put back for the tests that run later.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    // The handler refers to the local mutex and vector, so it is removed before they go out of
    // scope.
    PaintAdjustments::setUnavailableFilterHandler({});
    EXPECT_EQ(told, (std::vector<std::string>{"DodgeLighten"}));
}

} // namespace
