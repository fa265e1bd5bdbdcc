#pragma once

#include "platform/coreimage/ImageNode.h"

namespace ci {

// The input limited to a rectangle: its extent is the intersection of the two.
class CropImageNode final : public ImageNode
{
public:
    CropImageNode(Ptr input, const Rect& rect);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const override;
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::vector<Ptr> inputs_;
};

} // namespace ci
