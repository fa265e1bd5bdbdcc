#include "engine/Inpaint.h"

#include "engine/EngineLog.h"
#include "engine/Timer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBaseWorkingWidth = 1024;
constexpr int kMaxEmIterations = 10;
constexpr int kMaxNnfIterations = 7;
// Forward and backward passes of the full-size search over the pixels to fill and the known
// pixels whose patches reach them.
constexpr int kHoleSearchIterations = 2;
constexpr int kUnusable = 65535;
// A level's patch is at most this share of its shorter side.
constexpr int kLevelSidesPerPatch = 10;
// Known pixels up to this far from the hole tell how the fill's tone differs from the photo's.
constexpr int kToneBand = 3;
// The finest scale of the tone correction, in halvings: finer, it would copy the rim's texture.
constexpr int kToneFinestLevel = 2;
// A larger difference at the rim is a different structure, not a tone.
constexpr float kMaxToneOffset = 48.0f;

// Gives each pixel to fill of the full image the colour and gradients of the level-0 fill,
// enlarged bilinearly from the CLEAR level pixels around it, so that the full-size search starts
// from a smooth picture instead of blocks it would copy as stair steps, and so that what the hole
// held is never read again. Answers whether every such pixel was reached; mask codes stay.
bool takeHoleFromLevel(MaskedImageExt& full, const MaskedImageExt& level, std::vector<uint8_t>& unreached)
{
    const float kx = static_cast<float>(level.width()) / static_cast<float>(full.width());
    const float ky = static_cast<float>(level.height()) / static_cast<float>(full.height());
    unreached.assign(static_cast<std::size_t>(full.width()) * full.height(), 0);
    bool all = true;
    for (int y = 0; y < full.height(); ++y) {
        MaskedImage::pixel_t* line = full.row(y);
        const float v = std::max((static_cast<float>(y) + 0.5f) * ky - 0.5f, 0.0f);
        const int y0 = std::min(static_cast<int>(v), level.height() - 1);
        const int y1 = std::min(y0 + 1, level.height() - 1);
        const float fy = v - static_cast<float>(y0);
        for (int x = 0; x < full.width(); ++x) {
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
            float sum[5] = {};
            float total = 0.0f;
            for (int k = 0; k < 4; ++k) {
                if (corners[k]->mask != MaskedImage::CLEAR)
                    continue;
                // A tiny weight still counts: a corner that is the only one reached decides.
                const float w = weights[k] + 1e-6f;
                sum[0] += w * corners[k]->red;
                sum[1] += w * corners[k]->green;
                sum[2] += w * corners[k]->blue;
                sum[3] += w * corners[k]->grad_x;
                sum[4] += w * corners[k]->grad_y;
                total += w;
            }
            if (total <= 0.0f) {
                unreached[static_cast<std::size_t>(y) * full.width() + x] = 1;
                all = false;
                continue;
            }
            p.red = sum[0] / total;
            p.green = sum[1] / total;
            p.blue = sum[2] / total;
            p.grad_x = static_cast<uint8_t>(sum[3] / total);
            p.grad_y = static_cast<uint8_t>(sum[4] / total);
        }
    }
    return all;
}

// Pixels to fill that the coarse fill never reached take the colour of the nearest known or
// reached pixels, growing in from them ring by ring; no placeholder colour can reach the output.
void fillUnreached(MaskedImageExt& image, std::vector<uint8_t>& unreached)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<int> pending;
    for (int i = 0; i < width * height; ++i) {
        if (unreached[static_cast<std::size_t>(i)])
            pending.push_back(i);
    }
    std::vector<std::pair<int, MaskedImage::pixel_t>> ring;
    while (!pending.empty()) {
        ring.clear();
        std::vector<int> later;
        for (const int i : pending) {
            const int x = i % width;
            const int y = i / width;
            float sum[3] = {};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (!image.contains(nx, ny) || unreached[static_cast<std::size_t>(ny) * width + nx])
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
                later.push_back(i);
                continue;
            }
            MaskedImage::pixel_t p = image.at(x, y);
            p.red = sum[0] / static_cast<float>(count);
            p.green = sum[1] / static_cast<float>(count);
            p.blue = sum[2] / static_cast<float>(count);
            p.grad_x = 0;
            p.grad_y = 0;
            ring.emplace_back(i, p);
        }
        // Nothing known anywhere near: nothing more can be reached.
        if (ring.empty())
            return;
        for (const auto& [i, p] : ring) {
            image.data()[i] = p;
            unreached[static_cast<std::size_t>(i)] = 0;
        }
        pending.swap(later);
    }
}

