/*
 * Exposes the area average as a filter: the constructor declares two inputs, and outputImage turns
 * them into an image node.
 */
#include "platform/coreimage/filters/ReductionFilters.h"

#include "platform/coreimage/filters/AreaAverageImageNode.h"

namespace ci {

AreaAverageFilter::AreaAverageFilter()
{
    declareInput("inputImage");
    declareVector("inputExtent", {0, 0, 640, 80});
}

Image AreaAverageFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    // With no rectangle to read, an empty one is used.
    const Rect extent = rectInput("inputExtent").value_or(Rect());
    return Image(std::make_shared<AreaAverageImageNode>(input.node(), PixelRect::inside(extent)));
}

} // namespace ci
