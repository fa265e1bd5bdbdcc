/*
 * Combines two or three images pixel by pixel on premultiplied colour. The two-image filters share
 * composite, which fetches the inputs, picks the extent and runs the filter's formula with the
 * source as the pixel being overwritten. The mask blend has its own outputImage because it takes a
 * third input and can do without a background. The order of the nodes given to apply fixes which
 * row is which: the first is row.rgba, the others follow in row.others.
 */
#include "platform/coreimage/filters/CompositingFilters.h"

#include "platform/coreimage/filters/PixelSteps.h"

#include <algorithm>

namespace ci {

CompositingFilter::CompositingFilter()
{
    declareInput("inputImage");
    declareInput("inputBackgroundImage");
}

template <typename Operation>
Image CompositingFilter::composite(Extent extent, Operation op) const
{
    const Image source = imageInput("inputImage");
    const Image background = imageInput("inputBackgroundImage");
    if (source.isNull() || background.isNull())
        return {};
    // Union suits formulas that keep a pixel covered by one image alone; intersection suits those
    // that give nothing there.
    const Rect e = extent == Extent::Union ? source.extent().unionWith(background.extent())
                                           : source.extent().intersection(background.extent());
    // A null extent would make apply fall back to the source's extent, so images that do not
    // overlap pass Rect() instead.
    return pixelsteps::apply({source.node(), background.node()}, [op](const PixelRow& row) {
        float* s = row.rgba;
        const float* d = row.others[0];
        for (int i = 0; i < row.count; ++i, s += 4, d += 4)
            op(s, d);
    }, e.isNull() || e.isEmpty() ? Rect() : e);
}

Image SourceOverCompositingFilter::outputImage() const
{
    return composite(Extent::Union, [](float* s, const float* d) {
        // Alpha follows the same formula as colour: 0.6 over an opaque pixel gives 0.6 + 0.4 = 1.
        const float keep = 1.0f - s[3];
        for (int c = 0; c < 4; ++c)
            s[c] += d[c] * keep;
    });
}

Image SourceInCompositingFilter::outputImage() const
{
    return composite(Extent::Intersection, [](float* s, const float* d) {
        for (int c = 0; c < 4; ++c)
            s[c] *= d[3];
    });
}

Image DarkenBlendModeFilter::outputImage() const
{
    return composite(Extent::Union, [](float* s, const float* d) {
        // With s = 0.3 at alpha 0.5 over an opaque d = 0.4, the colour is min(0.3, 0.2) + 0 + 0.2
        // = 0.4. Where one alpha is 0, the other pixel comes through unchanged.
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
    // Without an overlap of image and mask only the background's extent counts.
    const Rect extent = shown.isNull() ? background.extent() : shown.unionWith(background.extent());
    return pixelsteps::apply({image.node(), background.node(), mask.node()}, [](const PixelRow& row) {
        float* s = row.rgba;
        const float* d = row.others[0];
        const float* m = row.others[1];
        for (int i = 0; i < row.count; ++i, s += 4, d += 4, m += 4) {
            // The clamp keeps the mix between its two ends when mask colours lie outside 0 to 1. A
            // white mask pixel at alpha 0.5 has strength 0.5.
            const float strength = std::clamp(pixelsteps::luma(m), 0.0f, 1.0f);
            for (int c = 0; c < 4; ++c)
                s[c] = s[c] * strength + d[c] * (1.0f - strength);
        }
    }, extent.isNull() || extent.isEmpty() ? Rect() : extent);
}

} // namespace ci