// For each pixel, whether a MASKED pixel lies within the square of half-size radius around it.
std::vector<uint8_t> nearMasked(const MaskedImage& image, int radius)
{
    const int width = image.width();
    const int height = image.height();
    // Separable, row by row: `across` tells whether a MASKED pixel lies within reach in the
    // same row; `column` counts such rows within reach above and below.
    std::vector<int> prefix(static_cast<std::size_t>(width) + 1);
    std::vector<uint8_t> across(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const MaskedImage::pixel_t* line = image.row(y);
        for (int x = 0; x < width; ++x)
            prefix[x + 1] = prefix[x] + (line[x].mask == MaskedImage::MASKED ? 1 : 0);
        uint8_t* out = across.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = prefix[std::min(x + radius + 1, width)] - prefix[std::max(x - radius, 0)] > 0 ? 1 : 0;
    }
    std::vector<uint8_t> near(static_cast<std::size_t>(width) * height);
    std::vector<int> column(static_cast<std::size_t>(width), 0);
    const auto addRow = [&](int y, int sign) {
        const uint8_t* in = across.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            column[x] += sign * in[x];
    };
    for (int y = 0; y < std::min(radius, height); ++y)
        addRow(y, +1);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            addRow(y + radius, +1);
        if (y - radius - 1 >= 0)
            addRow(y - radius - 1, -1);
        uint8_t* out = near.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = column[x] > 0 ? 1 : 0;
    }
    return near;
}

struct Colour
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float weight = 0.0f;
};

// The similarity-weighted mean of what the patches of `region` covering (x, y) propose for it.
Colour voteAt(const NNF& field, const MaskedImageExt& source, const std::vector<uint8_t>& region, int x, int y,
              int radius)
{
    const float* similarity = MaskedImageExt::similarity;
    Colour c;
    const int width = field.width();
    for (int j = std::max(-radius, -y); j <= std::min(radius, field.height() - 1 - y); ++j) {
        const NNF::entry_t* line = field.row(y + j);
        const uint8_t* inRegion = region.data() + static_cast<std::size_t>(y + j) * width;
        for (int i = std::max(-radius, -x); i <= std::min(radius, width - 1 - x); ++i) {
            if (!inRegion[x + i])
                continue;
            const NNF::entry_t& e = line[x + i];
            const int sx = e.x - i;
            const int sy = e.y - j;
            if (!source.contains(sx, sy))
                continue;
            const MaskedImage::pixel_t& p = source.at(sx, sy);
            if (p.mask != MaskedImage::CLEAR)
                continue;
            const float w = similarity[e.distance];
            c.red += w * p.red;
            c.green += w * p.green;
            c.blue += w * p.blue;
            c.weight += w;
        }
    }
    if (c.weight > 0.0f) {
        c.red /= c.weight;
        c.green /= c.weight;
        c.blue /= c.weight;
    }
    return c;
}

