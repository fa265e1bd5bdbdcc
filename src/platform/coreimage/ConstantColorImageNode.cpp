/*
 * Fills the requested pixels with one stored premultiplied colour; the extent is infinite, so
 * nothing is clipped.
 */
#include "platform/coreimage/ConstantColorImageNode.h"

#include "platform/coreimage/Image.h"

namespace ci {

ConstantColorImageNode::ConstantColorImageNode(const std::array<float, 4>& rgba)
    : ImageNode(Image::infiniteRect(), std::nullopt), rgba_(rgba)
{
}

void ConstantColorImageNode::render(const BufferView& dest, const RenderState&) const
{
    for (int y = dest.rect.y; y < dest.rect.maxY(); ++y) {
        // The row start is looked up for each y, as rows may be padded or run backwards in memory.
        float* p = dest.row(y);
        for (int i = 0; i < dest.rect.width; ++i, p += 4) {
            p[0] = rgba_[0];
            p[1] = rgba_[1];
            p[2] = rgba_[2];
            p[3] = rgba_[3];
        }
    }
}

} // namespace ci
