// The last stage of the patch-match filler: the hole of the window at full size.

#include "engine/Inpaint.h"
#include "engine/ParallelRows.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Forward and backward passes of the full-size search over the pixels to fill and the known
// pixels whose patches reach them.
constexpr int kHoleSearchIterations = 2;
// Known pixels up to this far from the hole tell how the fill's tone differs from the photo's.
constexpr int kToneBand = 3;
// The finest scale of the tone correction, in pixels: finer, it would copy the rim's texture.
constexpr int kToneCell = 4;
// A larger difference at the rim is a different structure, not a tone.
constexpr float kMaxToneOffset = 48.0f;
// Patch distances (0 to 65535) this far above the best weigh 1/e as much in the full-size vote;
// a patch from kProposalReach above counts for nothing.
constexpr float kProposalSpread = 10.0f;
constexpr int kProposalReach = 160;

// A rectangle of the window, x0 to x1 - 1 by y0 to y1 - 1.
struct Box
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    std::size_t count() const { return static_cast<std::size_t>(width()) * height(); }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y - y0) * width() + (x - x0); }
    Box grown(int by, int width, int height) const
    {
        return {std::max(x0 - by, 0), std::max(y0 - by, 0), std::min(x1 + by, width), std::min(y1 + by, height)};
    }
};

// The smallest box holding every MASKED pixel; empty when there is none.
Box holeBox(const MaskedImage& image)
{
    const int height = image.height();
    std::vector<int> first(static_cast<std::size_t>(height), INT_MAX);
    std::vector<int> last(static_cast<std::size_t>(height), -1);
    parallelRows(0, height, [&](int y) {
        const MaskedImage::pixel_t* line = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x].mask == MaskedImage::MASKED) {
                first[y] = std::min(first[y], x);
                last[y] = x;
            }
        }
    });
    Box box{INT_MAX, INT_MAX, -1, -1};
    for (int y = 0; y < height; ++y) {
        if (last[y] < 0)
            continue;
        box.x0 = std::min(box.x0, first[y]);
        box.x1 = std::max(box.x1, last[y] + 1);
        box.y0 = std::min(box.y0, y);
        box.y1 = y + 1;
    }
    return box.x1 < 0 ? Box{} : box;
}

// Chessboard distance of every pixel of `box` to the nearest pixel for which `is(pixel)` holds,
// capped at reach + 1; every such pixel within reach of the box lies in the box.
template <class Is>
std::vector<uint8_t> distanceTo(const MaskedImage& image, const Box& box, int reach, const Is& is)
{
    const auto far = static_cast<uint8_t>(reach + 1);
    const int width = box.width();
    std::vector<uint8_t> across(box.count());
    parallelRows(box.y0, box.y1, [&](int y) {
        const MaskedImage::pixel_t* line = image.row(y) + box.x0;
        uint8_t* out = across.data() + box.index(box.x0, y);
        int d = far;
        for (int x = 0; x < width; ++x) {
            d = is(line[x]) ? 0 : std::min(d + 1, static_cast<int>(far));
            out[x] = static_cast<uint8_t>(d);
        }
        d = far;
        for (int x = width - 1; x >= 0; --x) {
            d = out[x] == 0 ? 0 : std::min(d + 1, static_cast<int>(far));
            out[x] = static_cast<uint8_t>(std::min(static_cast<int>(out[x]), d));
        }
    });
    std::vector<uint8_t> distance(box.count());
    parallelRows(box.y0, box.y1, [&](int y) {
        uint8_t* out = distance.data() + box.index(box.x0, y);
        std::fill_n(out, width, far);
        for (int dy = -reach; dy <= reach; ++dy) {
            if (y + dy < box.y0 || y + dy >= box.y1)
                continue;
            const uint8_t* in = across.data() + box.index(box.x0, y + dy);
            const auto step = static_cast<uint8_t>(std::abs(dy));
            for (int x = 0; x < width; ++x)
                out[x] = std::min(out[x], std::max(in[x], step));
        }
    });
    return distance;
}

