#pragma once

#include "platform/coreimage/ImageNode.h"

namespace ci {

// The input unchanged, marked so that transforms of it sample it another way (see Sampling).
class SamplingImageNode final : public ImageNode
{
public:
    SamplingImageNode(Ptr input, Sampling sampling);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::vector<Ptr> inputs_;
};

} // namespace ci
