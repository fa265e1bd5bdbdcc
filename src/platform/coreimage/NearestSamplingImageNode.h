#pragma once

#include "platform/coreimage/ImageNode.h"

namespace ci {

// The input unchanged, marked so that transforms of it pick nearest pixels.
class NearestSamplingImageNode final : public ImageNode
{
public:
    explicit NearestSamplingImageNode(Ptr input);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::vector<Ptr> inputs_;
};

} // namespace ci
