/*
 * Turns the settings of two filters into one LumaDetailImageNode through the shared helper
 * lumaDetail. The helper answers a null image for a missing input and the input itself when both
 * strengths are off.
 */
#include "platform/coreimage/filters/DetailFilters.h"

#include "platform/coreimage/filters/LumaDetailImageNode.h"

namespace ci {

namespace {

Image lumaDetail(const Image& input, double noiseLevel, double sharpness)
{
    if (input.isNull())
        return {};
    // A noise level of zero or less counts as off, but a negative sharpness does not: it pulls
    // luma towards the neighbourhood mean.
    if (!(noiseLevel > 0.0) && sharpness == 0.0)
        return input;
    return Image(std::make_shared<LumaDetailImageNode>(input.node(), float(std::max(noiseLevel, 0.0)),
                                                       float(sharpness)));
}

} // namespace

NoiseReductionFilter::NoiseReductionFilter()
{
    declareInput("inputImage");
    declareScalar("inputNoiseLevel", 0.02, 0.0, 0.0, 0.1);
    declareScalar("inputSharpness", 0.4, 0.0, 0.0, 2.0);
}

Image NoiseReductionFilter::outputImage() const
{
    return lumaDetail(imageInput("inputImage"), scalarInput("inputNoiseLevel"), scalarInput("inputSharpness"));
}

SharpenLuminanceFilter::SharpenLuminanceFilter()
{
    declareInput("inputImage");
    declareScalar("inputSharpness", 0.4, 0.0, 0.0, 2.0);
}

Image SharpenLuminanceFilter::outputImage() const
{
    return lumaDetail(imageInput("inputImage"), 0.0, scalarInput("inputSharpness"));
}

} // namespace ci
