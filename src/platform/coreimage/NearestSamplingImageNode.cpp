/*
 * Passes one image through unchanged, keeping its extent and colour space but setting a flag on
 * the base node.
 */
#include "platform/coreimage/NearestSamplingImageNode.h"

namespace ci {

NearestSamplingImageNode::NearestSamplingImageNode(Ptr input)
    : ImageNode(input->extent(), input->colorSpace(), true), inputs_{std::move(input)}
{
}

void NearestSamplingImageNode::render(const BufferView& dest, const RenderState& state) const
{
    state.renderNode(*inputs_[0], dest);
}

} // namespace ci
