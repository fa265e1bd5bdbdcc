#include "filters/CIFilterShadows.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CustomFilterChain.h"
#include "platform/graphics/AffineTransform.h"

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
    const Rect extent = input.extent();
    const float amount = float(numberInput("inputAmount").value_or(0.0));

    // The average colour spread over the whole extent. Scaled about its own corner so that it
    // covers the extent wherever the extent lies.
    ci::Image average = CustomFilterChain::outputOfFilterNamed(
        "CIAreaAverage",
        {{"inputImage", input.toValue()},
         {"inputExtent", vectorValue({extent.minX(), extent.minY(), extent.width(), extent.height()})}});
    if (!average.isNull()) {
        average = average.imageByCroppingToRect(extent);
        const Rect one = average.extent();
        if (!one.isEmpty())
            average = average
                          .imageByApplyingTransform(AffineTransform::makeTranslation(-one.minX(), -one.minY()))
                          .imageByApplyingTransform(AffineTransform::makeScale(extent.width() / one.width(),
                                                                               extent.height() / one.height()))
                          .imageByApplyingTransform(AffineTransform::makeTranslation(extent.minX(), extent.minY()));
    }

    const ci::Image mask = CustomFilterChain::outputOfFilter(
        CICustomFilterTwoImages::filterWithName("ShadowsHelper"),
        {{"inputImage", input.toValue()}, {"inputImageSecond", average.toValue()}, {"inputParam1", amount * amount * 5.0f}});
    const ci::Image blurredMask =
        CustomFilterChain::gaussianBlurCroppedToRect(mask, float(extent.width() * 0.05), extent);
    return CustomFilterChain::outputOfFilter(
        CICustomFilterTwoImages::filterWithName("ShadowsHelperBlend"),
        {{"inputImage", input.toValue()}, {"inputImageSecond", blurredMask.toValue()}, {"inputParam1", amount}});
}
