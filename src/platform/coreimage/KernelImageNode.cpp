/*
 * Runs a kernel over samplers and plain values as one node of the image graph. apply() turns away
 * arguments the kernel does not accept and samplers without an image; the constructor then records
 * each sampler's image as an input and fixes the pixels where the kernel may run.
 * regionOfInterest() maps an output rectangle to the pixels needed of one input, and render() uses
 * the same mapping to fill a buffer per input before evaluating row by row. Inputs are numbered by
 * sampler and arguments by parameter, with samplerArguments_ leading from the first to the second.
 */
#include "platform/coreimage/KernelImageNode.h"

#include "platform/coreimage/Image.h"

#include <QDebug>

#include <cfloat>

namespace ci {

Image KernelImageNode::apply(const Kernel& kernel, std::vector<Argument> arguments, const Rect& extent,
                             const Rect& definition, RegionOfInterest roi)
{
    std::vector<KernelArgument> check;
    for (const Argument& a : arguments)
        check.push_back(a.value);
    if (auto error = kernel.argumentsError(check)) {
        qWarning().noquote() << "Cannot apply kernel" << QString::fromStdString(kernel.name()) << ":"
                             << QString::fromStdString(*error);
        return {};
    }
    // argumentsError() sees only the values, and a sampler's value is an empty binding, so a
    // missing image has to be caught here, before the constructor asks each sampler's image for
    // its node.
    for (const Argument& a : arguments) {
        if (a.isSampler() && a.sampler.isNull()) {
            qWarning().noquote() << "Cannot apply kernel" << QString::fromStdString(kernel.name()) << ": a sampler has no image";
            return {};
        }
    }
    return Image(std::make_shared<KernelImageNode>(kernel, std::move(arguments), extent, definition, std::move(roi)));
}

KernelImageNode::KernelImageNode(const Kernel& kernel, std::vector<Argument> arguments, const Rect& extent,
                                 const Rect& definition, RegionOfInterest roi)
    : ImageNode(extent, std::nullopt), kernel_(kernel), arguments_(std::move(arguments)), roi_(std::move(roi))
{
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i].isSampler()) {
            samplerArguments_.push_back(i);
            inputs_.push_back(arguments_[i].sampler.image().node());
        }
    }
    // A pixel counts when its centre is inside: a definition from x 0.6 to 4.4 keeps columns 1 to
    // 3.
    const Rect defined = Image::isInfinite(definition) ? this->extent() : this->extent().intersection(definition);
    definitionPixels_ = PixelRect::inside(defined).intersection(pixelExtent());
}

PixelRect KernelImageNode::regionOfInterest(std::size_t input, const PixelRect& rect) const
{
    const PixelRect area = rect.intersection(definitionPixels_);
    if (area.isEmpty())
        return {};
    if (!roi_)
        return area;
    // roi_ answers in sampler space, so the origin is added to get back to the input's pixels.
    // With origin x 10, a wanted span of 2.5 to 6.5 becomes 12.5 to 16.5, which touches columns 12
    // to 16, or 11 to 17 with the margin.
    const Point origin = arguments_[samplerArguments_[input]].sampler.origin();
    const Rect wanted = roi_(int(input), area.toRect());
    if (wanted.isNull() || wanted.isEmpty())
        return {};
    // One more pixel around for bilinear reads between pixel centres.
    return PixelRect::covering(wanted.offsetBy(origin.x, origin.y)).insetBy(-1, -1);
}

void KernelImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(definitionPixels_);
    dest.clearOutside(area);
    if (area.isEmpty())
        return;

    // Materialise each sampler's region and bind it in sampler space.
    std::vector<PixelBuffer> pixels;
    std::vector<KernelArgument> bound;
    pixels.reserve(inputs_.size());
    bound.reserve(arguments_.size());
    // The bindings below hold raw pointers into these buffers, so pixels must live until the last
    // row is evaluated.
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        pixels.push_back(state.renderToBuffer(*inputs_[i], regionOfInterest(i, area).intersection(inputs_[i]->pixelExtent())));
    std::size_t samplerIndex = 0;
    for (const Argument& argument : arguments_) {
        if (!argument.isSampler()) {
            bound.push_back(argument.value);
            continue;
        }
        const PixelBuffer& buffer = pixels[samplerIndex++];
        const Point origin = argument.sampler.origin();
        const Rect extent = argument.sampler.extent();
        SamplerBinding binding;
        binding.pixels = buffer.data();
        // A buffer starting at column 12 with origin x 10 sits at 2 in sampler space.
        binding.bufferX = buffer.rect().x - int(origin.x);
        binding.bufferY = buffer.rect().y - int(origin.y);
        binding.bufferWidth = buffer.rect().width;
        binding.bufferHeight = buffer.rect().height;
        binding.rowStrideFloats = std::ptrdiff_t(buffer.rect().width) * 4;
        if (Image::isInfinite(extent)) {
            // A quarter and a half of DBL_MAX keep the far edge finite, at DBL_MAX / 4.
            binding.extentX = binding.extentY = -DBL_MAX / 4;
            binding.extentWidth = binding.extentHeight = DBL_MAX / 2;
        } else {
            binding.extentX = extent.minX() - origin.x;
            binding.extentY = extent.minY() - origin.y;
            binding.extentWidth = extent.width();
            binding.extentHeight = extent.height();
        }
        binding.transform.tx = -origin.x;
        binding.transform.ty = -origin.y;
        bound.push_back(KernelArgument::sampler(binding));
    }

    for (int y = area.y; y < area.maxY(); ++y)
        kernel_.evaluate(bound, KernelSpan{area.x, y, area.width, dest.pixel(area.x, y)});
}

} // namespace ci
