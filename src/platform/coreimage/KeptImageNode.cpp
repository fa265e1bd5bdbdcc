/*
 * Implements an area operation that copies its input buffer and clears output pixels outside it.
 */
#include "platform/coreimage/KeptImageNode.h"

namespace ci {

KeptImageNode::KeptImageNode(Ptr input) : AreaImageNode(input, input->extent()) {}

void KeptImageNode::compute(const PixelBuffer& input, const BufferView& output) const
{
    output.clearOutside(input.rect());
    output.copyFrom(input.view());
}

} // namespace ci
