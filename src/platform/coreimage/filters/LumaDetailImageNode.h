#pragma once

#include "platform/coreimage/ImageNode.h"

namespace ci {

// Smooths and sharpens the luma of the input, over each pixel's 3 × 3 neighbourhood (pixels
// outside the input's extent are left out of it):
//  - smoothing: the luma becomes the weighted mean of the neighbours whose luma differs from
//    the pixel's by at most noiseLevel, so small wobbles flatten and edges stay;
//  - sharpening: sharpness × (luma − its neighbourhood mean) is added back.
// The change of luma is added to every colour channel of the straight colour; alpha is kept.
class LumaDetailImageNode final : public ImageNode
{
public:
    LumaDetailImageNode(Ptr input, float noiseLevel, float sharpness);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const override;
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::vector<Ptr> inputs_;
    float noiseLevel_;
    float sharpness_;
};

} // namespace ci