// Spreads the colours known at some pixels of a width x height box (weight 1) smoothly over the
// whole box: means pushed up a pyramid of halvings, then pulled down bilinearly, each level
// keeping what it knows. Below kToneFinestLevel the known values are not kept, so that the result
// varies no faster than that scale.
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
        for (int y = 0; y < fine.height; ++y) {
            for (int x = 0; x < fine.width; ++x) {
                const Colour& f = fine.values[static_cast<std::size_t>(y) * fine.width + x];
                Colour& c = coarse.values[static_cast<std::size_t>(y / 2) * coarse.width + x / 2];
                c.red += f.weight * f.red;
                c.green += f.weight * f.green;
                c.blue += f.weight * f.blue;
                c.weight += f.weight;
            }
        }
        for (Colour& c : coarse.values) {
            if (c.weight > 0.0f) {
                c.red /= c.weight;
                c.green /= c.weight;
                c.blue /= c.weight;
                c.weight = std::min(c.weight, 1.0f);
            }
        }
        levels.push_back(std::move(coarse));
    }
    for (int l = static_cast<int>(levels.size()) - 2; l >= 0; --l) {
        const Level& coarse = levels[static_cast<std::size_t>(l) + 1];
        Level& fine = levels[static_cast<std::size_t>(l)];
        const bool keep = l >= kToneFinestLevel;
        const auto c = [&coarse](int cx, int cy) -> const Colour& {
            return coarse.values[static_cast<std::size_t>(cy) * coarse.width + cx];
        };
        for (int y = 0; y < fine.height; ++y) {
            const float v = std::clamp((static_cast<float>(y) + 0.5f) / 2.0f - 0.5f, 0.0f,
                                       static_cast<float>(coarse.height - 1));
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
                    return w00 * c(x0, y0).*channel + w10 * c(x1, y0).*channel + w01 * c(x0, y1).*channel +
                           w11 * c(x1, y1).*channel;
                };
                Colour& f = fine.values[static_cast<std::size_t>(y) * fine.width + x];
                const float w = keep ? f.weight : 0.0f;
                f.red = w * f.red + (1 - w) * pulled(&Colour::red);
                f.green = w * f.green + (1 - w) * pulled(&Colour::green);
                f.blue = w * f.blue + (1 - w) * pulled(&Colour::blue);
                f.weight = 1.0f;
            }
        }
    }
    return std::move(levels.front().values);
}

} // namespace

// parallel_for body: one band of field rows per call, through raw pointers.
struct Inpaint::tbb_vote_for_pixels_t
{
    const Inpaint* inpaint;
    const NNF* field;
    MaskedImageExt* target;
    const MaskedImageExt* source;
    bool upscale;
    int radius;

    void operator()(const tbb::blocked_range<int>& rows) const
    {
        inpaint->VoteForPixelsBand(rows.begin(), rows.end(), *field, *target, *source, upscale, radius);
    }
};

Inpaint::Inpaint(int width, int height, int windowWidth, int windowHeight, int frames, unsigned char* cancel,
                 progress_callback_t progress, void* user)
    : CImageInpainterBase(width, height, windowWidth, windowHeight, frames, cancel, progress, user)
{
}

Inpaint::~Inpaint() = default;

void Inpaint::set_params(int radius, bool gradients, float widening)
{
    radius_ = radius;
    gradients_ = gradients;
    widening_ = widening;
    MaskedImageExt::use_gradients = gradients;
}

MaskedImagePtr Inpaint::createImage(int width, int height)
{
    return MaskedImagePtr(new MaskedImageExt(width, height * frames_));
}

int Inpaint::workingWidth(int fullWidth, float quality)
{
    const float q = std::max(0.0f, (quality - QUALITY_MEDIUM) / (QUALITY_HIGH - QUALITY_MEDIUM));
    return static_cast<int>((1.0f - q) * static_cast<float>(kBaseWorkingWidth) + static_cast<float>(fullWidth) * q);
}

int Inpaint::levelRadius(int radius, float quality, int level, int levels)
{
    // A single level is the finest one; there is nothing to spread over.
    const int spread = levels > 1 ? (radius * level) / (levels - 1) : 0;
    if (quality <= 0.5f) {
        const float t = quality / 0.5f;
        return static_cast<int>(static_cast<float>(spread + 1) * (1.0f - t) + static_cast<float>(radius) * t);
    }
    const float u = (quality - 0.5f) / 0.5f;
    const int a = radius - spread + 1;
    const int b = std::max(a, radius / 2);
    return static_cast<int>(static_cast<float>(radius) * (1.0f - u) + static_cast<float>(b) * u);
}

int Inpaint::emIterations(int level)
{
    return std::min(3 * level + 1, kMaxEmIterations);
}

int Inpaint::nnfIterations(int level)
{
    return std::min(2 * level + 1, kMaxNnfIterations);
}

