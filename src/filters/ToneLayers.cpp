// TBB first: Qt's keyword macros, which the pipeline's headers bring in, break its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "filters/ToneLayers.h"

#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/PixelBuffer.h"
#include "platform/coreimage/Renderer.h"
#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using Layer = ToneLayers::Layer;
// The planes array has this length and is indexed by Layer, so a further layer needs a larger
// number here.
constexpr int kLayers = 4;
// A blur this wide (standard deviations in cells) keeps the scaled-up layer smooth.
constexpr double kCellsPerSigma = 4;
// Rendering in bands limits memory: at a width of 1024, a band of 64 rows with four floats per
// pixel takes 1 MB.
constexpr int kBandRows = 64;

float smoothstep(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

float luma(float r, float g, float b)
{
    return r * 0.299f + g * 0.587f + b * 0.114f;
}

// A layer's values on its grid: `channels` 16-bit values per cell, rows bottom first.
struct Plane
{
    int width = 0;
    int height = 0;
    // The side of a cell in picture pixels.
    int cell = 1;
    int channels = 1;
    std::vector<std::uint16_t> values;

    // Channels of a cell lie side by side, so a channel beyond the plane's count would read the
    // next cell. The result runs from 0 to 1.
    float at(int x, int y, int channel) const
    {
        return float(values[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels)
                            + std::size_t(channel)])
            / 65535.0f;
    }
};

// Sums of values and of their weights over the cells of a grid.
struct Sums
{
    int width = 0;
    int height = 0;
    int cell = 1;
    int channels = 1;
    std::vector<double> values;  // channels per cell
    std::vector<double> weights; // one per cell

    // The grid is rounded up so that leftover pixels get a cell: 1000 pixels with cell 12 make 84
    // cells, the last covering 4. The members are set in the order they are declared, so width and
    // height are ready when the vectors are sized from them.
    Sums(int pictureWidth, int pictureHeight, int cellSide, int channelCount)
        : width((pictureWidth + cellSide - 1) / cellSide), height((pictureHeight + cellSide - 1) / cellSide),
          cell(cellSide), channels(channelCount), values(std::size_t(width) * height * channelCount, 0.0),
          weights(std::size_t(width) * height, 0.0)
    {
    }
};

// The cell side for a blur of `sigma` picture pixels.
int cellFor(double sigma, int width, int height)
{
    // At most half the shorter side, which leaves at least two cells in both directions once the
    // picture is two pixels or more each way.
    const int most = std::max(1, std::min(width, height) / 2);
    // A sigma of 50 pixels gives 50 / 4 = 12.5, so cells of 12.
    return std::clamp(int(std::floor(sigma / kCellsPerSigma)), 1, most);
}

// One Gaussian pass along rows (or columns) of a grid: zero outside.
std::vector<double> blurAlong(const std::vector<double>& in, int width, int height, int stride, bool alongRows,
                              const std::vector<double>& weights, int reach)
{
    // The result goes to a separate vector because neighbouring cells still need the unblurred
    // input.
    std::vector<double> out(in.size(), 0.0);
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // Tasks write to different lines and share just the read-only input and weights, so no lock is
    // needed.
    tbb::parallel_for(tbb::blocked_range<int>(0, lines, 16), [&](const tbb::blocked_range<int>& range) {
        for (int line = range.begin(); line < range.end(); ++line) {
            for (int i = 0; i < length; ++i) {
                for (int c = 0; c < stride; ++c) {
                    double sum = 0;
                    // The window is cut off at the grid's edges. The missing weight is made up
                    // later, when blurredPlane divides by the weights blurred the same way.
                    for (int j = std::max(0, i - reach); j <= std::min(length - 1, i + reach); ++j) {
                        const int x = alongRows ? j : line, y = alongRows ? line : j;
                        sum += weights[std::size_t(j - i + reach)] * in[(std::size_t(y) * width + x) * stride + c];
                    }
                    const int x = alongRows ? i : line, y = alongRows ? line : i;
                    out[(std::size_t(y) * width + x) * stride + c] = sum;
                }
            }
        }
    });
    return out;
}