// Gives each pixel to fill in `box` the colour of the level-0 fill, enlarged bilinearly from the
// CLEAR level pixels around it, so that the full-size search starts from a smooth picture
// instead of blocks it would copy as stair steps, and so that what the hole held is never read
// again. Answers the pixels no CLEAR level pixel reached; mask codes stay.
std::vector<std::pair<int, int>> takeHoleFromLevel(MaskedImageExt& full, const MaskedImageExt& level, const Box& box)
{
    const float kx = static_cast<float>(level.width()) / static_cast<float>(full.width());
    const float ky = static_cast<float>(level.height()) / static_cast<float>(full.height());
    std::vector<std::vector<std::pair<int, int>>> unreached(static_cast<std::size_t>(box.height()));
    parallelRows(box.y0, box.y1, [&](int y) {
        MaskedImage::pixel_t* line = full.row(y);
        const float v = std::max((static_cast<float>(y) + 0.5f) * ky - 0.5f, 0.0f);
        const int y0 = std::min(static_cast<int>(v), level.height() - 1);
        const int y1 = std::min(y0 + 1, level.height() - 1);
        const float fy = v - static_cast<float>(y0);
        for (int x = box.x0; x < box.x1; ++x) {
            MaskedImage::pixel_t& p = line[x];
            if (p.mask != MaskedImage::MASKED)
                continue;
            const float u = std::max((static_cast<float>(x) + 0.5f) * kx - 0.5f, 0.0f);
            const int x0 = std::min(static_cast<int>(u), level.width() - 1);
            const int x1 = std::min(x0 + 1, level.width() - 1);
            const float fx = u - static_cast<float>(x0);
            const MaskedImage::pixel_t* corners[4] = {&level.at(x0, y0), &level.at(x1, y0), &level.at(x0, y1),
                                                      &level.at(x1, y1)};
            const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            float sum[3] = {};
            float total = 0.0f;
            for (int k = 0; k < 4; ++k) {
                if (corners[k]->mask != MaskedImage::CLEAR)
                    continue;
                // A tiny weight still counts: a corner that is the only one reached decides.
                const float w = weights[k] + 1e-6f;
                sum[0] += w * corners[k]->red;
                sum[1] += w * corners[k]->green;
                sum[2] += w * corners[k]->blue;
                total += w;
            }
            if (total <= 0.0f) {
                unreached[static_cast<std::size_t>(y - box.y0)].emplace_back(x, y);
                continue;
            }
            p.red = sum[0] / total;
            p.green = sum[1] / total;
            p.blue = sum[2] / total;
        }
    });
    std::vector<std::pair<int, int>> all;
    for (const auto& line : unreached)
        all.insert(all.end(), line.begin(), line.end());
    return all;
}

// Pixels to fill that the coarse fill never reached take the colour of the nearest known or
// reached pixels, growing in from them ring by ring; no placeholder colour can reach the output.
void fillUnreached(MaskedImageExt& image, const Box& box, std::vector<std::pair<int, int>> pending)
{
    std::vector<uint8_t> unreached(box.count(), 0);
    for (const auto& [x, y] : pending)
        unreached[box.index(x, y)] = 1;
    std::vector<std::pair<std::size_t, MaskedImage::pixel_t>> ring;
    while (!pending.empty()) {
        ring.clear();
        std::vector<std::pair<int, int>> later;
        for (const auto& [x, y] : pending) {
            float sum[3] = {};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (!image.contains(nx, ny))
                        continue;
                    // Beyond the box nothing is unreached.
                    const bool inBox = nx >= box.x0 && nx < box.x1 && ny >= box.y0 && ny < box.y1;
                    if (inBox && unreached[box.index(nx, ny)])
                        continue;
                    // Forbidden pixels are no source of the fill, but their colour is the photo's.
                    const MaskedImage::pixel_t& n = image.at(nx, ny);
                    sum[0] += n.red;
                    sum[1] += n.green;
                    sum[2] += n.blue;
                    ++count;
                }
            }
            if (count == 0) {
                later.emplace_back(x, y);
                continue;
            }
            MaskedImage::pixel_t p = image.at(x, y);
            p.red = sum[0] / static_cast<float>(count);
            p.green = sum[1] / static_cast<float>(count);
            p.blue = sum[2] / static_cast<float>(count);
            ring.emplace_back(box.index(x, y), p);
        }
        // Nothing known anywhere near: nothing more can be reached.
        if (ring.empty())
            return;
        for (const auto& [i, p] : ring) {
            const int x = box.x0 + static_cast<int>(i % static_cast<std::size_t>(box.width()));
            const int y = box.y0 + static_cast<int>(i / static_cast<std::size_t>(box.width()));
            image.at(x, y) = p;
            unreached[i] = 0;
        }
        pending.swap(later);
    }
}

