/*
 * Supplies the defaults a node inherits and routes pixel requests during a render. Area operations
 * are answered from results stored beforehand, while other nodes are evaluated on the spot and may
 * call back through the same state for their inputs.
 */
#include "platform/coreimage/ImageNode.h"

#include <utility>

namespace ci {

// pixelExtent_ is computed from the standardized extent_, so extent_ must stay declared before it.
ImageNode::ImageNode(const Rect& extent, std::optional<ColorSpace> colorSpace, Sampling sampling)
    : extent_(extent.isNull() ? Rect() : extent.standardized()),
      pixelExtent_(PixelRect::inside(extent_)),
      colorSpace_(std::move(colorSpace)),
      sampling_(sampling)
{
}

const std::vector<ImageNode::Ptr>& ImageNode::inputs() const
{
    static const std::vector<Ptr> none;
    return none;
}

PixelRect ImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const { return rect; }

void RenderState::renderNode(const ImageNode& node, const BufferView& dest) const
{
    if (node.isAreaOperation()) {
        for (const auto& [owner, buffer] : results_) {
            if (owner == &node) {
                // The stored result may not cover dest, so the part outside it is cleared before
                // copying.
                dest.clearOutside(buffer->rect());
                dest.copyFrom(buffer->view());
                return;
            }
        }
        // Not needed by anyone when the render was planned: nothing of it is visible.
        dest.clear();
        return;
    }
    node.render(dest, *this);
}

PixelBuffer RenderState::renderToBuffer(const ImageNode& node, const PixelRect& rect) const
{
    PixelBuffer buffer(rect);
    if (!rect.isEmpty())
        renderNode(node, buffer.view());
    return buffer;
}

// Must finish before tiles are evaluated, as renderNode reads the list without a lock.
void RenderState::addResult(const ImageNode* node, std::shared_ptr<const PixelBuffer> result)
{
    results_.emplace_back(node, std::move(result));
}

} // namespace ci
