// TBB first: Qt's keyword macros, which the pipeline's headers bring in, break its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/coreimage/filters/GaussianBlurImageNode.h"

#include "platform/coreimage/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ci {

namespace {

// Odd box widths, three passes, whose combined variance is closest to sigma².
std::vector<int> boxRadiiFor(double sigma)
{
    constexpr int n = 3;
    // A box of odd width w has variance (w² − 1) / 12 and variances add up over the passes, so the
    // widths should satisfy Σ(w² − 1) = 12σ².
    const double variance12 = 12.0 * sigma * sigma;
    // The width three equal boxes would need, brought down to an odd number so that each box has a
    // centre pixel.
    int lower = int(std::floor(std::sqrt(variance12 / n + 1.0)));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many passes should use the lower width to meet the variance. For sigma 10 the widths are
    // 19 and 21 and the result is 1.5, rounded to 2, which gives radii 9, 9 and 10.
    const double ideal = (variance12 - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(int(std::lround(ideal)), 0, n);
    std::vector<int> radii;
    for (int i = 0; i < n; ++i)
        radii.push_back(((i < lowerCount ? lower : upper) - 1) / 2);
    return radii;
}

// Samples the Gaussian at whole pixels and divides by the sum, so that the weights add up to 1
// despite the cut at reach and flat areas keep their value.
std::vector<float> exactWeights(double sigma, int reach)
{
    std::vector<double> w(std::size_t(2 * reach + 1));
    double sum = 0.0;
    for (int j = -reach; j <= reach; ++j) {
        w[std::size_t(j + reach)] = std::exp(-0.5 * j * j / (sigma * sigma));
        sum += w[std::size_t(j + reach)];
    }
    std::vector<float> weights;
    for (double v : w)
        weights.push_back(float(v / sum));
    return weights;
}

// out[i] = mean of in[i .. i + 2r], per float of the position.
void boxPass(const float* in, std::ptrdiff_t inStep, float* out, std::ptrdiff_t outStep, int count, int width,
             int r, double* sums)
{
    const double scale = 1.0 / (2 * r + 1);
    std::fill_n(sums, width, 0.0);
    // Only 2r positions are summed up front; the loop below adds the last one of each window
    // before writing and drops the first one after. With r = 1 and input 1, 2, 3, 4 the sum starts
    // at 3, becomes 6 (output 2), drops to 5, then becomes 9 (output 3). The cost per output does
    // not depend on r, and in must hold count + 2r positions.
    for (int j = 0; j < 2 * r; ++j) {
        const float* p = in + j * inStep;
        for (int k = 0; k < width; ++k)
            sums[k] += p[k];
    }
    for (int i = 0; i < count; ++i) {
        const float* entering = in + std::ptrdiff_t(i + 2 * r) * inStep;
        const float* leaving = in + std::ptrdiff_t(i) * inStep;
        float* o = out + std::ptrdiff_t(i) * outStep;
        for (int k = 0; k < width; ++k) {
            sums[k] += entering[k];
            o[k] = float(sums[k] * scale);
            sums[k] -= leaving[k];
        }
    }
}

// out[i] = Σ weights[j] in[i + j].
void kernelPass(const float* in, std::ptrdiff_t inStep, float* out, std::ptrdiff_t outStep, int count, int width,
                const std::vector<float>& weights, float* sums)
{
    // Reads count + taps − 1 positions; the output position i belongs to the input position i +
    // reach, the middle tap.
    const int taps = int(weights.size());
    for (int i = 0; i < count; ++i) {
        std::fill_n(sums, width, 0.0f);
        for (int j = 0; j < taps; ++j) {
            const float w = weights[std::size_t(j)];
            const float* p = in + std::ptrdiff_t(i + j) * inStep;
            for (int k = 0; k < width; ++k)
                sums[k] += w * p[k];
        }
        std::copy_n(sums, width, out + std::ptrdiff_t(i) * outStep);
    }
}

Rect blurredExtent(const ImageNode& input, int reach)
{
    const Rect& e = input.extent();
    // Infinite and empty extents stay as they are; growing an empty one would give it an area.
    if (Image::isInfinite(e) || e.isEmpty())
        return e;
    return e.insetBy(-reach, -reach);
}

} // namespace

// Fills either weights or boxRadii, never both; filterLines picks its method by whether weights is
// empty.
GaussianBlurImageNode::Kernel GaussianBlurImageNode::kernelFor(double sigma)
{
    Kernel kernel;
    if (sigma < kExactSigmaLimit) {
        // Three sigmas on each side, and at least one pixel: sigma 2 gives reach 6 and 13 taps.
        kernel.reach = std::max(1, int(std::ceil(3.0 * sigma)));
        kernel.weights = exactWeights(sigma, kernel.reach);
    } else {
        kernel.boxRadii = boxRadiiFor(sigma);
        // Passes run one after the other, so their radii add up: 9, 9 and 10 reach 28 pixels.
        for (int r : kernel.boxRadii)
            kernel.reach += r;
    }
    return kernel;
}

GaussianBlurImageNode::GaussianBlurImageNode(Ptr input, double sigma)
    : GaussianBlurImageNode(std::move(input), kernelFor(sigma))
{
}

// The kernel arrives ready-made because the base class already needs its reach for the extent. The
// input is copied, not moved, into the base: the neighbouring argument still dereferences it, and
// the order of evaluation is not fixed.
GaussianBlurImageNode::GaussianBlurImageNode(Ptr input, Kernel kernel)
    : AreaImageNode(input, blurredExtent(*input, kernel.reach)), weights_(std::move(kernel.weights)),
      boxRadii_(std::move(kernel.boxRadii)), reach_(kernel.reach)
{
}

PixelRect GaussianBlurImageNode::inputRegion(const PixelRect& rect) const { return rect.insetBy(-reach_, -reach_); }

void GaussianBlurImageNode::filterLines(const float* in, std::ptrdiff_t inStep, float* out, std::ptrdiff_t outStep,
                                        int count, int width) const
{
    if (!weights_.empty()) {
        std::vector<float> sums(static_cast<std::size_t>(width));
        kernelPass(in, inStep, out, outStep, count, width, weights_, sums.data());
        return;
    }
    // Each box shrinks the line by its two radii; the intermediate lines are packed.
    std::vector<double> sums(static_cast<std::size_t>(width));
    std::vector<float> a, b;
    const float* source = in;
    std::ptrdiff_t sourceStep = inStep;
    // Counts the margin that later passes still need. For 100 outputs and radii 9, 9 and 10 the
    // line goes from 156 positions to 138, 120 and 100.
    int remaining = reach_;
    for (std::size_t p = 0; p < boxRadii_.size(); ++p) {
        const int r = boxRadii_[p];
        remaining -= r;
        const int produced = count + 2 * remaining;
        if (p + 1 == boxRadii_.size()) {
            boxPass(source, sourceStep, out, outStep, produced, width, r, sums.data());
            return;
        }
        // The two buffers alternate so that no pass writes into the line it is reading.
        std::vector<float>& target = (p % 2 == 0) ? a : b;
        target.resize(std::size_t(produced) * std::size_t(width));
        boxPass(source, sourceStep, target.data(), width, produced, width, r, sums.data());
        source = target.data();
        sourceStep = width;
    }
}

void GaussianBlurImageNode::compute(const PixelBuffer& input, const BufferView& output) const
{
    const PixelRect& o = output.rect;
    if (o.isEmpty())
        return;
    const PixelRect& in = input.rect();
    // The vertical pass needs reach extra rows on both sides, so the horizontal pass produces them
    // too.
    const int rows = o.height + 2 * reach_;
    const int firstRow = o.y - reach_;
    const std::ptrdiff_t rowFloats = std::ptrdiff_t(o.width) * 4;
    // Horizontally blurred rows over the output's columns, reach rows more above and below.
    const PixelBuffer horizontalRows(PixelRect{o.x, firstRow, o.width, rows});
    float* const horizontal = horizontalRows.data();

    tbb::parallel_for(tbb::blocked_range<int>(0, rows, 8), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> line(std::size_t(o.width + 2 * reach_) * 4);
        for (int row = range.begin(); row < range.end(); ++row) {
            float* target = horizontal + std::ptrdiff_t(row) * rowFloats;
            const int y = firstRow + row;
            const int x0 = std::max(in.x, o.x - reach_), x1 = std::min(in.maxX(), o.maxX() + reach_);
            // Rows that miss the input still feed the vertical pass and have to hold zeros.
            if (y < in.y || y >= in.maxY() || x1 <= x0) {
                std::fill_n(target, rowFloats, 0.0f);
                continue;
            }
            // The row with transparent pixels wherever the input has none.
            const int lineStart = o.x - reach_;
            // The line is reused from row to row, so the pixels of the previous one must go before
            // the copy, which may cover only part of it.
            std::fill(line.begin(), line.end(), 0.0f);
            std::memcpy(line.data() + std::ptrdiff_t(x0 - lineStart) * 4, input.view().pixel(x0, y),
                        std::size_t(x1 - x0) * 4 * sizeof(float));
            filterLines(line.data(), 4, target, 4, o.width, 4);
        }
    });

    // Vertically, a band of columns at a time: every position then holds a run of floats that
    // the inner loops handle together.
    constexpr int kBand = 16;
    // Rounded up so that a narrower last band takes the rest: a width of 40 gives three bands, the
    // last of 8 pixels or 32 floats.
    const int bands = (o.width + kBand - 1) / kBand;
    tbb::parallel_for(tbb::blocked_range<int>(0, bands), [&](const tbb::blocked_range<int>& range) {
        for (int band = range.begin(); band < range.end(); ++band) {
            const int x = band * kBand;
            const int width = std::min(kBand, o.width - x) * 4;
            // The source starts at row o.y − reach, the first input filterLines expects for output
            // row o.y. Bands write separate columns, so the tasks never touch the same output.
            filterLines(horizontal + std::ptrdiff_t(x) * 4, rowFloats, output.pixel(o.x + x, o.y),
                        output.strideFloats, o.height, width);
        }
    });
}

} // namespace ci
