/*
 * Tests the filters built from a named kernel, in their one-image and two-image classes, from
 * registration down to rendered pixels. Filters are made by name, mostly through
 * ci::FilterFactory, take images and numbers by key, and are judged by the extent of outputImage()
 * or by a rendered pixel. The suite registers the bundle's filters once, before its first test,
 * and the registry outlives a single test, so a name registered again in one test stays changed
 * for those that run after it. A table of one-pixel cases near the end pins the kernels'
 * arithmetic.
 */
#include "FilterTestSupport.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CIFilterRadialBrush.h"
#include "platform/coreimage/FilterFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using filters_test::Pixel;
using filters_test::pixelImage;
using filters_test::renderPixel;

class CICustomFilterTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { filters_test::registerFiltersFromBundle(); }
};

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one failing pixel reports
// each wrong component, alpha being component 3. The default tolerance of 1e-4 leaves room for
// float rounding but is far finer than an 8-bit step of about 0.0039.
void expectPixelNear(const Pixel& actual, const Pixel& expected, const std::string& what, float tolerance = 1e-4f)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", component " << c;
}

// The input sits away from the origin so that an output which lost the image's position would be
// caught: a 7 by 5 bitmap moved by (100, 50) must come out as Rect(100, 50, 7, 5).
TEST_F(CICustomFilterTest, OutputHasTheFirstImagesExtent)
{
    // One image at (100, 50).
    const ci::Image input = ci::Image::imageWithBitmap(ci::test::patternBitmap(7, 5))
                                .imageByApplyingTransform(AffineTransform::makeTranslation(100, 50));
    auto setAlpha = ci::FilterFactory::filterWithName("SetAlpha");
    ASSERT_TRUE(setAlpha);
    setAlpha->setValueForKey(input.toValue(), "inputImage");
    setAlpha->setValueForKey(1.0, "inputParam1");
    const ci::Image output = setAlpha->outputImage();
    EXPECT_EQ(output.extent(), Rect(100, 50, 7, 5));
    // Pixels are addressed in the image's own coordinates, so the corner is (100, 50), not (0, 0).
    EXPECT_NEAR(renderPixel(output, 100, 50)[3], 1.0f, 1e-6);

    // A larger second image changes nothing.
    auto compose = ci::FilterFactory::filterWithName("ComposeTwoMasks");
    ASSERT_TRUE(compose);
    compose->setValueForKey(input.toValue(), "inputImage");
    // This rectangle contains the first image entirely, so an extent built as the union of both
    // inputs would come out as 500 by 500.
    compose->setValueForKey(ci::Image::imageWithColor(1, 1, 1).imageByCroppingToRect(Rect(0, 0, 500, 500)).toValue(),
                            "inputImageSecond");
    EXPECT_EQ(compose->outputImage().extent(), Rect(100, 50, 7, 5));
    // ... nor a smaller one.
    compose->setValueForKey(pixelImage({1, 1, 1, 1}, 101, 51).toValue(), "inputImageSecond");
    // An intersection of the extents would shrink to the one pixel at (101, 51), so together with
    // the larger image this rules out both ways of mixing the two.
    EXPECT_EQ(compose->outputImage().extent(), Rect(100, 50, 7, 5));
}

