#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/graphics/Point.h"

namespace ci {

// The input in square cells of `scale` pixels, one cell corner on `center`'s grid: each cell
// takes the colour of the input pixel under its middle (the nearest one inside the input at
// the edges). Marked to sample nearest, so a magnifying transform keeps the cells sharp.
class PixellateImageNode final : public ImageNode
{
public:
    // scale below 1 counts as 1.
    PixellateImageNode(Ptr input, Point center, double scale);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const override;
    void render(const BufferView& dest, const RenderState& state) const override;

private:
    // The input column (row) that output column x (row y) takes its colour from.
    int sampleX(int x) const;
    int sampleY(int y) const;

    std::vector<Ptr> inputs_;
    Point center_;
    double scale_;
};

} // namespace ci
