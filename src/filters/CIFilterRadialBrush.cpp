/*
 * Paints a soft dab, or a stroke segment between two points, with one kernel shared by all
 * brushes. The constructor makes sure the kernel is loaded, and outputImage copies it under the
 * mutex, turns the inputs into kernel arguments and limits the result to a rectangle around the
 * stroke. Saving an image to a file is a separate static service that uses none of the brush's
 * state.
 */
#include "filters/CIFilterRadialBrush.h"

#include "filters/CICustomFilter.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Sampler.h"
#include "platform/graphics/ImageDestination.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr const char* kRegisteredName = "RadialBrush";
constexpr const char* kClassName = "CIFilterRadialBrush";

// Guards brushKernel, which is read and written by whichever threads make or render brushes.
std::mutex kernelMutex;
std::optional<ci::Kernel> brushKernel; // loaded once, kept for the life of the process

} // namespace

CIFilterRadialBrush::CIFilterRadialBrush()
{
    // Called for its effect only: outputImage never loads the kernel itself, so it has to be there
    // before the first render.
    sharedKernel();
    declareInput("inputCenter", vectorValue({0, 0}));
    // Where a stroke segment ends; none (or the centre) paints a single dab.
    declareInput("inputCenterEnd", Value());
    declareInput("inputColor0", vectorValue({1, 1, 1, 0}));
    declareInput("inputColor1", vectorValue({1, 1, 1, 0}));
    declareInput("inputRadius0", 10.0);
    declareInput("inputRadius1", 100.0);
    declareInput("inputSoftness", 1.0);
    declareInput("inputOpacity", 1.0);
}

std::shared_ptr<CIFilterRadialBrush> CIFilterRadialBrush::filterWithName(const std::string&)
{
    return std::make_shared<CIFilterRadialBrush>();
}

bool CIFilterRadialBrush::registerFilter()
{
    CICustomFilter::registerFilterClass(kRegisteredName, kClassName, [](const std::string& name) {
        return CIFilterRadialBrush::filterWithName(name);
    });
    return true;
}

std::optional<ci::Kernel> CIFilterRadialBrush::sharedKernel()
{
    std::lock_guard lock(kernelMutex);
    // A failed load leaves the optional empty, so the next call tries again; after a success the
    // resource is not read any more.
    if (!brushKernel)
        brushKernel = CICustomFilter::loadKernel(kRegisteredName);
    return brushKernel;
}

ci::Image CIFilterRadialBrush::outputImage() const
{
    // The kernel is copied so that the lock is released before the rest of the work.
    std::optional<ci::Kernel> kernel;
    {
        std::lock_guard lock(kernelMutex);
        kernel = brushKernel;
    }
    if (!kernel)
        return {};

    // Reads a vector input padded with zeros to at least count components, so the indexing below
    // stays in range even when the input is missing or short. A colour given as three numbers thus
    // gets alpha 0.
    auto vector = [this](std::string_view key, std::size_t count) {
        std::vector<double> v = vectorInput(key).value_or(std::vector<double>{});
        v.resize(std::max(v.size(), count), 0.0);
        return v;
    };
    const std::vector<double> center = vector("inputCenter", 2);
    const float cx = float(center[0]), cy = float(center[1]);
    float ex = cx, ey = cy;
    // An end point with fewer than two components counts as none, and the segment shrinks to the
    // centre.
    if (const auto end = vectorInput("inputCenterEnd"); end && end->size() >= 2)
        ex = float((*end)[0]), ey = float((*end)[1]);
    const float radius1 = float(numberInput("inputRadius1").value_or(0.0));
    // Kernel colours are premultiplied.
    auto color = [&vector](std::string_view key) {
        // The default colour (1, 1, 1, 0) becomes four zeros here, fully transparent.
        const std::vector<double> c = vector(key, 4);
        const float alpha = float(c[3]);
        return ci::KernelArgument::color(float(c[0]) * alpha, float(c[1]) * alpha, float(c[2]) * alpha, alpha);
    };
    auto number = [this](std::string_view key) {
        return ci::KernelImageNode::Argument::fromValue(ci::KernelArgument::number(float(numberInput(key).value_or(0.0))));
    };

    // The square around the centre (the box around the segment), widened to whole pixels: a
    // pixel half inside would be left out of the dab yet replaced when the dab's rectangle is
    // written into a mask.
    const float left = std::min(cx, ex) - radius1, right = std::max(cx, ex) + radius1;
    const float bottom = std::min(cy, ey) - radius1, top = std::max(cy, ey) + radius1;
    // A dab at (10.5, 20) with radius 4 spans 6.5 to 14.5 by 16 to 24, which widens to origin (6,
    // 16) and size 9 x 8. A radius of zero or less gives an empty rectangle at the centre.
    const Value square = radius1 > 0 ? vectorValue({std::floor(left), std::floor(bottom),
                                                    std::ceil(right) - std::floor(left),
                                                    std::ceil(top) - std::floor(bottom)})
                                     : vectorValue({cx, cy, 0, 0});
    const Dictionary options{{std::string(ci::kCIApplyOptionDefinition), square},
                             {std::string(ci::kCIApplyOptionExtent), square}};
    using Argument = ci::KernelImageNode::Argument;
    // The arguments are matched to the kernel's parameters by position, with opacity before
    // softness, so their order must change together with the kernel source. The sampler is of a
    // plain white image without bounds of its own, which is why the options must set the extent.
    return applyArgumentsOptions(*kernel,
                                 {Argument::fromSampler(ci::Sampler(ci::Image::imageWithColor(1, 1, 1, 1))),
                                  Argument::fromValue(ci::KernelArgument::vec2(cx, cy)),
                                  Argument::fromValue(ci::KernelArgument::vec2(ex, ey)),
                                  Argument::fromValue(color("inputColor0")), Argument::fromValue(color("inputColor1")),
                                  number("inputRadius0"), number("inputRadius1"), number("inputOpacity"),
                                  number("inputSoftness")},
                                 options);
}

bool CIFilterRadialBrush::saveImageRepresentationToPath(const ci::Image& image, const QString& path)
{
    const Rect extent = image.extent();
    // An unbounded image, such as a plain colour, has no finite bitmap to render, so it has to be
    // cropped before it is saved.
    if (image.isNull() || ci::Image::isInfinite(extent) || extent.isEmpty())
        return false;
    ci::Context context;
    auto bitmap = context.createBitmapFromRect(image, extent);
    if (!bitmap)
        return false;
    auto destination = ImageDestination::createWithFile(path, "public.tiff", 1);
    if (!destination)
        return false;
    destination->addImage(bitmap);
    // The file counts as saved only if finalize succeeds; adding the bitmap alone does not
    // complete it.
    return destination->finalize();
}
