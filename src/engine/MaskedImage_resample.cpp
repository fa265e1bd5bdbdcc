/*
 * Converts an image to another size for work at several scales. For shrinking, downsample creates
 * the destination and lets parallel_reduce hand out row bands; each band averages the CLEAR source
 * pixels under every destination pixel and reports whether it produced any, and these answers
 * decide whether the caller gets an image at all. Enlarging copies whole records on the calling
 * thread. Neither path calls commit_changes, so a resulting MaskedImageExt has no runs until its
 * caller does.
 */
#include "engine/CImageInpainterBase.h"
#include "engine/MaskedImage.h"
#include "engine/MaskedImageExt.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// First and end source index of the box that feeds destination index i.
struct Span
{
    int first;
    // Exclusive, so a span with end at or below first feeds nothing.
    int end;
};

// The widening is measured from the pixel's centre, so 0.5 covers just its own footprint. With
// ratio 2, index 3 reads source 6 to 7 at widening 0.5 and 5 to 8 at widening 1. Rounding outwards
// includes partly covered source pixels with full weight, and clipping keeps the span inside the
// source.
Span boxSpan(int i, float ratio, float widening, int sourceSize)
{
    const float centre = static_cast<float>(i) + 0.5f;
    const int first = static_cast<int>(std::floor((centre - widening) * ratio));
    const int end = static_cast<int>(std::ceil((centre + widening) * ratio));
    return {std::max(first, 0), std::min(end, sourceSize)};
}

} // namespace

// parallel_reduce body: each worker's copy remembers whether any row it was given
// produced a CLEAR pixel; joins OR the answers.
struct MaskedImage::tbb_downsample_t
{
    // Both images are borrowed; they must outlive the reduction.
    const MaskedImage* source;
    MaskedImage* destination;
    float widening;
    bool found = false;

    tbb_downsample_t(const MaskedImage* source, MaskedImage* destination, float widening)
        : source(source)
        , destination(destination)
        , widening(widening)
    {
    }
    // Splitting starts with found false; the parent keeps its own answer and join merges the two.
    tbb_downsample_t(tbb_downsample_t& other, tbb::split)
        : source(other.source)
        , destination(other.destination)
        , widening(other.widening)
    {
    }

    void operator()(const tbb::blocked_range<int>& rows)
    {
        // A band without CLEAR pixels must not clear what earlier bands found.
        if (source->downsampleBand(*destination, rows.begin(), rows.end(), widening))
            found = true;
    }
    void join(const tbb_downsample_t& other) { found = found || other.found; }
};