// The sums blurred by sigma cells and divided by their blurred weights, stored at 16 bits.
Plane blurredPlane(const Sums& sums, double sigmaCells)
{
    // The lower bound keeps the exponent below from dividing by zero.
    const double sigma = std::max(sigmaCells, 0.3);
    // Beyond three sigmas the weights are negligible. A sigma of 4.17 cells gives a reach of 13,
    // so 27 weights.
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> weights(std::size_t(2 * reach + 1));
    for (int j = -reach; j <= reach; ++j)
        weights[std::size_t(j + reach)] = std::exp(-0.5 * j * j / (sigma * sigma));
    const auto blur = [&](const std::vector<double>& in, int stride) {
        // A Gaussian splits into a row pass and a column pass, so a cell costs 2 * 27 reads
        // instead of 27 * 27.
        return blurAlong(blurAlong(in, sums.width, sums.height, stride, true, weights, reach), sums.width, sums.height,
                         stride, false, weights, reach);
    };
    const std::vector<double> values = blur(sums.values, sums.channels);
    // Values and weights go through the same blur, so its scale cancels in the division. The
    // Gaussian weights need not sum to 1, and cells at the border or only partly filled do not
    // come out darker.
    const std::vector<double> total = blur(sums.weights, 1);
    Plane plane;
    plane.width = sums.width;
    plane.height = sums.height;
    plane.cell = sums.cell;
    plane.channels = sums.channels;
    plane.values.resize(values.size());
    for (std::size_t i = 0; i < total.size(); ++i) {
        for (int c = 0; c < sums.channels; ++c) {
            const std::size_t at = i * std::size_t(sums.channels) + std::size_t(c);
            // Cells with no weight in reach, as in a large transparent area, become 0.
            const double v = total[i] > 0 ? values[at] / total[i] : 0.0;
            plane.values[at] = std::uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
        }
    }
    return plane;
}

// Bilinear reads of a plane laid over a target extent: grid coordinates of each target pixel
// centre, cells clamped at the edges.
struct Sampling
{
    int x0 = 0, x1 = 0;
    float t = 0;

    static Sampling at(double target, double targetSize, double pictureSize, int cell, int gridSize)
    {
        const double picture = target * pictureSize / targetSize;
        // A cell's value belongs to its centre, hence the half. Target 10.5 of 500 over a picture
        // of 1000 is picture position 21; with cell 12 that is 1.75 - 0.5 = 1.25, so cells 1 and 2
        // are mixed with t = 0.25.
        const double g = std::clamp(picture / cell - 0.5, 0.0, double(gridSize - 1));
        Sampling s;
        s.x0 = int(std::floor(g));
        // At the last cell both indices are the same, which repeats the edge value.
        s.x1 = std::min(s.x0 + 1, gridSize - 1);
        s.t = float(g - s.x0);
        return s;
    }
};

} // namespace

// The state shared by the layers object, its image nodes and the queued job, held by shared
// pointer so that it outlives whichever goes first. ensure() fills the planes once; they are read
// without a lock afterwards, so reads must come after it.
struct ToneLayers::Data
{
    ci::Image picture;
    double fullWidth = 0;
    double width = 0;
    double height = 0;
    std::once_flag once;
    // Lets callers ask whether the planes are ready without waiting on the once flag.
    std::atomic<bool> computed{false};
    // Set by the first prepare(), so that later calls do not queue the same work again.
    std::atomic<bool> preparing{false};
    std::array<Plane, kLayers> planes;

    void ensure()
    {
        // Callers that arrive during the computation block here until the planes are filled.
        std::call_once(once, [this] {
            // Other renders may wait here from worker threads: the work runs apart from theirs.
            tbb::this_task_arena::isolate([this] { computeNow(); });
            // Set after the work, so a thread that reads true also sees the finished planes.
            computed = true;
        });
    }

