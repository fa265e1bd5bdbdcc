#pragma once

#include "platform/coreimage/ImageNode.h"

#include <array>

namespace ci {

// One colour everywhere: an image of infinite extent.
class ConstantColorImageNode final : public ImageNode
{
public:
    // rgba is premultiplied.
    explicit ConstantColorImageNode(const std::array<float, 4>& rgba);

    const std::array<float, 4>& color() const { return rgba_; }
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    std::array<float, 4> rgba_;
};

} // namespace ci
