/*
 * Limits an image to a rectangle without a buffer of its own: the input draws straight into the
 * part of the tile inside the crop, and the rest is cleared.
 */
#include "platform/coreimage/CropImageNode.h"

#include "platform/coreimage/Image.h"

namespace ci {

namespace {

Rect cropExtent(const ImageNode& input, const Rect& rect)
{
    // An infinite rectangle crops nothing; a null intersection becomes the default Rect.
    if (Image::isInfinite(rect))
        return input.extent();
    const Rect r = input.extent().intersection(rect.standardized());
    return r.isNull() ? Rect() : r;
}

} // namespace

// The base class reads input before inputs_ takes it over.
CropImageNode::CropImageNode(Ptr input, const Rect& rect)
    : ImageNode(cropExtent(*input, rect), input->colorSpace(), input->sampling()), inputs_{std::move(input)}
{
}

PixelRect CropImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    return rect.intersection(pixelExtent());
}

void CropImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (!area.isEmpty())
        state.renderNode(*inputs_[0], dest.sub(area));
}

} // namespace ci