MaskedImagePtr Inpaint::inpaint()
{
    engine_log("inpaint started\n");
    std::srand(0);

    MaskedImageExtPtr full(new MaskedImageExt(*getImage()));
    dropImage();

    const int fullWidth = full->width();
    const int fullHeight = full->height();
    const int working = workingWidth(fullWidth, quality_);
    MaskedImageExtPtr finest = full;
    if (fullWidth > working) {
        const int workingHeight = static_cast<int>(static_cast<long long>(working) * fullHeight / fullWidth);
        finest = full->downsample<MaskedImageExt>(working, workingHeight, 1.0f);
        // Nothing known survived the reduction: nothing to copy from.
        if (!finest)
            throw ExceptionCannotInpaint();
    }

    engine_log("build pyramid of images...\n");
    pyramid_.clear();
    pyramid_.push_back(finest);
    engine_log("%ux%u\n", static_cast<unsigned>(finest->width()), static_cast<unsigned>(finest->height()));
    for (;;) {
        const MaskedImageExt& last = *pyramid_.back();
        if (last.width() <= radius_ || last.height() <= radius_)
            break;
        MaskedImageExtPtr next = last.downsample<MaskedImageExt>(last.width() >> 1, last.height() >> 1, widening_);
        if (!next)
            break;
        pyramid_.push_back(next);
        engine_log("%ux%u\n", static_cast<unsigned>(next->width()), static_cast<unsigned>(next->height()));
    }

    double pixels = 0.0;
    for (const MaskedImageExtPtr& level : pyramid_)
        pixels += static_cast<double>(level->width()) * level->height();
    engine_log("%f MB\n", pixels * sizeof(MaskedImage::pixel_t) / 1024.0 / 1024.0);

    progress_max = 0;
    progress_curr = 0;
    progress_step = 0;
    progress_prev = 0;
    inpaint_ProgressCalc(progress_max, fullWidth, fullHeight);
    progress_step = progress_max / 1000;
    engine_log("PROGRESS MAX: %llu\n", progress_max);

    // A window without CLEAR pixels ends in randomize(), which has nothing to draw from.
    const int levels = static_cast<int>(pyramid_.size());
    MaskedImageExtPtr result;
    for (int level = levels - 1; level >= 0; --level) {
        engine_log("\n*** Processing -  Zoom: %u ***\n", 1u << level);
        const MaskedImageExtPtr image = pyramid_[level];
        // On a small level a patch of the finest level's size would cover most of the image.
        const int radius = std::min(levelRadius(radius_, quality_, level, levels),
                                    std::max(1, std::min(image->width(), image->height()) / (2 * kLevelSidesPerPatch)));
        engine_log("initialize NNF %dx%d (radius %d)...\n", image->width(), image->height(), radius);
        // The flags depend only on the level image; with them set first, seeding
        // can skip the distances that minimize() is about to overwrite.
        markMaskedNeighbourhoods(*image, radius);
        if (level == levels - 1) {
            MaskedImageExtPtr target = image->copy();
            field_ = NNFPtr(new NNF(target, image, radius));
            field_->randomize();
        } else {
            NNFPtr field(new NNF(result, image, radius));
            field->initialize(field_, NNF::Seeding::NearHolesOnly);
            field_ = field;
        }
        result = OptimizeLevel(level, radius);
        pyramid_[level] = MaskedImageExtPtr();
    }
    result = MaskedImageExtPtr();

    Timer timer;
    timer.start();
    refineAtFullSize(full);
    engine_log("done\n");
    engine_log("Finalize time: %f ms\n", timer.getElapsedTimeInMilliSec());
    engine_log("PROGRESS CUR: %llu\n", progress_curr);
    pyramid_.clear();
    return full;
}