    // Mixes along x in the two rows, then between the rows along y. The coordinates must come from
    // a plane with this layer's grid, and the plane must not be empty.
    float value(Layer layer, const Sampling& x, const Sampling& y, int channel) const
    {
        const Plane& p = planes[std::size_t(layer)];
        const float top = p.at(x.x0, y.x1, channel) + (p.at(x.x1, y.x1, channel) - p.at(x.x0, y.x1, channel)) * x.t;
        const float bottom =
            p.at(x.x0, y.x0, channel) + (p.at(x.x1, y.x0, channel) - p.at(x.x0, y.x0, channel)) * x.t;
        return bottom + (top - bottom) * y.t;
    }

    void computeNow();
};

// The steps depend on each other: the shadows need the average of the whole picture, and the
// clarity mask reads the finished ClarityBlurred plane. Neither can move ahead of the pass over
// the pixels.
void ToneLayers::Data::computeNow()
{
    // A fractional last column or row is left out: a width of 1000.6 is read as 1000.
    const int w = int(std::floor(width));
    const int h = int(std::floor(height));
    // Returning here leaves the planes empty, which the nodes render as cleared pixels.
    if (w < 1 || h < 1 || picture.isNull())
        return;
    // The blurs follow the picture's width: at 1024 they are 51.2, 50 and 20 pixels. The
    // highlights blur is 30 pixels at full width, so a 1000-pixel picture of a 4000-pixel original
    // uses 7.5.
    const double sigmaShadows = 0.05 * w;
    const double sigmaDetail = w / 1024.0 * 50.0;
    const double sigmaMask = w / 1024.0 * 20.0;
    const double sigmaHighlights = 30.0 * w / std::max(1.0, fullWidth);

    // One pass over the picture, a band of rows at a time: its brightness, its average colour
    // and the sums the highlights mask and the blurred picture are made from.
    std::vector<float> brightness(std::size_t(w) * h);
    Sums highlights(w, h, cellFor(sigmaHighlights, w, h), 1);
    Sums picturePixels(w, h, cellFor(sigmaDetail, w, h), 3);
    double sumRGB[3] = {0, 0, 0};
    double sumAlpha = 0;
    for (int y0 = 0; y0 < h; y0 += kBandRows) {
        // Bands count from row and column 0, and the last one may be shorter: 150 rows make bands
        // of 64, 64 and 22.
        const ci::PixelRect band{0, y0, w, std::min(kBandRows, h - y0)};
        ci::PixelBuffer pixels(band);
        ci::Renderer::renderInto(*picture.node(), pixels.view(), ci::RenderSettings{});
        for (int y = band.y; y < band.maxY(); ++y) {
            const float* p = pixels.view().row(y);
            const int hy = y / highlights.cell;
            const int py = y / picturePixels.cell;
            for (int x = 0; x < w; ++x, p += 4) {
                const float a = p[3];
                const float r = a > 0 ? p[0] / a : 0, g = a > 0 ? p[1] / a : 0, b = a > 0 ? p[2] / a : 0;
                const float l = luma(r, g, b);
                // Brightness is kept for every pixel because the shadows' limit is known only
                // after the whole picture has been averaged.
                brightness[std::size_t(y) * w + x] = l;
                const std::size_t hc = std::size_t(hy) * highlights.width + std::size_t(x / highlights.cell);
                highlights.values[hc] += smoothstep(0.7f, 1.0f, l);
                // Mask values count equally for each pixel, whatever its alpha, unlike the colour
                // sums below.
                highlights.weights[hc] += 1;
                const std::size_t pc = std::size_t(py) * picturePixels.width + std::size_t(x / picturePixels.cell);
                for (int c = 0; c < 3; ++c) {
                    // The stored colour is already multiplied by alpha, so dividing by summed
                    // alpha later gives an average in which transparent pixels count less.
                    // Straight 0.8 at alpha 0.5 adds 0.4 with weight 0.5, and 0.4 / 0.5 is 0.8
                    // again.
                    picturePixels.values[pc * 3 + std::size_t(c)] += p[c];
                    sumRGB[c] += p[c];
                }
                picturePixels.weights[pc] += a;
                sumAlpha += a;
            }
        }
    }
    // Dividing by the cell side turns sigma from pixels into cells: 50 pixels with cell 12 is
    // 4.17.
    planes[std::size_t(Layer::HighlightsMask)] = blurredPlane(highlights, sigmaHighlights / highlights.cell);
    planes[std::size_t(Layer::ClarityBlurred)] = blurredPlane(picturePixels, sigmaDetail / picturePixels.cell);

    // Masks from the brightness, each over its own grid, one row of cells per task.
    const auto accumulate = [&](Sums& sums, const auto& maskAt) {
        // A task owns whole rows of cells and reads just the picture rows beneath them, so no two
        // tasks add to the same cell.
        tbb::parallel_for(tbb::blocked_range<int>(0, sums.height), [&](const tbb::blocked_range<int>& rows) {
            for (int cy = rows.begin(); cy < rows.end(); ++cy)
                for (int y = cy * sums.cell; y < std::min(h, (cy + 1) * sums.cell); ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::size_t cellIndex = std::size_t(cy) * sums.width + std::size_t(x / sums.cell);
                        sums.values[cellIndex] += maskAt(x, y);
                        sums.weights[cellIndex] += 1;
                    }
        });
    };

    // Shadows: "ShadowsHelper" at strength 1 (darkness times one half) against the average.
    const float average = sumAlpha > 0 ? luma(float(sumRGB[0] / sumAlpha), float(sumRGB[1] / sumAlpha),
                                              float(sumRGB[2] / sumAlpha))
                                        : 0.0f;
    // An average of 0.4 gives a limit of 0.6; the floor of 0.2 keeps the smoothstep's edges apart
    // for a black picture.
    const float limit = std::max(average * 1.5f, 0.2f);
    Sums shadows(w, h, cellFor(sigmaShadows, w, h), 1);
    accumulate(shadows, [&](int x, int y) {
        // The half is strength / (1 + strength) at strength 1. Code that rescales this layer for
        // an amount relies on it.
        return (1.0f - smoothstep(0.0f, limit, brightness[std::size_t(y) * w + x])) * 0.5f;
    });
    planes[std::size_t(Layer::ShadowsMask)] = blurredPlane(shadows, sigmaShadows / shadows.cell);

    // Clarity: "ClarityHelperMask" of the high-pass layer, whose brightness is the picture's
    // minus the blurred picture's as the chains read it.
    Sums mask(w, h, cellFor(sigmaMask, w, h), 1);
    // Column positions are the same for each row, so they are worked out once. They come from
    // planes[2] and are used to read Layer::ClarityBlurred, so that layer must keep index 2.
    std::vector<Sampling> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[std::size_t(x)] = Sampling::at(x + 0.5, w, w, planes[2].cell, planes[2].width);
    accumulate(mask, [&](int x, int y) {
        const Sampling row = Sampling::at(y + 0.5, h, h, planes[2].cell, planes[2].height);
        const Sampling& column = columns[std::size_t(x)];
        const float blurred = luma(value(Layer::ClarityBlurred, column, row, 0), value(Layer::ClarityBlurred, column, row, 1),
                                   value(Layer::ClarityBlurred, column, row, 2));
        // The high-pass offset of 0.5 is added and taken away again in the kernel, so the plain
        // difference gives the same detail.
        const float detail = std::fabs(brightness[std::size_t(y) * w + x] - blurred);
        return 1.0f - 0.7f * smoothstep(0.08f, 0.35f, detail);
    });
    planes[std::size_t(Layer::ClarityMask)] = blurredPlane(mask, sigmaMask / mask.cell);
}

