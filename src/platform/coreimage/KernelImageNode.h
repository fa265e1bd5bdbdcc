#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/Sampler.h"
#include "platform/coreimage/kernel/Kernel.h"
#include "platform/coreimage/kernel/KernelArgument.h"

#include <functional>
#include <vector>

namespace ci {

// A compiled kernel applied to samplers and values: each output pixel is one evaluation of
// the kernel. For every tile the renderer materialises each sampler's region of interest into
// a premultiplied float buffer and evaluates the kernel row by row straight into the output.
class KernelImageNode final : public ImageNode
{
public:
    // One argument, bound to the kernel's parameters by position.
    struct Argument
    {
        Sampler sampler;      // used when the parameter is a sampler
        KernelArgument value; // used otherwise

        static Argument fromSampler(Sampler s) { return {std::move(s), KernelArgument::sampler(SamplerBinding())}; }
        static Argument fromValue(KernelArgument v) { return {Sampler(), v}; }
        bool isSampler() const { return value.type() == KernelType::Sampler; }
    };

    // The rectangle of sampler `index` (counting samplers only) read to make destRect, in
    // sampler space. Called from renderer threads.
    using RegionOfInterest = std::function<Rect(int index, const Rect& destRect)>;

    // The kernel applied to the arguments, with the output extent and the domain of definition
    // (outside it the output is transparent); no image (logged) when the arguments do not fit
    // the kernel's parameters. A null roi reads each sampler where the output is made.
    static Image apply(const Kernel& kernel, std::vector<Argument> arguments, const Rect& extent,
                       const Rect& definition, RegionOfInterest roi = nullptr);

    const std::vector<Ptr>& inputs() const override { return inputs_; }
    PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const override;
    void render(const BufferView& dest, const RenderState& state) const override;

    KernelImageNode(const Kernel& kernel, std::vector<Argument> arguments, const Rect& extent, const Rect& definition,
                    RegionOfInterest roi);

private:
    Kernel kernel_;
    std::vector<Argument> arguments_;
    std::vector<std::size_t> samplerArguments_; // argument index of each sampler
    std::vector<Ptr> inputs_;                   // the samplers' images, in the same order
    PixelRect definitionPixels_;
    RegionOfInterest roi_;
};

} // namespace ci
