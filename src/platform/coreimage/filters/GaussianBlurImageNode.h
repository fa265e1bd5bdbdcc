#pragma once

#include "platform/coreimage/AreaImageNode.h"

#include <vector>

namespace ci {

// The input convolved with a Gaussian of standard deviation sigma, as two separable passes.
// Small sigmas use the exact sampled kernel; larger ones a cascade of three box filters whose
// variance matches, which costs the same whatever the sigma. Outside the input's extent is
// transparent, so edges lose alpha; the extent grows by the kernel's reach on every side.
class GaussianBlurImageNode final : public AreaImageNode
{
public:
    // sigma must be positive.
    GaussianBlurImageNode(Ptr input, double sigma);

    // How many pixels away from a pixel the blur reads.
    int reach() const { return reach_; }

    PixelRect inputRegion(const PixelRect& rect) const override;
    void compute(const PixelBuffer& input, const BufferView& output) const override;

    // Below this sigma the exact kernel is used.
    static constexpr double kExactSigmaLimit = 10.0;

private:
    struct Kernel
    {
        std::vector<float> weights;
        std::vector<int> boxRadii;
        int reach = 0;
    };
    static Kernel kernelFor(double sigma);
    GaussianBlurImageNode(Ptr input, Kernel kernel);

    // Filters lines of positions holding `width` floats each: `count` outputs from
    // count + 2 × reach inputs, `inStep` and `outStep` floats apart.
    void filterLines(const float* in, std::ptrdiff_t inStep, float* out, std::ptrdiff_t outStep, int count,
                     int width) const;

    std::vector<float> weights_; // the exact kernel, 2 × reach + 1 taps; empty for boxes
    std::vector<int> boxRadii_;
    int reach_ = 0;
};

} // namespace ci