namespace {

// A layer laid over an extent, computed when first rendered.
class ToneLayerNode final : public ci::ImageNode
{
public:
    // Making a node computes nothing; it holds the shared data until it is rendered.
    ToneLayerNode(std::shared_ptr<ToneLayers::Data> data, Layer layer, const Rect& extent)
        : ImageNode(extent, std::nullopt), data_(std::move(data)), layer_(layer)
    {
    }

    void render(const ci::BufferView& dest, const ci::RenderState&) const override
    {
        // Pixels of the destination outside the layer's extent are cleared, and the rest of the
        // method writes the overlap alone.
        const ci::PixelRect area = dest.rect.intersection(pixelExtent());
        dest.clearOutside(area);
        if (area.isEmpty())
            return;
        // Must come before the plane is read. The first render does the whole computation here or
        // waits for one already running.
        data_->ensure();
        const Plane& plane = data_->planes[std::size_t(layer_)];
        if (plane.values.empty()) {
            dest.clear(area);
            return;
        }
        const Rect& e = extent();
        // One entry per column, reused for each row. Subtracting the extent's origin makes
        // positions start at 0, so the layer stretches to whatever extent was asked for.
        std::vector<Sampling> columns(std::size_t(area.width));
        for (int x = area.x; x < area.maxX(); ++x)
            columns[std::size_t(x - area.x)] =
                Sampling::at(x + 0.5 - e.origin.x, e.size.width, data_->width, plane.cell, plane.width);
        // Single-channel planes are masks and are written as grey.
        const bool colour = plane.channels == 3;
        for (int y = area.y; y < area.maxY(); ++y) {
            const Sampling row = Sampling::at(y + 0.5 - e.origin.y, e.size.height, data_->height, plane.cell, plane.height);
            float* out = dest.pixel(area.x, y);
            for (int i = 0; i < area.width; ++i, out += 4) {
                const Sampling& column = columns[std::size_t(i)];
                const float first = data_->value(layer_, column, row, 0);
                out[0] = first;
                out[1] = colour ? data_->value(layer_, column, row, 1) : first;
                out[2] = colour ? data_->value(layer_, column, row, 2) : first;
                // With alpha 1 the stored colour is the same whether it is read as straight or
                // premultiplied.
                out[3] = 1.0f;
            }
        }
    }

private:
    std::shared_ptr<ToneLayers::Data> data_;
    Layer layer_;
};

} // namespace