template <class T>
bool MaskedImage::downsampleBand(T& destination, int firstRow, int endRow, float widening) const
{
    const float ratioX = static_cast<float>(width_) / static_cast<float>(destination.width());
    const float ratioY = static_cast<float>(height_) / static_cast<float>(destination.height());

    // Column spans are the same for every row, so they are computed once per band.
    std::vector<Span> columns(static_cast<std::size_t>(destination.width()));
    for (int x = 0; x < destination.width(); ++x)
        columns[x] = boxSpan(x, ratioX, widening, width_);

    bool wroteClear = false;
    for (int y = firstRow; y < endRow; ++y) {
        const Span rows = boxSpan(y, ratioY, widening, height_);
        pixel_t* out = destination.row(y);
        for (int x = 0; x < destination.width(); ++x) {
            const Span cols = columns[x];
            // Summing in double keeps rounding small when a box holds many pixels.
            double red = 0.0, green = 0.0, blue = 0.0, gradX = 0.0, gradY = 0.0;
            int clear = 0;
            bool forbidden = false;
            for (int sy = rows.first; sy < rows.end; ++sy) {
                const pixel_t* line = row(sy);
                for (int sx = cols.first; sx < cols.end; ++sx) {
                    const pixel_t& p = line[sx];
                    // MASKED and PROCESSED pixels add nothing, so unknown or filled colours do not
                    // leak into the average.
                    if (p.mask == CLEAR) {
                        red += p.red;
                        green += p.green;
                        blue += p.blue;
                        gradX += p.grad_x;
                        gradY += p.grad_y;
                        ++clear;
                    } else if (p.mask == FORBIDDEN) {
                        forbidden = true;
                    }
                }
            }
            pixel_t& d = out[x];
            // A single CLEAR source pixel is enough: one CLEAR and three MASKED pixels give a
            // CLEAR result with the colour of that one, so holes shrink at coarser scales.
            if (clear > 0) {
                d.red = static_cast<float>(red / clear);
                d.green = static_cast<float>(green / clear);
                d.blue = static_cast<float>(blue / clear);
                // The mean gradient is truncated: 10 and 13 give 11.
                d.grad_x = static_cast<uint8_t>(static_cast<int>(gradX / clear));
                d.grad_y = static_cast<uint8_t>(static_cast<int>(gradY / clear));
                d.mask = CLEAR;
                wroteClear = true;
            } else {
                // Marker colour for pixels nothing known reached.
                d.red = 0.0f;
                d.green = 255.0f;
                d.blue = 0.0f;
                d.grad_x = 0;
                d.grad_y = 0;
                // One FORBIDDEN pixel outweighs any number of MASKED ones here. A box with just
                // PROCESSED pixels, or an empty one, becomes MASKED.
                d.mask = forbidden ? FORBIDDEN : MASKED;
            }
            d.holds_masked = 0;
        }
    }
    return wroteClear;
}

template <class T>
Loki::SmartPtr<T> MaskedImage::downsample(int width, int height, float widening) const
{
    Loki::SmartPtr<T> destination(new T(width, height));
    tbb_downsample_t body(this, &*destination, widening);
    // The call blocks until all bands are joined, so body.found then covers the whole image.
    tbb::parallel_reduce(tbb::blocked_range<int>(0, height, 1), body, tbb::auto_partitioner());
    // Returning empty releases the destination, which holds nothing but marker pixels; callers
    // must test the pointer before use.
    if (!body.found)
        return Loki::SmartPtr<T>();
    return destination;
}

template <class T>
Loki::SmartPtr<T> MaskedImage::upscale(int width, int height) const
{
    Loki::SmartPtr<T> destination(new T(width, height));
    const float ratioX = static_cast<float>(width_) / static_cast<float>(width);
    const float ratioY = static_cast<float>(height_) / static_cast<float>(height);

    // Rounded, not floored: the mapping sits half a source pixel later.
    std::vector<int> sourceColumns(static_cast<std::size_t>(width));
    // From width 4 to 8 the source columns are 0, 1, 1, 2, 2, 3, 3, 3: the last position rounds to
    // 4 and needs the clamp.
    for (int x = 0; x < width; ++x)
        sourceColumns[x] = std::clamp(static_cast<int>(std::round(ratioX * (static_cast<float>(x) + 0.5f))), 0,
                                      width_ - 1);
    for (int y = 0; y < height; ++y) {
        const int sourceY =
            std::clamp(static_cast<int>(std::round(ratioY * (static_cast<float>(y) + 0.5f))), 0, height_ - 1);
        const pixel_t* in = row(sourceY);
        pixel_t* out = destination->row(y);
        // The whole record is copied, so mask code, gradients and flag come from the source pixel
        // too.
        for (int x = 0; x < width; ++x)
            out[x] = in[sourceColumns[x]];
        // If this throws, the smart pointer releases the partly filled image.
        throw_if_inpaint_cancelled();
    }
    return destination;
}

// The template bodies are defined in this source file, so other files can link just to the
// instantiations listed here; another image type needs its own line.
template bool MaskedImage::downsampleBand<MaskedImage>(MaskedImage&, int, int, float) const;
template MaskedImageExtPtr MaskedImage::downsample<MaskedImageExt>(int, int, float) const;
template MaskedImageExtPtr MaskedImage::upscale<MaskedImageExt>(int, int) const;
