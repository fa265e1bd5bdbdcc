#pragma once

#include "platform/coreimage/ImageNode.h"

#include <functional>

namespace ci {

// One run of pixels handed to a per-pixel operation: `rgba` holds the first input's pixels and
// receives the result in place; `others[k]` holds input k + 1 at the same positions. Pixels are
// premultiplied, 4 floats each, the run starts at pixel (x, y).
struct PixelRow
{
    float* rgba = nullptr;
    const float* const* others = nullptr;
    int count = 0;
    int x = 0;
    int y = 0;
};

// A per-pixel step: each output pixel depends only on the input pixels at the same position.
// Chains of such steps are fused: the first input is evaluated straight into the output
// window and each step rewrites it in place, so no intermediate image is made.
class PixelOperationImageNode final : public ImageNode
{
public:
    // Called from many threads at once; must depend only on its arguments.
    using Function = std::function<void(const PixelRow&)>;

    // extent null means the first input's extent.
    PixelOperationImageNode(std::vector<Ptr> inputs, Function function, const Rect& extent = Rect::null());

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::vector<Ptr> inputs_;
    Function function_;
};

} // namespace ci