void Inpaint::refineAtFullSize(const MaskedImageExtPtr& full)
{
    MaskedImageExt& image = *full;
    const int width = image.width();
    const int height = image.height();
    const std::size_t count = static_cast<std::size_t>(width) * height;

    // The search compares patches of a picture whose hole holds the fill so far; the sources
    // are the known pixels of `full`, whose hole stays MASKED.
    const MaskedImageExtPtr target = full->copy();
    std::vector<uint8_t> unreached;
    if (!takeHoleFromLevel(*target, *field_->target(), unreached))
        fillUnreached(*target, unreached);
    MaskedImage::pixel_t* records = target->data();
    for (std::size_t i = 0; i < count; ++i)
        records[i].mask = MaskedImage::CLEAR;
    target->setGradients();

    // The hole and the known pixels whose patches reach into it: matches of the working size
    // enlarged, then searched again with whole patches at full size.
    const std::vector<uint8_t> region = nearMasked(image, radius_);
    NNFPtr field(new NNF(target, full, radius_));
    field->initializeUpscaled(field_);
    field_ = NNFPtr();
    std::vector<NNF::position_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (region[static_cast<std::size_t>(y) * width + x])
                pixels.push_back({x, y});
        }
    }
    NNF& f = *field;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels.size(), 256),
                      [&f, &pixels](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              NNF::entry_t& e = f.at(pixels[k].x, pixels[k].y);
                              e.distance = f.distance(pixels[k].x, pixels[k].y, e.x, e.y);
                          }
                      });

    // The pixels to fill, and the box around them with the known pixels near them.
    const std::vector<uint8_t> band = nearMasked(image, kToneBand);
    std::vector<NNF::position_t> voted;
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!band[static_cast<std::size_t>(y) * width + x])
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            if (image.at(x, y).mask == MaskedImage::MASKED)
                voted.push_back({x, y});
        }
    }
    field->searchAgain(pixels, kHoleSearchIterations);
    std::vector<Colour> votes(voted.size());
    const MaskedImageExt& source = image;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, voted.size(), 256),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k)
                              votes[k] = voteAt(f, source, region, voted[k].x, voted[k].y, radius_);
                      });
    for (std::size_t k = 0; k < voted.size(); ++k) {
        MaskedImage::pixel_t& p = target->at(voted[k].x, voted[k].y);
        if (votes[k].weight > 0.0f) {
            p.red = votes[k].red;
            p.green = votes[k].green;
            p.blue = votes[k].blue;
        }
    }
    if (voted.empty())
        return;

    // The fill's tone follows the photo's at the rim: the known colours near the hole and the
    // fill's colours near its edge, each spread smoothly over the hole; their difference, at the
    // edge the step between the two, goes to every pixel filled.
    const int boxWidth = right + 1 - left;
    const int boxHeight = bottom + 1 - top;
    const std::size_t boxCount = static_cast<std::size_t>(boxWidth) * boxHeight;
    std::vector<Colour> known(boxCount);
    std::vector<Colour> filled(boxCount);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const MaskedImage::pixel_t& p = image.at(x, y);
            if (p.mask == MaskedImage::CLEAR && band[static_cast<std::size_t>(y) * width + x])
                known[static_cast<std::size_t>(y - top) * boxWidth + (x - left)] = {p.red, p.green, p.blue, 1.0f};
        }
    }
    for (const NNF::position_t& h : voted) {
        bool edge = false;
        for (int dy = -kToneBand; dy <= kToneBand && !edge; ++dy) {
            for (int dx = -kToneBand; dx <= kToneBand; ++dx) {
                if (image.contains(h.x + dx, h.y + dy) && image.at(h.x + dx, h.y + dy).mask == MaskedImage::CLEAR) {
                    edge = true;
                    break;
                }
            }
        }
        if (edge) {
            const MaskedImage::pixel_t& p = target->at(h.x, h.y);
            filled[static_cast<std::size_t>(h.y - top) * boxWidth + (h.x - left)] = {p.red, p.green, p.blue, 1.0f};
        }
    }
    known = spreadColours(boxWidth, boxHeight, std::move(known));
    filled = spreadColours(boxWidth, boxHeight, std::move(filled));
    for (const NNF::position_t& h : voted) {
        const std::size_t i = static_cast<std::size_t>(h.y - top) * boxWidth + (h.x - left);
        const MaskedImage::pixel_t& fill = target->at(h.x, h.y);
        MaskedImage::pixel_t& p = image.at(h.x, h.y);
        const auto toned = [](float value, float knownTone, float fillTone) {
            const float offset = std::clamp(knownTone - fillTone, -kMaxToneOffset, kMaxToneOffset);
            return std::clamp(std::trunc(value + offset), 0.0f, 255.0f);
        };
        p.red = toned(fill.red, known[i].red, filled[i].red);
        p.green = toned(fill.green, known[i].green, filled[i].green);
        p.blue = toned(fill.blue, known[i].blue, filled[i].blue);
    }
}

MaskedImageExtPtr Inpaint::OptimizeLevel(int level, int radius)
{
    const int em = emIterations(level);
    const int nnf = nnfIterations(level);
    engine_log("EM loop (em = %d, nnf = %d) : ", em, nnf);
    for (int remaining = em; remaining >= 1; --remaining) {
        engine_log("%d ", remaining);
        field_->minimize(nnf);
        VoteForPixels(field_, field_->target(), field_->source(), false, radius);
    }
    engine_log("\n");
    if (level == 0)
        return field_->target();
    const MaskedImageExtPtr finer = pyramid_[level - 1];
    MaskedImageExtPtr up = field_->target()->upscale<MaskedImageExt>(finer->width(), finer->height());
    VoteForPixels(field_, up, finer, true, radius);
    return up;
}