TEST_F(CICustomFilterTest, RegistrationNeedsTheKernelResource)
{
    EXPECT_FALSE(CICustomFilter::registerFilter("NoSuchKernel"));
    EXPECT_FALSE(CICustomFilterTwoImages::registerFilter("NoSuchKernel"));
    // A name holding a path is refused too, although its last part is a kernel the suite has
    // registered.
    EXPECT_FALSE(CICustomFilter::registerFilter("../kernels/SetAlpha"));
    // A refused registration must leave no entry behind, and asking for the unknown name gives a
    // null pointer rather than a filter without a kernel.
    EXPECT_FALSE(ci::FilterFactory::isRegistered("NoSuchKernel"));
    EXPECT_EQ(ci::FilterFactory::filterWithName("NoSuchKernel"), nullptr);

    // The factory makes the class the registration was sent to.
    ASSERT_TRUE(CICustomFilterTwoImages::registerFilter("DodgeLighten"));
    auto two = ci::FilterFactory::filterWithName("DodgeLighten");
    EXPECT_TRUE(dynamic_cast<CICustomFilterTwoImages*>(two.get()));
    // Registering a name again replaces its class. The one-image class has to come last here,
    // because the DodgeLighten rows of kKernelCases supply no second image and may run later in
    // the same process.
    ASSERT_TRUE(CICustomFilter::registerFilter("DodgeLighten"));
    auto one = ci::FilterFactory::filterWithName("DodgeLighten");
    ASSERT_TRUE(dynamic_cast<CICustomFilter*>(one.get()));
    // A cast to a base class also succeeds for a subclass, so the cast above would not by itself
    // rule out the two-image class.
    EXPECT_FALSE(dynamic_cast<CICustomFilterTwoImages*>(one.get()));
    EXPECT_EQ(dynamic_cast<CICustomFilter*>(one.get())->filterName(), "DodgeLighten");

    const Dictionary attributes = one->attributes();
    EXPECT_EQ(attributes.string(ci::kCIAttributeFilterDisplayName), QString("DodgeLighten"));
    const auto categories = attributes.array(ci::kCIAttributeFilterCategories);
    ASSERT_TRUE(categories);
    std::vector<QString> names;
    // An entry that is not a string becomes an empty QString and fails the comparison below, which
    // also fixes the order of the categories.
    for (const Value& v : *categories)
        names.push_back(v.string().value_or(QString()));
    EXPECT_EQ(names, (std::vector<QString>{"CICategoryColorAdjustment", "CICategoryVideo", "CICategoryStillImage",
                                           "CICategoryInterlaced", "CICategoryNonSquarePixels"}));
}

// The filter is constructed directly because the factory would give null for this name. The input
// image is set, so the null output can come only from the absent kernel, and neither constructing
// nor setting values fails without one.
TEST_F(CICustomFilterTest, FilterWithoutKernelAnswersNoImage)
{
    CICustomFilter filter("NoSuchKernel");
    EXPECT_FALSE(filter.filterKernel());
    filter.setValueForKey(pixelImage({1, 1, 1, 1}).toValue(), "inputImage");
    EXPECT_TRUE(filter.outputImage().isNull());
}

TEST_F(CICustomFilterTest, CustomAttributesDescribeTheThreeNumbers)
{
    const auto filter = CICustomFilter::filterWithName("SetAlpha");
    const Dictionary attributes = filter->customAttributes();
    EXPECT_EQ(attributes.keys(), (std::vector<std::string>{"inputParam1", "inputParam2", "inputParam3"}));
    for (const std::string& key : attributes.keys()) {
        const Dictionary a = attributes.dictionary(key);
        EXPECT_EQ(a.string(ci::kCIAttributeType), QString("CIAttributeTypeScalar")) << key;
        EXPECT_EQ(a.number(ci::kCIAttributeMin), 0.0) << key;
        EXPECT_EQ(a.number(ci::kCIAttributeMax), 1.0) << key;
        EXPECT_EQ(a.number(ci::kCIAttributeSliderMin), 0.0) << key;
        EXPECT_EQ(a.number(ci::kCIAttributeSliderMax), 1.0) << key;
        // The default is not the identity value: DodgeLighten, for one, gives its input back at 0
        // but already lightens at 0.2.
        EXPECT_EQ(a.number(ci::kCIAttributeDefault), 0.5) << key;
        EXPECT_EQ(a.number(ci::kCIAttributeIdentity), 0.0) << key;
    }
    EXPECT_FALSE(filter->attributes().contains("inputImage"));
}