// The gradient bytes of the pixels to fill in `box` from the fill around them, as the target
// side of the full-size search compares them; no source reads them.
void setFillGradients(MaskedImage& image, const Box& box)
{
    const int width = image.width();
    const int height = image.height();
    parallelRows(box.y0, box.y1, [&](int y) {
        const int up = std::max(y - 1, 0);
        const int down = std::min(y + 1, height - 1);
        for (int x = box.x0; x < box.x1; ++x) {
            MaskedImage::pixel_t& p = image.at(x, y);
            if (p.mask != MaskedImage::MASKED)
                continue;
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, width - 1);
            const MaskedImage::pixel_t* const neighbours[8] = {
                &image.at(left, y),  &image.at(left, up),    &image.at(x, up),   &image.at(right, up),
                &image.at(right, y), &image.at(right, down), &image.at(x, down), &image.at(left, down),
            };
            p.set_gradients(neighbours);
        }
    });
}

struct Colour
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float weight = 0.0f;

    void add(const MaskedImage::pixel_t& p, float w)
    {
        red += w * p.red;
        green += w * p.green;
        blue += w * p.blue;
        weight += w;
    }
    void normalise()
    {
        if (weight > 0.0f) {
            red /= weight;
            green /= weight;
            blue /= weight;
        }
    }
};

// What the patches of the field covering (x, y) (window coordinates) propose for it, each the
// source pixel it implies (CLEAR pixels only), weighted by how close its distance is to the best
// one's: patches within a few units of the best are averaged, which hides the seams between
// pieces on smooth ground, while in texture the distances differ by far more and the best
// patch alone decides, so its grain is kept rather than blurred.
Colour sharpVote(const NNF& field, const MaskedImage& source, const Box& box, int x, int y, int radius)
{
    const int fx = x - box.x0;
    const int fy = y - box.y0;
    const int firstJ = std::max(-radius, -fy);
    const int endJ = std::min(radius, box.height() - 1 - fy);
    const int firstI = std::max(-radius, -fx);
    const int endI = std::min(radius, box.width() - 1 - fx);
    const auto proposal = [&](const NNF::entry_t& e, int i, int j) -> const MaskedImage::pixel_t* {
        if (!source.contains(e.x - i, e.y - j))
            return nullptr;
        const MaskedImage::pixel_t& p = source.at(e.x - i, e.y - j);
        return p.mask == MaskedImage::CLEAR ? &p : nullptr;
    };
    int best = INT_MAX;
    for (int j = firstJ; j <= endJ; ++j) {
        for (int i = firstI; i <= endI; ++i) {
            const NNF::entry_t& e = field.at(fx + i, fy + j);
            if (e.distance < best && proposal(e, i, j))
                best = e.distance;
        }
    }
    Colour c;
    for (int j = firstJ; j <= endJ; ++j) {
        for (int i = firstI; i <= endI; ++i) {
            const NNF::entry_t& e = field.at(fx + i, fy + j);
            const int beyond = e.distance - best;
            if (beyond > kProposalReach)
                continue;
            if (const MaskedImage::pixel_t* p = proposal(e, i, j))
                c.add(*p, std::exp(-static_cast<float>(beyond) / kProposalSpread));
        }
    }
    c.normalise();
    return c;
}