std::shared_ptr<ToneLayers> ToneLayers::make(const ci::Image& picture, double fullWidth)
{
    auto data = std::make_shared<Data>();
    data->picture = picture;
    data->fullWidth = fullWidth;
    // A null or unbounded picture keeps the size at 0, so computeNow stops early and the layers
    // render empty.
    if (!picture.isNull() && !ci::Image::isInfinite(picture.extent())) {
        data->width = picture.extent().size.width;
        data->height = picture.extent().size.height;
    }
    return std::shared_ptr<ToneLayers>(new ToneLayers(std::move(data)));
}

ci::Image ToneLayers::image(Layer layer, const Rect& extent) const
{
    // The lock covers both the lookup and the insertion, so two threads asking for the same layer
    // and extent get one shared node.
    std::lock_guard lock(imagesMutex_);
    // The extent is compared exactly: the slightest difference in a coordinate makes a new entry.
    const auto key = std::make_tuple(int(layer), extent.origin.x, extent.origin.y, extent.size.width, extent.size.height);
    auto found = images_.find(key);
    if (found == images_.end())
        found = images_.emplace(key, ci::Image(std::make_shared<ToneLayerNode>(data_, layer, extent))).first;
    return found->second;
}

void ToneLayers::prepare() const
{
    // The exchange sets the flag and returns its old value in one step, so of several simultaneous
    // callers just one queues the job.
    if (data_->computed || data_->preparing.exchange(true))
        return;
    // The job copies the shared pointer and does not use this object, which may be gone before it
    // runs.
    Dispatch::globalQueue(Dispatch::Priority::High).async([data = data_] { data->ensure(); });
}

void ToneLayers::compute() const
{
    // Does the work on the calling thread, or waits when another thread has already begun it.
    data_->ensure();
}

bool ToneLayers::isComputed() const
{
    return data_->computed;
}

ToneLayers::Grid ToneLayers::grid(Layer layer) const
{
    // This may block for the full computation. A picture with nothing to measure gives a grid of 0
    // by 0 with cell 1.
    data_->ensure();
    const Plane& plane = data_->planes[std::size_t(layer)];
    return {plane.width, plane.height, plane.cell};
}
