// TBB first: Qt's keyword macros, which the pipeline's headers bring in, break its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "platform/coreimage/filters/AreaAverageImageNode.h"

#include <array>

namespace ci {

AreaAverageImageNode::AreaAverageImageNode(Ptr input, const PixelRect& area)
    : AreaImageNode(input, area.isEmpty() ? Rect() : Rect(area.x, area.y, 1, 1)), area_(area)
{
}

PixelRect AreaAverageImageNode::inputRegion(const PixelRect& rect) const
{
    // The single output pixel depends on the whole area, so even the smallest request needs all of
    // it.
    return rect.isEmpty() ? PixelRect{} : area_;
}

void AreaAverageImageNode::compute(const PixelBuffer& input, const BufferView& output) const
{
    // Clearing first leaves transparent black if the early return is taken, and around the result
    // if output is larger than one pixel.
    output.clear();
    const PixelRect pixel{area_.x, area_.y, 1, 1};
    if (area_.isEmpty() || !output.rect.contains(pixel))
        return;
    using Sums = std::array<double, 4>;
    const PixelRect& r = input.rect();
    // Each task sums its own rows, and the second lambda joins the partial sums. Doubles keep
    // small pixel values from being lost against a large running total.
    const Sums total = tbb::parallel_reduce(
        tbb::blocked_range<int>(r.y, r.maxY()), Sums{},
        [&](const tbb::blocked_range<int>& rows, Sums sums) {
            for (int y = rows.begin(); y < rows.end(); ++y) {
                const float* p = input.view().row(y);
                for (int i = 0; i < r.width; ++i, p += 4)
                    for (std::size_t c = 0; c < 4; ++c)
                        sums[c] += p[c];
            }
            return sums;
        },
        [](Sums a, const Sums& b) {
            for (std::size_t c = 0; c < 4; ++c)
                a[c] += b[c];
            return a;
        });
    // Divides by the pixel count of the whole area, even where input covers less of it: 8 opaque
    // pixels in a 4 by 4 area give an alpha of 8 / 16 = 0.5.
    const double count = double(area_.area());
    float* out = output.pixel(pixel.x, pixel.y);
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = float(total[c] / count);
}

} // namespace ci
