// No Qt here: its keywords clash with TBB's headers.
#include "editor/HistogramCounts.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>

namespace {

// Below this many pixels a single pass beats starting threads.
constexpr std::size_t kParallelPixels = 1'000'000;

// Adds the pixels of rows firstRow up to but not including endRow to the counts already there.
// Each row starts at its own multiple of rowBytes, so padding after the last pixel is never
// counted.
void countRows(RGBAHistogram& counts, const std::uint8_t* data, std::size_t width, std::size_t rowBytes,
               std::size_t firstRow, std::size_t endRow)
{
    for (std::size_t y = firstRow; y < endRow; ++y) {
        const std::uint8_t* p = data + y * rowBytes;
        for (std::size_t x = 0; x < width; ++x, p += 4) {
            // Alpha comes first in the pixel but last in the result, hence byte 0 goes to channel
            // 3.
            ++counts[3][p[0]];
            ++counts[0][p[1]];
            ++counts[1][p[2]];
            ++counts[2][p[3]];
        }
    }
}

RGBAHistogram addUp(RGBAHistogram a, const RGBAHistogram& b)
{
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < 256; ++i)
            a[c][i] += b[c][i];
    return a;
}

} // namespace

RGBAHistogram countARGB8Histogram(const std::uint8_t* data, std::size_t width, std::size_t height,
                                  std::size_t rowBytes)
{
    if (!data || width == 0 || height == 0)
        return {};
    if (width * height < kParallelPixels) {
        RGBAHistogram counts{};
        countRows(counts, data, width, rowBytes, 0, height);
        return counts;
    }
    // Each task counts its own range of rows into its own copy, starting from zeros or from a
    // partial count handed on to it, so no locking is needed; addUp then joins the partial counts.
    // An image of 1000 by 1000 pixels already takes this path.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, height), RGBAHistogram{},
        [&](const tbb::blocked_range<std::size_t>& rows, RGBAHistogram counts) {
            countRows(counts, data, width, rowBytes, rows.begin(), rows.end());
            return counts;
        },
        addUp);
}

