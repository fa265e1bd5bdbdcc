#pragma once

#include "platform/coreimage/AreaImageNode.h"

namespace ci {

// One pixel, at the area's lower-left pixel, holding the mean of the input's premultiplied
// pixels over the area (pixels outside the input count as transparent).
class AreaAverageImageNode final : public AreaImageNode
{
public:
    AreaAverageImageNode(Ptr input, const PixelRect& area);

    PixelRect inputRegion(const PixelRect& rect) const override;
    void compute(const PixelBuffer& input, const BufferView& output) const override;

private:
    PixelRect area_;
};

} // namespace ci
