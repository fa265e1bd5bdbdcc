#pragma once

#include "platform/coreimage/ImageNode.h"

namespace ci {

// An operation whose output pixels depend on a neighbourhood or on the whole input (blur,
// average). The renderer computes it once per render: it works out everything the consumers
// need, renders the input over inputRegion() of that, and calls compute() once.
//
// Contract for subclasses:
//   inputRegion  REQUIRED  input pixels needed to compute `rect` of the output
//   compute      REQUIRED  fill every pixel of output (output.rect is set); may use TBB
class AreaImageNode : public ImageNode
{
public:
    const std::vector<Ptr>& inputs() const override { return inputs_; }
    bool isAreaOperation() const final { return true; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const final;

    virtual PixelRect inputRegion(const PixelRect& rect) const = 0;
    // input covers inputRegion(output.rect()) intersected with the input's pixels; pixels
    // outside it are transparent.
    virtual void compute(const PixelBuffer& input, const BufferView& output) const = 0;

    // Area operations are materialised, never evaluated per tile.
    void render(const BufferView& dest, const RenderState& state) const final;

protected:
    AreaImageNode(Ptr input, const Rect& extent);

private:
    std::vector<Ptr> inputs_;
};

} // namespace ci
