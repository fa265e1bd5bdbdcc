/*
 * Forwards rendering to its input unchanged; what differs is the sampling mode handed to the base
 * class.
 */
#include "platform/coreimage/SamplingImageNode.h"

namespace ci {

// The base class is built first, so input is read before inputs_ takes it over.
SamplingImageNode::SamplingImageNode(Ptr input, Sampling sampling)
    : ImageNode(input->extent(), input->colorSpace(), sampling), inputs_{std::move(input)}
{
}

void SamplingImageNode::render(const BufferView& dest, const RenderState& state) const
{
    state.renderNode(*inputs_[0], dest);
}

} // namespace ci