// Spreads the colours known at some cells of a width x height grid (weights up to 1) smoothly
// over the whole grid: means pushed up a pyramid of halvings, then pulled down bilinearly, each
// level keeping what it knows.
std::vector<Colour> spreadColours(int width, int height, std::vector<Colour> known)
{
    struct Level
    {
        int width;
        int height;
        std::vector<Colour> values; // means, with weights from 0 to 1
    };
    std::vector<Level> levels;
    levels.push_back({width, height, std::move(known)});
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Level& fine = levels.back();
        Level coarse{(fine.width + 1) / 2, (fine.height + 1) / 2, {}};
        coarse.values.resize(static_cast<std::size_t>(coarse.width) * coarse.height);
        parallelRows(0, coarse.height, [&](int cy) {
            for (int y = 2 * cy; y < std::min(2 * cy + 2, fine.height); ++y) {
                for (int x = 0; x < fine.width; ++x) {
                    const Colour& f = fine.values[static_cast<std::size_t>(y) * fine.width + x];
                    Colour& c = coarse.values[static_cast<std::size_t>(cy) * coarse.width + x / 2];
                    c.red += f.weight * f.red;
                    c.green += f.weight * f.green;
                    c.blue += f.weight * f.blue;
                    c.weight += f.weight;
                }
            }
            for (int cx = 0; cx < coarse.width; ++cx) {
                Colour& c = coarse.values[static_cast<std::size_t>(cy) * coarse.width + cx];
                c.normalise();
                c.weight = std::min(c.weight, 1.0f);
            }
        });
        levels.push_back(std::move(coarse));
    }
    for (int l = static_cast<int>(levels.size()) - 2; l >= 0; --l) {
        const Level& coarse = levels[static_cast<std::size_t>(l) + 1];
        Level& fine = levels[static_cast<std::size_t>(l)];
        const auto c = [&coarse](int cx, int cy) -> const Colour& {
            return coarse.values[static_cast<std::size_t>(cy) * coarse.width + cx];
        };
        parallelRows(0, fine.height, [&](int y) {
            const float v =
                std::clamp((static_cast<float>(y) + 0.5f) / 2.0f - 0.5f, 0.0f, static_cast<float>(coarse.height - 1));
            const int y0 = static_cast<int>(v);
            const int y1 = std::min(y0 + 1, coarse.height - 1);
            const float fy = v - static_cast<float>(y0);
            for (int x = 0; x < fine.width; ++x) {
                const float u = std::clamp((static_cast<float>(x) + 0.5f) / 2.0f - 0.5f, 0.0f,
                                           static_cast<float>(coarse.width - 1));
                const int x0 = static_cast<int>(u);
                const int x1 = std::min(x0 + 1, coarse.width - 1);
                const float fx = u - static_cast<float>(x0);
                const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                const auto pulled = [&](float Colour::*channel) {
                    return w00 * c(x0, y0).*channel + w10 * c(x1, y0).*channel + w01 * c(x0, y1).*channel
                        + w11 * c(x1, y1).*channel;
                };
                Colour& f = fine.values[static_cast<std::size_t>(y) * fine.width + x];
                const float w = f.weight;
                f.red = w * f.red + (1 - w) * pulled(&Colour::red);
                f.green = w * f.green + (1 - w) * pulled(&Colour::green);
                f.blue = w * f.blue + (1 - w) * pulled(&Colour::blue);
                f.weight = 1.0f;
            }
        });
    }
    return std::move(levels.front().values);
}

// Bilinear sample of a grid of kToneCell-pixel cells whose first cell starts at the box's corner.
Colour sampleGrid(const std::vector<Colour>& grid, int gridWidth, int gridHeight, float gx, float gy)
{
    const float u = std::clamp(gx, 0.0f, static_cast<float>(gridWidth - 1));
    const float v = std::clamp(gy, 0.0f, static_cast<float>(gridHeight - 1));
    const int x0 = static_cast<int>(u);
    const int y0 = static_cast<int>(v);
    const int x1 = std::min(x0 + 1, gridWidth - 1);
    const int y1 = std::min(y0 + 1, gridHeight - 1);
    const float fx = u - static_cast<float>(x0);
    const float fy = v - static_cast<float>(y0);
    const auto at = [&](int x, int y) -> const Colour& { return grid[static_cast<std::size_t>(y) * gridWidth + x]; };
    Colour c;
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const Colour* corners[4] = {&at(x0, y0), &at(x1, y0), &at(x0, y1), &at(x1, y1)};
    for (int k = 0; k < 4; ++k) {
        c.red += w[k] * corners[k]->red;
        c.green += w[k] * corners[k]->green;
        c.blue += w[k] * corners[k]->blue;
    }
    return c;
}

} // namespace

