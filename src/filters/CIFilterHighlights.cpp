/*
 * Darkens bright areas in two stages. amountFreeLayer turns the input into a blurred mask of its
 * highlights, and outputWithLayer blends the input with that mask by the amount; outputImage
 * simply runs one after the other. Since the amount enters only in the blend, a kept mask stays
 * valid until the input or the scale changes.
 */
#include "filters/CIFilterHighlights.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CustomFilterChain.h"

CIFilterHighlights::CIFilterHighlights()
{
    declareInput("inputImage");
    declareInput("inputScaleForRadius", 1.0);
    declareInput("inputAmount", 0.0);
}

std::shared_ptr<CIFilterHighlights> CIFilterHighlights::filterWithName(const std::string&)
{
    return std::make_shared<CIFilterHighlights>();
}

bool CIFilterHighlights::registerFilter()
{
    CICustomFilter::registerFilter("HighlightsHelper");
    CICustomFilterTwoImages::registerFilter("HighlightsHelperBlend");
    CICustomFilter::registerFilterClass("CIFilterHighlights", "CIFilterHighlights", [](const std::string& name) {
        return CIFilterHighlights::filterWithName(name);
    });
    return true;
}

ci::Image CIFilterHighlights::outputImage() const
{
    const ci::Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double scale = numberInput("inputScaleForRadius").value_or(1.0);
    return outputWithLayer(input, amountFreeLayer(input, scale), numberInput("inputAmount").value_or(0.0));
}

ci::Image CIFilterHighlights::amountFreeLayer(const ci::Image& input, double scaleForRadius)
{
    if (input.isNull())
        return {};
    // The radius follows the scale of the working copy: 1 gives 30 pixels and 0.5 gives 15, the
    // same share of the picture.
    const float radius = float(scaleForRadius) * 30.0f;
    // The helper is constructed directly here, whereas the blend below is asked for by name. Only
    // the first number is set, so the other two keep their 0.5.
    const ci::Image mask = CustomFilterChain::outputOfFilter(CICustomFilter::filterWithName("HighlightsHelper"),
                                                             {{"inputImage", input.toValue()}, {"inputParam1", 0.7}});
    if (mask.isNull())
        return {};
    return CustomFilterChain::gaussianBlurCroppedToRect(mask, radius, input.extent());
}

ci::Image CIFilterHighlights::outputWithLayer(const ci::Image& input, const ci::Image& layer, double amount)
{
    if (input.isNull() || layer.isNull())
        return {};
    return CustomFilterChain::outputOfFilterNamed(
        "HighlightsHelperBlend",
        {{"inputImage", input.toValue()}, {"inputImageSecond", layer.toValue()}, {"inputParam1", float(amount)}});
}
