/*
 * Turns the image and radius inputs into a blur node, or hands the image back when there is
 * nothing to blur.
 */
#include "platform/coreimage/filters/BlurFilters.h"

#include "platform/coreimage/filters/GaussianBlurImageNode.h"

#include <cmath>

namespace ci {

GaussianBlurFilter::GaussianBlurFilter()
{
    declareInput("inputImage");
    declareScalar("inputRadius", 10.0, 0.0, 0.0, 100.0);
}

Image GaussianBlurFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double radius = scalarInput("inputRadius");
    // Written as a negated comparison so that NaN, like zero and negative radii, returns the input
    // unchanged.
    if (!(radius > 0.0) || !std::isfinite(radius) || input.extent().isEmpty())
        return input;
    return Image(std::make_shared<GaussianBlurImageNode>(input.node(), radius));
}

} // namespace ci
