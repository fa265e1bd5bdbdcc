#include "platform/coreimage/filters/CompositingFilters.h"

#include "platform/coreimage/filters/PixelSteps.h"

#include <algorithm>

namespace ci {

CompositingFilter::CompositingFilter()
{
    declareInput("inputImage");
    declareInput("inputBackgroundImage");
}

namespace {

// Runs op(s, d) on every pixel, the source in place: row.others[0] holds the background.
template <typename Op>
Image composite(const Image& source, const Image& background, const Rect& extent, Op op)
{
    return pixelsteps::apply({source.node(), background.node()}, [op](const PixelRow& row) {
        float* s = row.rgba;
        const float* d = row.others[0];
        for (int i = 0; i < row.count; ++i, s += 4, d += 4)
            op(s, d);
    }, extent.isNull() || extent.isEmpty() ? Rect() : extent);
}

} // namespace

Image SourceOverCompositingFilter::outputImage() const
{
    const Image source = imageInput("inputImage");
    const Image background = imageInput("inputBackgroundImage");
    if (source.isNull() || background.isNull())
        return {};
    return composite(source, background, source.extent().unionWith(background.extent()), [](float* s, const float* d) {
        const float keep = 1.0f - s[3];
        for (int c = 0; c < 4; ++c)
            s[c] += d[c] * keep;
    });
}

Image SourceInCompositingFilter::outputImage() const
{
    const Image source = imageInput("inputImage");
    const Image background = imageInput("inputBackgroundImage");
    if (source.isNull() || background.isNull())
        return {};
    return composite(source, background, source.extent().intersection(background.extent()),
                     [](float* s, const float* d) {
                         for (int c = 0; c < 4; ++c)
                             s[c] *= d[3];
                     });
}

Image DarkenBlendModeFilter::outputImage() const
{
    const Image source = imageInput("inputImage");
    const Image background = imageInput("inputBackgroundImage");
    if (source.isNull() || background.isNull())
        return {};
    return composite(source, background, source.extent().unionWith(background.extent()), [](float* s, const float* d) {
        const float sa = s[3], da = d[3];
        for (int c = 0; c < 3; ++c)
            s[c] = std::min(s[c] * da, d[c] * sa) + s[c] * (1.0f - da) + d[c] * (1.0f - sa);
        s[3] = sa + da * (1.0f - sa);
    });
}

BlendWithMaskFilter::BlendWithMaskFilter()
{
    declareInput("inputImage");
    declareInput("inputBackgroundImage");
    declareInput("inputMaskImage");
}

Image BlendWithMaskFilter::outputImage() const
{
    const Image image = imageInput("inputImage");
    const Image mask = imageInput("inputMaskImage");
    Image background = imageInput("inputBackgroundImage");
    if (image.isNull() || mask.isNull())
        return {};
    if (background.isNull())
        background = Image::emptyImage();
    // The image shows only inside the mask; the background everywhere it lies.
    const Rect shown = image.extent().intersection(mask.extent());
    const Rect extent = shown.isNull() ? background.extent() : shown.unionWith(background.extent());
    return pixelsteps::apply({image.node(), background.node(), mask.node()}, [](const PixelRow& row) {
        float* s = row.rgba;
        const float* d = row.others[0];
        const float* m = row.others[1];
        for (int i = 0; i < row.count; ++i, s += 4, d += 4, m += 4) {
            const float strength = std::clamp(pixelsteps::luma(m), 0.0f, 1.0f);
            for (int c = 0; c < 4; ++c)
                s[c] = s[c] * strength + d[c] * (1.0f - strength);
        }
    }, extent.isNull() || extent.isEmpty() ? Rect() : extent);
}

} // namespace ci
