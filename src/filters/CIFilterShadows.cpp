/*
 * Lifts the dark parts of a picture in two stages, split so that the blurred mask does not depend
 * on the amount. amountFreeLayer measures darkness against the picture's average colour and blurs
 * it at a fixed strength; outputWithLayer rescales that mask for the wanted amount and blends it
 * into the picture. outputImage runs one after the other. A null image from a failed step is
 * passed on, so the caller gets no image.
 */
#include "filters/CIFilterShadows.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CustomFilterChain.h"
#include "platform/graphics/AffineTransform.h"

#include <algorithm>

CIFilterShadows::CIFilterShadows()
{
    declareInput("inputImage");
    declareInput("inputScaleForRadius", 1.0);
    declareInput("inputAmount", 0.0);
}

std::shared_ptr<CIFilterShadows> CIFilterShadows::filterWithName(const std::string&)
{
    return std::make_shared<CIFilterShadows>();
}

bool CIFilterShadows::registerFilter()
{
    // The three helpers are the kernels the two stages are built from, so they are registered
    // together with the class that chains them.
    CICustomFilter::registerFilter("ShadowsHelper");
    CICustomFilterTwoImages::registerFilter("ShadowsHelperMask");
    CICustomFilterTwoImages::registerFilter("ShadowsHelperBlend");
    CICustomFilter::registerFilterClass("CIFilterShadows", "CIFilterShadows",
                                        [](const std::string& name) { return CIFilterShadows::filterWithName(name); });
    return true;
}

ci::Image CIFilterShadows::outputImage() const
{
    const ci::Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double scale = numberInput("inputScaleForRadius").value_or(1.0);
    return outputWithLayer(input, amountFreeLayer(input, scale), numberInput("inputAmount").value_or(0.0));
}

namespace {

// The mask's strength: the helper scales its darkness by s / (1 + s) with s the amount squared
// times 5 (single precision, as the helper takes it).
double maskFactor(double amount)
{
    // Squaring drops the sign, so -0.5 and 0.5 give the same factor: 0.25 * 5 = 1.25, then 1.25 /
    // 2.25 = 0.556. The factor approaches 1 for large amounts without reaching it in exact
    // arithmetic.
    const float strength = std::max(float(amount) * float(amount) * 5.0f, 0.0f);
    return double(strength / (1.0f + strength));
}

constexpr float kLayerStrength = 1.0f; // the layer is the darkness at factor one half

} // namespace

ci::Image CIFilterShadows::amountFreeLayer(const ci::Image& input, double)
{
    if (input.isNull())
        return {};
    const Rect extent = input.extent();
    // The average colour spread over the whole extent. Scaled about its own corner so that it
    // covers the extent wherever the extent lies.
    ci::Image average = CustomFilterChain::outputOfFilterNamed(
        "CIAreaAverage",
        {{"inputImage", input.toValue()},
         {"inputExtent", vectorValue({extent.minX(), extent.minY(), extent.width(), extent.height()})}});
    if (!average.isNull()) {
        average = average.imageByCroppingToRect(extent);
        const Rect one = average.extent();
        // An empty average is left as it is, since the scale below divides by its width and
        // height. The corner goes to the origin before scaling because a scale is taken about the
        // origin; the last step moves the result to the extent's corner.
        if (!one.isEmpty())
            average = average
                          .imageByApplyingTransform(AffineTransform::makeTranslation(-one.minX(), -one.minY()))
                          .imageByApplyingTransform(AffineTransform::makeScale(extent.width() / one.width(),
                                                                               extent.height() / one.height()))
                          .imageByApplyingTransform(AffineTransform::makeTranslation(extent.minX(), extent.minY()));
    }
    const ci::Image mask = CustomFilterChain::outputOfFilter(
        CICustomFilterTwoImages::filterWithName("ShadowsHelper"),
        {{"inputImage", input.toValue()}, {"inputImageSecond", average.toValue()}, {"inputParam1", kLayerStrength}});
    if (mask.isNull())
        return {};
    // The blur radius is 5% of the width, so 50 for a picture 1000 wide. A blur spreads past the
    // edges, hence the crop back to the picture.
    return CustomFilterChain::gaussianBlurCroppedToRect(mask, float(extent.width() * 0.05), extent);
}

ci::Image CIFilterShadows::outputWithLayer(const ci::Image& input, const ci::Image& layer, double amount)
{
    if (input.isNull() || layer.isNull())
        return {};
    // The blur is linear: the blurred mask of any strength is the layer scaled by the ratio of
    // the two factors.
    const double ratio = maskFactor(amount) / (double(kLayerStrength) / (1.0 + double(kLayerStrength)));
    // At amount 1 the factor is 5 / 6, so the ratio is 0.833 / 0.5 = 1.667 and a layer value of
    // 0.3 becomes 0.5. The alpha row leaves alpha alone, and a zero bias keeps the scaling
    // proportional.
    const ci::Image blurredMask = CustomFilterChain::outputOfFilterNamed(
        "CIColorMatrix", {{"inputImage", layer.toValue()},
                          {"inputRVector", vectorValue({ratio, 0, 0, 0})},
                          {"inputGVector", vectorValue({0, ratio, 0, 0})},
                          {"inputBVector", vectorValue({0, 0, ratio, 0})},
                          {"inputAVector", vectorValue({0, 0, 0, 1})},
                          {"inputBiasVector", vectorValue({0, 0, 0, 0})}});
    // The amount acts twice: through the mask's scale above and as the blend's own parameter.
    return CustomFilterChain::outputOfFilter(
        CICustomFilterTwoImages::filterWithName("ShadowsHelperBlend"),
        {{"inputImage", input.toValue()}, {"inputImageSecond", blurredMask.toValue()}, {"inputParam1", float(amount)}});
}