// No numeric parameter is set here, so the kernels run on the values a new filter starts with.
TEST_F(CICustomFilterTest, EveryRegisteredNameMakesItsFilter)
{
    struct Registered
    {
        const char* name;
        bool twoImages;
    };
    // The flag must agree with the class each name was registered under, since it decides both the
    // cast expected below and whether a second image is passed. DodgeLighten is not listed, as
    // another test registers it under both classes.
    const Registered registered[] = {
        {"SetAlpha", false},          {"HighPassFilter", true},     {"CropColorValues", false},
        {"MergeTwoMasks", true},      {"ComposeTwoMasks", true},    {"ComposeEraseMasks", true},
        {"EraseFilter", true},        {"SmartSelection", false},
        {"ShadowsHelperMask", true},  {"ShadowsHelperBlend", true}, {"HighlightsHelper", false},
        {"HighlightsHelperBlend", true}, {"ClarityHelper", true},   {"ClarityHelperBlend", true},
        {"ClarityHelperMask", false},
    };
    const ci::Image image = ci::Image::imageWithBitmap(ci::test::patternBitmap(6, 4));
    for (const Registered& r : registered) {
        auto filter = ci::FilterFactory::filterWithName(r.name);
        ASSERT_TRUE(filter) << r.name;
        EXPECT_EQ(bool(dynamic_cast<CICustomFilterTwoImages*>(filter.get())), r.twoImages) << r.name;
        filter->setValueForKey(image.toValue(), "inputImage");
        if (r.twoImages)
            filter->setValueForKey(image.toValue(), "inputImageSecond");
        // The kernel compiles and takes the arguments it is given.
        const ci::Image output = filter->outputImage();
        // ASSERT ends the test here, so a null image never reaches the rendering below.
        ASSERT_FALSE(output.isNull()) << r.name;
        EXPECT_EQ(output.extent(), image.extent()) << r.name;
        const Pixel p = renderPixel(output, 2, 1);
        // The small margin above 1 allows for rounding, while nothing below 0 is accepted. NaN is
        // caught by isfinite.
        for (float c : p)
            EXPECT_TRUE(std::isfinite(c) && c >= 0.0f && c <= 1.0f + 1e-6f) << r.name << " gives " << c;
    }
    // "ShadowsHelper" is registered as one image but always made with two.
    auto shadows = CICustomFilterTwoImages::filterWithName("ShadowsHelper");
    shadows->setValueForKey(image.toValue(), "inputImage");
    shadows->setValueForKey(image.toValue(), "inputImageSecond");
    EXPECT_FALSE(shadows->outputImage().isNull());
}

// One pixel through a kernel: (first image, second image, parameter 1, parameter 2) -> result.
struct KernelCase
{
    const char* kernel;
    // Components are premultiplied by alpha, in the inputs and in the expected result alike.
    Pixel first;
    Pixel second; // unused by one-image kernels
    // For SetAlpha this is the new alpha, for DodgeLighten the amount, for SmartSelection the
    // index, with the tolerance in param2. Other rows just carry 0.5.
    double param1;
    double param2;
    Pixel expected;
};

