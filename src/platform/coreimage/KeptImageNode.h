#pragma once

#include "platform/coreimage/AreaImageNode.h"

namespace ci {

// The same pixels as its input, computed once per render over everything its consumers need,
// like an area operation, and so kept for later renders that reuse area results. Put after an
// expensive part of a recipe that later recipes share (the tone steps of a chain whose later
// steps move): those renders then start from its pixels.
class KeptImageNode final : public AreaImageNode
{
public:
    explicit KeptImageNode(Ptr input);

    PixelRect inputRegion(const PixelRect& rect) const override { return rect; }
    void compute(const PixelBuffer& input, const BufferView& output) const override;
};

} // namespace ci
