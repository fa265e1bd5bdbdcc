#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/graphics/AffineTransform.h"

namespace ci {

// The input moved by an affine transform. Each output pixel samples the input at its centre
// mapped back through the transform: bilinear between the four nearest input pixels, or the
// nearest pixel when the input asks for it (a pixellated image). Whole-pixel translations copy
// pixels exactly.
class TransformImageNode final : public ImageNode
{
public:
    TransformImageNode(Ptr input, const AffineTransform& transform);

    const AffineTransform& transform() const { return transform_; }
    const std::vector<Ptr>& inputs() const override { return inputs_; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const override;
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    bool isWholePixelTranslation() const;
    void renderSampled(const BufferView& dest, const BufferView& source) const;
    // The same for a transform that only scales and moves (no rotation or shear).
    void renderScaled(const BufferView& dest, const BufferView& source) const;

    std::vector<Ptr> inputs_;
    AffineTransform transform_;
    AffineTransform inverse_;
};

} // namespace ci
