/*
 * Applies a function to rows of pixels, with the first input rendered straight into the output and
 * the others into buffers over the same area. The function then overwrites the output row by row.
 */
#include "platform/coreimage/PixelOperationImageNode.h"

namespace ci {

// The base class is initialised before inputs_ takes the vector, so at(0) still finds the first
// input; an empty list throws.
PixelOperationImageNode::PixelOperationImageNode(std::vector<Ptr> inputs, Function function, const Rect& extent)
    : ImageNode(extent.isNull() ? inputs.at(0)->extent() : extent, inputs.at(0)->colorSpace()),
      inputs_(std::move(inputs)), function_(std::move(function))
{
}

void PixelOperationImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (area.isEmpty())
        return;
    const BufferView out = dest.sub(area);
    state.renderNode(*inputs_[0], out);
    std::vector<PixelBuffer> others;
    others.reserve(inputs_.size() - 1);
    for (std::size_t i = 1; i < inputs_.size(); ++i)
        others.push_back(state.renderToBuffer(*inputs_[i], area));
    std::vector<const float*> otherRows(others.size());
    for (int y = area.y; y < area.maxY(); ++y) {
        for (std::size_t k = 0; k < others.size(); ++k)
            otherRows[k] = others[k].view().row(y);
        function_(PixelRow{out.row(y), otherRows.data(), area.width, area.x, y});
    }
}

} // namespace ci