const KernelCase kKernelCases[] = {
    // Opaque with the colour kept, whatever the alpha was.
    {"SetAlpha", {0.25f, 0.1f, 0.0f, 0.5f}, {}, 1.0, 0.5, {0.5f, 0.2f, 0.0f, 1.0f}},
    // Colour values out of range after a matrix are limited.
    {"CropColorValues", {1.4f, -0.2f, 0.5f, 1.0f}, {}, 0.5, 0.5, {1.0f, 0.0f, 0.5f, 1.0f}},
    // Dodge: identity at 0, lighter above.
    {"DodgeLighten", {0.4f, 0.2f, 0.9f, 1.0f}, {}, 0.0, 0.5, {0.4f, 0.2f, 0.9f, 1.0f}},
    {"DodgeLighten", {0.4f, 0.2f, 0.9f, 1.0f}, {}, 0.2, 0.5, {0.5f, 0.25f, 1.0f, 1.0f}},
    // A segment's mask: white within the tolerance of the index, black elsewhere.
    {"SmartSelection", {0.5f, 0.5f, 0.5f, 1.0f}, {}, 0.5, 0.045, {1, 1, 1, 1}},
    {"SmartSelection", {0.6f, 0.6f, 0.6f, 1.0f}, {}, 0.5, 0.045, {0, 0, 0, 1}},
    // A dab of strength 0.6 onto an opaque mask of 0.2, and onto an empty transparent one.
    {"ComposeTwoMasks", {0.6f, 0.6f, 0.6f, 0.6f}, {0.2f, 0.2f, 0.2f, 1.0f}, 0.5, 0.5, {0.6f, 0.6f, 0.6f, 1.0f}},
    {"ComposeTwoMasks", {0.6f, 0.6f, 0.6f, 0.6f}, {0, 0, 0, 0}, 0.5, 0.5, {0.6f, 0.6f, 0.6f, 0.6f}},
    // A weaker dab never lowers what is selected.
    {"ComposeTwoMasks", {0.3f, 0.3f, 0.3f, 0.3f}, {0.8f, 0.8f, 0.8f, 1.0f}, 0.5, 0.5, {0.8f, 0.8f, 0.8f, 1.0f}},
    // A lasso drawn white on black: inside selects, the opaque black outside changes nothing.
    {"ComposeEraseMasks", {1, 1, 1, 1}, {0, 0, 0, 0}, 0.5, 0.5, {1, 1, 1, 1}},
    {"ComposeEraseMasks", {0, 0, 0, 1}, {0.7f, 0.7f, 0.7f, 0.7f}, 0.5, 0.5, {0.7f, 0.7f, 0.7f, 0.7f}},
    // The eraser takes the dab away: full strength clears, 0.25 leaves at most 0.75.
    {"EraseFilter", {1, 1, 1, 1}, {1, 1, 1, 1}, 0.5, 0.5, {0, 0, 0, 1}},
    {"EraseFilter", {0.25f, 0.25f, 0.25f, 0.25f}, {1, 1, 1, 1}, 0.5, 0.5, {0.75f, 0.75f, 0.75f, 1}},
    {"EraseFilter", {0, 0, 0, 1}, {0.6f, 0.6f, 0.6f, 1}, 0.5, 0.5, {0.6f, 0.6f, 0.6f, 1}},
    // Masks merge by their sum.
    {"MergeTwoMasks", {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, 0.5, 0.5, {0.75f, 0.75f, 0.75f, 1}},
    // The high-pass layer is mid grey where the image equals its blur.
    {"HighPassFilter", {0.3f, 0.6f, 0.9f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0.5, 0.5, {0.5f, 0.5f, 0.5f, 1}},
    {"HighPassFilter", {0.4f, 0.6f, 0.9f, 1}, {0.15f, 0.3f, 0.45f, 0.5f}, 0.5, 0.5, {0.6f, 0.5f, 0.5f, 1}},
};

TEST_F(CICustomFilterTest, KernelsComputeTheirMasksAndColours)
{
    for (const KernelCase& k : kKernelCases) {
        // A new filter for each row keeps images and parameters from carrying over to the next.
        auto filter = ci::FilterFactory::filterWithName(k.kernel);
        ASSERT_TRUE(filter) << k.kernel;
        filter->setValueForKey(pixelImage(k.first).toValue(), "inputImage");
        // The class made by the factory, not the table, decides whether the second pixel is used.
        if (dynamic_cast<CICustomFilterTwoImages*>(filter.get()))
            filter->setValueForKey(pixelImage(k.second).toValue(), "inputImageSecond");
        filter->setValueForKey(k.param1, "inputParam1");
        filter->setValueForKey(k.param2, "inputParam2");
        expectPixelNear(renderPixel(filter->outputImage(), 0, 0), k.expected, k.kernel);
    }
}

} // namespace
