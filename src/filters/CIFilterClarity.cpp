/*
 * Raises local contrast with a chain of named helper filters. outputImage reads the inputs, has
 * amountFreeLayer build the masked detail layer and passes it to outputWithLayer for the blend.
 * Both stages are static and keep nothing, so a caller can hold on to the layer and repeat only
 * the blend.
 */
#include "filters/CIFilterClarity.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CustomFilterChain.h"

CIFilterClarity::CIFilterClarity()
{
    declareInput("inputImage");
    declareInput("inputScaleForRadius", 1.0);
    declareInput("inputAmount", 0.0);
}

std::shared_ptr<CIFilterClarity> CIFilterClarity::filterWithName(const std::string&)
{
    return std::make_shared<CIFilterClarity>();
}

bool CIFilterClarity::registerFilter()
{
    // The helpers' answers are not looked at: one without its kernel resource stays unregistered
    // while the filter itself is still registered.
    CICustomFilterTwoImages::registerFilter("ClarityHelper");
    CICustomFilterTwoImages::registerFilter("ClarityHelperBlend");
    CICustomFilter::registerFilter("ClarityHelperMask");
    CICustomFilter::registerFilterClass("CIFilterClarity", "CIFilterClarity",
                                        [](const std::string& name) { return CIFilterClarity::filterWithName(name); });
    return true;
}

ci::Image CIFilterClarity::outputImage() const
{
    const ci::Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double scale = numberInput("inputScaleForRadius").value_or(1.0);
    return outputWithLayer(input, amountFreeLayer(input, scale), numberInput("inputAmount").value_or(0.0));
}

ci::Image CIFilterClarity::amountFreeLayer(const ci::Image& input, double)
{
    if (input.isNull())
        return {};
    const Rect extent = input.extent();
    const double width = extent.width();
    // An image 2048 pixels wide gets a detail radius of 2048 / 1024 * 50 = 100 and a mask radius
    // of 40.
    const float detailRadius = float(width / 1024.0 * 50.0);
    const float maskRadius = float(width / 1024.0 * 20.0);
    const ci::Image blurred = CustomFilterChain::gaussianBlurCroppedToRect(input, detailRadius, extent);
    const ci::Image highPass = CustomFilterChain::outputOfFilterNamed(
        "HighPassFilter", {{"inputImage", input.toValue()}, {"inputImageSecond", blurred.toValue()}});
    // The mask is computed from the high-pass image, not from the input, and is blurred before use
    // so that its borders do not show as edges.
    const ci::Image mask = CustomFilterChain::outputOfFilterNamed("ClarityHelperMask", {{"inputImage", highPass.toValue()}});
    const ci::Image blurredMask = CustomFilterChain::gaussianBlurCroppedToRect(mask, maskRadius, extent);
    return CustomFilterChain::outputOfFilterNamed(
        "ClarityHelper", {{"inputImage", highPass.toValue()}, {"inputImageSecond", blurredMask.toValue()}});
}

ci::Image CIFilterClarity::outputWithLayer(const ci::Image& input, const ci::Image& layer, double amount)
{
    // A missing layer gives no image rather than the unchanged input, so callers must check for
    // null.
    if (input.isNull() || layer.isNull())
        return {};
    return CustomFilterChain::outputOfFilterNamed(
        "ClarityHelperBlend",
        {{"inputImage", input.toValue()}, {"inputImageSecond", layer.toValue()}, {"inputParam1", float(amount)}});
}
