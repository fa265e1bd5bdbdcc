/*
 * Handles what area operations share: requests are clipped to the output extent before
 * inputRegion() turns them into input pixels, and drawing is passed to the render state.
 */
#include "platform/coreimage/AreaImageNode.h"

namespace ci {

AreaImageNode::AreaImageNode(Ptr input, const Rect& extent)
    : ImageNode(extent, input->colorSpace()), inputs_{std::move(input)}
{
}

PixelRect AreaImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    return inputRegion(rect.intersection(pixelExtent()));
}

void AreaImageNode::render(const BufferView& dest, const RenderState& state) const
{
    state.renderNode(*this, dest);
}

} // namespace ci