void Inpaint::VoteForPixels(const NNFPtr& field, const MaskedImageExtPtr& target, const MaskedImageExtPtr& source,
                            bool upscale, int radius)
{
    const tbb_vote_for_pixels_t body{this, &*field, &*target, &*source, upscale, radius};
    tbb::parallel_for(tbb::blocked_range<int>(0, field->height(), 1), body, tbb::auto_partitioner());
}

namespace {

// The sums of one vote slot, held in registers while a pixel collects its votes:
// red, green and blue in `colour` (lane 3 unused), the two gradients in lanes 0
// and 1 of `gradients`. Each lane adds weight x value in the same order as a
// plain float accumulation would, so results do not depend on this layout.
struct SlotSums
{
    __m128 colour = _mm_setzero_ps();
    __m128 gradients = _mm_setzero_ps();
    float weight = 0.0f;

    void add(const MaskedImage::pixel_t& p, float w)
    {
        // Lane 3 of the record is the byte fields; keep it out of the arithmetic.
        const __m128 keepColour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 rgb = _mm_and_ps(_mm_loadu_ps(&p.red), keepColour);
        int bytes;
        std::memcpy(&bytes, &p.grad_x, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        const __m128i widened = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        const __m128 grads = _mm_cvtepi32_ps(widened);
        const __m128 wv = _mm_set1_ps(w);
        colour = _mm_add_ps(colour, _mm_mul_ps(wv, rgb));
        gradients = _mm_add_ps(gradients, _mm_mul_ps(wv, grads));
        weight += w;
    }

    void load(const float* slot)
    {
        colour = _mm_setr_ps(slot[Inpaint::vote_t::RED], slot[Inpaint::vote_t::GREEN], slot[Inpaint::vote_t::BLUE],
                             0.0f);
        gradients = _mm_setr_ps(slot[Inpaint::vote_t::GRAD_X], slot[Inpaint::vote_t::GRAD_Y], 0.0f, 0.0f);
        weight = slot[Inpaint::vote_t::WEIGHT];
    }

    void store(float* slot) const
    {
        alignas(16) float c[4];
        alignas(16) float g[4];
        _mm_store_ps(c, colour);
        _mm_store_ps(g, gradients);
        slot[Inpaint::vote_t::RED] = c[0];
        slot[Inpaint::vote_t::GREEN] = c[1];
        slot[Inpaint::vote_t::BLUE] = c[2];
        slot[Inpaint::vote_t::GRAD_X] = g[0];
        slot[Inpaint::vote_t::GRAD_Y] = g[1];
        slot[Inpaint::vote_t::WEIGHT] = weight;
    }

    // The weighted mean, when the slot received any weight.
    void write(MaskedImage::pixel_t& p) const
    {
        if (!(weight > 0.0f))
            return;
        float slot[6];
        store(slot);
        p.red = std::trunc(slot[Inpaint::vote_t::RED] / weight);
        p.green = std::trunc(slot[Inpaint::vote_t::GREEN] / weight);
        p.blue = std::trunc(slot[Inpaint::vote_t::BLUE] / weight);
        p.grad_x = static_cast<uint8_t>(static_cast<int>(slot[Inpaint::vote_t::GRAD_X] / weight));
        p.grad_y = static_cast<uint8_t>(static_cast<int>(slot[Inpaint::vote_t::GRAD_Y] / weight));
        p.mask = MaskedImage::CLEAR;
    }
};

// Adds a source pixel to a slot when it lies inside the source and is CLEAR.
inline void voteInto(SlotSums& sums, const MaskedImageExt& source, int x, int y, float w)
{
    if (!source.contains(x, y))
        return;
    const MaskedImage::pixel_t& p = source.at(x, y);
    if (p.mask == MaskedImage::CLEAR)
        sums.add(p, w);
}

// One band of votes. Neighbour loops are limited to the field up front; the
// order of neighbours (rows outer) is that of the plain definition.
template <bool kUpscale>
void voteBand(int firstRow, int endRow, const NNF& field, MaskedImageExt& target, const MaskedImageExt& source,
              int radius)
{
    const int fieldWidth = field.width();
    const int fieldHeight = field.height();
    const unsigned sourceWidth = static_cast<unsigned>(source.width());
    const unsigned sourceHeight = static_cast<unsigned>(source.height());
    const float* similarity = MaskedImageExt::similarity;
    for (int y = firstRow; y < endRow; ++y) {
        const int firstJ = std::max(-radius, -y);
        const int endJ = std::min(radius, fieldHeight - 1 - y);
        for (int x = 0; x < fieldWidth; ++x) {
            const int firstI = std::max(-radius, -x);
            const int endI = std::min(radius, fieldWidth - 1 - x);
            SlotSums sums[kUpscale ? 4 : 1];
            for (int j = firstJ; j <= endJ; ++j) {
                const NNF::entry_t* line = field.row(y + j) + x;
                for (int i = firstI; i <= endI; ++i) {
                    const NNF::entry_t e = line[i];
                    // The match that the neighbour's patch implies for (x, y).
                    const int sx = e.x - i;
                    const int sy = e.y - j;
                    if (static_cast<unsigned>(sx) >= sourceWidth || static_cast<unsigned>(sy) >= sourceHeight)
                        continue;
                    const float w = similarity[e.distance];
                    if constexpr (!kUpscale) {
                        const MaskedImage::pixel_t& p = source.at(sx, sy);
                        if (p.mask == MaskedImage::CLEAR)
                            sums[0].add(p, w);
                    } else {
                        voteInto(sums[0], source, 2 * sx, 2 * sy, w);
                        voteInto(sums[1], source, 2 * sx + 1, 2 * sy, w);
                        voteInto(sums[2], source, 2 * sx, 2 * sy + 1, w);
                        voteInto(sums[3], source, 2 * sx + 1, 2 * sy + 1, w);
                    }
                }
            }
            if constexpr (!kUpscale) {
                sums[0].write(target.at(x, y));
            } else {
                for (int slot = 0; slot < 4; ++slot) {
                    const int tx = 2 * x + (slot & 1);
                    const int ty = 2 * y + (slot >> 1);
                    if (target.contains(tx, ty))
                        sums[slot].write(target.at(tx, ty));
                }
            }
        }
    }
}

} // namespace

void Inpaint::vote(const MaskedImageExt& source, int x, int y, vote_t& votes, int dx, int dy, float weight)
{
    SlotSums sums;
    float* slot = votes.slots[dx + 2 * dy];
    sums.load(slot);
    voteInto(sums, source, x, y, weight);
    sums.store(slot);
}

void Inpaint::VoteForPixelsBand(int firstRow, int endRow, const NNF& field, MaskedImageExt& target,
                                const MaskedImageExt& source, bool upscale, int radius) const
{
    if (upscale)
        voteBand<true>(firstRow, endRow, field, target, source, radius);
    else
        voteBand<false>(firstRow, endRow, field, target, source, radius);
}

void Inpaint::markMaskedNeighbourhoods(MaskedImage& image, int radius)
{
    const std::vector<uint8_t> near = nearMasked(image, radius);
    MaskedImage::pixel_t* pixels = image.data();
    for (std::size_t i = 0; i < near.size(); ++i)
        pixels[i].holds_masked = near[i];
}

void Inpaint::inpaint_ProgressCalc(unsigned long long& total, int, int)
{
    engine_log("PROGRESS CALC BEGIN\n");
    for (int level = static_cast<int>(pyramid_.size()) - 1; level >= 0; --level) {
        const int width = pyramid_[level]->width();
        const int height = pyramid_[level]->height();
        NNF::initialize_ProgressCalc(total, width, height);
        OptimizeLevel_ProgressCalc(total, width, height, level);
    }
    engine_log("PROGRESS CALC END\n");
}

void Inpaint::OptimizeLevel_ProgressCalc(unsigned long long& total, int width, int height, int level)
{
    const int em = emIterations(level);
    for (int i = 0; i < em; ++i) {
        NNF::minimize_ProgressCalc(total, width, height, nnfIterations(level));
        VoteForPixels_ProgressCalc();
    }
}

void Inpaint::VoteForPixels_ProgressCalc()
{
    // Votes report no work units.
}