void Inpaint::refineAtFullSize(const MaskedImageExtPtr& full)
{
    MaskedImageExt& image = *full;
    const int width = image.width();
    const int height = image.height();
    const Box hole = holeBox(image);
    if (hole.empty())
        return;
    // The hole holds the working-size fill from here on; its codes stay MASKED, so no source
    // ever reads it.
    std::vector<std::pair<int, int>> unreached = takeHoleFromLevel(image, *field_->target(), hole);
    if (!unreached.empty())
        fillUnreached(image, hole, std::move(unreached));
    setFillGradients(image, hole);

    // The field covers the pixels whose patches reach the hole, and the same again around them
    // for their patches; each entry starts from the working-size match with its offset kept.
    const Box box = hole.grown(2 * radius_, width, height);
    const std::vector<uint8_t> distance =
        distanceTo(image, box, std::max(radius_, kToneBand),
                   [](const MaskedImage::pixel_t& p) { return p.mask == MaskedImage::MASKED; });
    NNFPtr field(new NNF(full, full, radius_, box.x0, box.y0, box.width(), box.height()));
    field->compareFilledTarget(gradients_);
    {
        const NNF& coarse = *field_;
        const float kx = static_cast<float>(coarse.width()) / static_cast<float>(width);
        const float ky = static_cast<float>(coarse.height()) / static_cast<float>(height);
        NNF& f = *field;
        const int radius = radius_;
        parallelRows(box.y0, box.y1, [&](int y) {
            const int cy = std::min(static_cast<int>(static_cast<float>(y) * ky), coarse.height() - 1);
            NNF::entry_t* line = f.row(y - box.y0);
            const uint8_t* near = distance.data() + box.index(box.x0, y);
            for (int x = box.x0; x < box.x1; ++x) {
                const int cx = std::min(static_cast<int>(static_cast<float>(x) * kx), coarse.width() - 1);
                const NNF::entry_t& e = coarse.at(cx, cy);
                const int sx = std::clamp(x + static_cast<int>(std::lround((e.x - cx) / kx)), 0, width - 1);
                const int sy = std::clamp(y + static_cast<int>(std::lround((e.y - cy) / ky)), 0, height - 1);
                const int i = x - box.x0;
                const int d = near[i] <= radius ? f.distance(i, y - box.y0, sx, sy) : 0;
                line[i] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy), d};
            }
        });
    }
    field_ = NNFPtr();
    // Counted row by row, then written row by row at each row's offset: row-major order, and
    // no worker allocates.
    std::vector<std::size_t> searchedAt(static_cast<std::size_t>(box.height()) + 1, 0);
    std::vector<std::size_t> filledAt(static_cast<std::size_t>(box.height()) + 1, 0);
    parallelRows(box.y0, box.y1, [&](int y) {
        const uint8_t* near = distance.data() + box.index(box.x0, y);
        std::size_t searchedHere = 0;
        std::size_t filledHere = 0;
        for (int i = 0; i < box.width(); ++i) {
            searchedHere += near[i] <= radius_;
            filledHere += near[i] == 0;
        }
        searchedAt[static_cast<std::size_t>(y - box.y0) + 1] = searchedHere;
        filledAt[static_cast<std::size_t>(y - box.y0) + 1] = filledHere;
    });
    for (std::size_t r = 1; r < searchedAt.size(); ++r) {
        searchedAt[r] += searchedAt[r - 1];
        filledAt[r] += filledAt[r - 1];
    }
    std::vector<NNF::position_t> searched(searchedAt.back());
    std::vector<NNF::position_t> filled(filledAt.back());
    parallelRows(box.y0, box.y1, [&](int y) {
        const uint8_t* near = distance.data() + box.index(box.x0, y);
        NNF::position_t* searchedOut = searched.data() + searchedAt[static_cast<std::size_t>(y - box.y0)];
        NNF::position_t* filledOut = filled.data() + filledAt[static_cast<std::size_t>(y - box.y0)];
        for (int i = 0; i < box.width(); ++i) {
            if (near[i] <= radius_)
                *searchedOut++ = {i, y - box.y0};
            if (near[i] == 0)
                *filledOut++ = {box.x0 + i, y};
        }
    });

    // Matches spread from the rim and from each other as whole pieces, never by random jumps,
    // which on a smooth first guess would pick a different place for every pixel.
    field->propagateAgain(searched, kHoleSearchIterations);

    // Each pixel to fill takes what the best-matching patches covering it hold there: the
    // texture of one place, not a blur of many.
    // The proposals come from CLEAR pixels only, so the hole can be written while they are read.
    const NNF& f = *field;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, filled.size(), 1024),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              const Colour c = sharpVote(f, image, box, filled[k].x, filled[k].y, radius_);
                              if (c.weight <= 0.0f)
                                  continue;
                              MaskedImage::pixel_t& p = image.at(filled[k].x, filled[k].y);
                              p.red = c.red;
                              p.green = c.green;
                              p.blue = c.blue;
                          }
                      });
    field = NNFPtr();

    // The fill's tone follows the photo's at the rim: the known colours near the hole and the
    // fill's colours near its edge, each spread smoothly over the hole on a grid of
    // kToneCell-pixel cells; their difference, at the edge the step between the two, goes to
    // every pixel filled.
    const Box tone = hole.grown(kToneBand, width, height);
    const std::vector<uint8_t> fromHole = distance; // over `box`, which holds `tone`
    const std::vector<uint8_t> fromKnown =
        distanceTo(image, tone, kToneBand, [](const MaskedImage::pixel_t& p) { return p.mask == MaskedImage::CLEAR; });
    const int gridWidth = (tone.width() + kToneCell - 1) / kToneCell;
    const int gridHeight = (tone.height() + kToneCell - 1) / kToneCell;
    std::vector<Colour> known(static_cast<std::size_t>(gridWidth) * gridHeight);
    std::vector<Colour> edge(known.size());
    parallelRows(0, gridHeight, [&](int gy) {
        for (int y = tone.y0 + gy * kToneCell; y < std::min(tone.y0 + (gy + 1) * kToneCell, tone.y1); ++y) {
            for (int x = tone.x0; x < tone.x1; ++x) {
                const MaskedImage::pixel_t& p = image.at(x, y);
                const std::size_t cell = static_cast<std::size_t>(gy) * gridWidth + (x - tone.x0) / kToneCell;
                if (p.mask == MaskedImage::CLEAR && fromHole[box.index(x, y)] <= kToneBand)
                    known[cell].add(p, 1.0f);
                else if (p.mask == MaskedImage::MASKED && fromKnown[tone.index(x, y)] <= kToneBand)
                    edge[cell].add(p, 1.0f);
            }
        }
        for (int gx = 0; gx < gridWidth; ++gx) {
            for (std::vector<Colour>* grid : {&known, &edge}) {
                Colour& c = (*grid)[static_cast<std::size_t>(gy) * gridWidth + gx];
                c.normalise();
                c.weight = std::min(c.weight, 1.0f);
            }
        }
    });
    const auto anyWeight = [](const std::vector<Colour>& grid) {
        return std::any_of(grid.begin(), grid.end(), [](const Colour& c) { return c.weight > 0.0f; });
    };
    // With nothing known beside the hole there is no tone to follow.
    if (!anyWeight(known) || !anyWeight(edge))
        return;
    known = spreadColours(gridWidth, gridHeight, std::move(known));
    edge = spreadColours(gridWidth, gridHeight, std::move(edge));
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, filled.size(), 1024), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const int x = filled[k].x;
                const int y = filled[k].y;
                const float gx = (static_cast<float>(x - tone.x0) + 0.5f) / kToneCell - 0.5f;
                const float gy = (static_cast<float>(y - tone.y0) + 0.5f) / kToneCell - 0.5f;
                const Colour k0 = sampleGrid(known, gridWidth, gridHeight, gx, gy);
                const Colour e0 = sampleGrid(edge, gridWidth, gridHeight, gx, gy);
                MaskedImage::pixel_t& p = image.at(x, y);
                const auto toned = [](float value, float knownTone, float fillTone) {
                    const float offset = std::clamp(knownTone - fillTone, -kMaxToneOffset, kMaxToneOffset);
                    return std::clamp(std::trunc(value + offset), 0.0f, 255.0f);
                };
                p.red = toned(p.red, k0.red, e0.red);
                p.green = toned(p.green, k0.green, e0.green);
                p.blue = toned(p.blue, k0.blue, e0.blue);
            }
        });
}
