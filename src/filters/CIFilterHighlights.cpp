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
    const Rect extent = input.extent();
    const float radius = float(numberInput("inputScaleForRadius").value_or(1.0)) * 30.0f;
    const float amount = float(numberInput("inputAmount").value_or(0.0));

    const ci::Image mask = CustomFilterChain::outputOfFilter(CICustomFilter::filterWithName("HighlightsHelper"),
                                                             {{"inputImage", input.toValue()}, {"inputParam1", 0.7}});
    const ci::Image blurredMask = CustomFilterChain::gaussianBlurCroppedToRect(mask, radius, extent);
    return CustomFilterChain::outputOfFilterNamed(
        "HighlightsHelperBlend",
        {{"inputImage", input.toValue()}, {"inputImageSecond", blurredMask.toValue()}, {"inputParam1", amount}});
}
