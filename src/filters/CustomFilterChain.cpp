/*
 * Runs a filter like a function call: inputs are set by key, then the output is requested, and the
 * by-name and blur helpers go through that same path.
 */
#include "filters/CustomFilterChain.h"

#include "platform/coreimage/FilterFactory.h"

ci::Image CustomFilterChain::outputOfFilter(const std::shared_ptr<ci::Filter>& filter, const Dictionary& inputs)
{
    if (!filter)
        return {};
    // Inputs must be in place before outputImage is called; keys not listed keep the filter's own
    // values.
    for (const auto& [key, value] : inputs)
        filter->setValueForKey(value, key);
    return filter->outputImage();
}

ci::Image CustomFilterChain::outputOfFilterNamed(std::string_view name, const Dictionary& inputs)
{
    return outputOfFilter(ci::FilterFactory::filterWithName(name), inputs);
}

ci::Image CustomFilterChain::gaussianBlurCroppedToRect(const ci::Image& image, float radius, const Rect& rect)
{
    const ci::Image blurred = outputOfFilterNamed("CIGaussianBlur", {{"inputImage", image.toValue()}, {"inputRadius", radius}});
    return blurred.isNull() ? blurred : blurred.imageByCroppingToRect(rect);
}
