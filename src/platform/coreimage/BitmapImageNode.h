#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/graphics/Bitmap.h"

#include <memory>

namespace ci {

// The pixels of a bitmap, with its bottom-left corner at the origin. The bitmap's top row is
// the extent's top row.
class BitmapImageNode final : public ImageNode
{
public:
    // colorSpace none makes an image without a colour space.
    BitmapImageNode(std::shared_ptr<const Bitmap> bitmap, std::optional<ColorSpace> colorSpace);

    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::shared_ptr<const Bitmap> bitmap_;
};

} // namespace ci
