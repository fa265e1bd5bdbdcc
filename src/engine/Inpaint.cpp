/*
 * Fills the masked part of an image from coarse to fine. inpaint() takes over the work image,
 * builds a pyramid of halved copies and walks it from the smallest level up, carrying one match
 * field from level to level. On a level, OptimizeLevel() alternates between improving the matches
 * and voting, where overlapping patches average source colours into the target. The voted result
 * becomes the next level's target, and the old field seeds the new one. The progress total uses
 * the same iteration formulas as the run, so it is computed once the pyramid exists and before the
 * first level starts.
 */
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
#include <utility>
#include <vector>

namespace {

// Working width for qualities up to 0.5; above that, workingWidth() blends towards the full width.
constexpr int kBaseWorkingWidth = 1024;
constexpr int kMaxEmIterations = 10;
constexpr int kMaxNnfIterations = 7;
// A level's patch is at most this share of its shorter side.
constexpr int kLevelSidesPerPatch = 10;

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
        // prefix[x] counts the MASKED pixels left of x, so the difference of two entries counts
        // those in a stretch at constant cost, whatever the radius. With radius 1 and width 5, x =
        // 0 uses prefix[2] - prefix[0], which covers pixels 0 and 1.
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
    // Loads rows 0 to radius - 1, one short of the window of row 0; the loop below adds row y +
    // radius before it writes row y. With a radius of at least the image height, all rows enter
    // here and none is added or removed later.
    for (int y = 0; y < std::min(radius, height); ++y)
        addRow(y, +1);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            addRow(y + radius, +1);
        // This row was the top of the previous window. Without the subtraction, a MASKED pixel
        // would mark everything below it.
        if (y - radius - 1 >= 0)
            addRow(y - radius - 1, -1);
        uint8_t* out = near.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = column[x] > 0 ? 1 : 0;
    }
    return near;
}

} // namespace

// parallel_for body: one band of field rows per call, through raw pointers.
struct Inpaint::tbb_vote_for_pixels_t
{
    // Borrowed pointers: the objects must outlive the parallel_for that copies this body, which
    // VoteForPixels() ensures by waiting for it to finish.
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
    // This setting is static, so it applies to all MaskedImageExt objects in the process and not
    // just to this engine's images.
    MaskedImageExt::use_gradients = gradients;
}

MaskedImagePtr Inpaint::createImage(int width, int height)
{
    // Frames are stacked vertically in one image: a 640x480 window with 3 frames gives 640x1440.
    return MaskedImagePtr(new MaskedImageExt(width, height * frames_));
}

int Inpaint::workingWidth(int fullWidth, float quality)
{
    // Up to quality 0.5 the clamp keeps q at 0 and the width at 1024. At quality 0.75 q is 0.5, so
    // a 4096 wide image is worked on at 512 + 2048 = 2560; at quality 1 the full width is used.
    const float q = std::max(0.0f, (quality - QUALITY_MEDIUM) / (QUALITY_HIGH - QUALITY_MEDIUM));
    return static_cast<int>((1.0f - q) * static_cast<float>(kBaseWorkingWidth) + static_cast<float>(fullWidth) * q);
}

int Inpaint::levelRadius(int radius, float quality, int level, int levels)
{
    // A single level is the finest one; there is nothing to spread over.
    const int spread = levels > 1 ? (radius * level) / (levels - 1) : 0;
    // At quality 0 the radius is spread + 1, so in the example it grows from 1 at the finest level
    // to 8 at the coarsest. Towards 0.5 it blends into the plain radius on all levels.
    if (quality <= 0.5f) {
        const float t = quality / 0.5f;
        return static_cast<int>(static_cast<float>(spread + 1) * (1.0f - t) + static_cast<float>(radius) * t);
    }
    const float u = (quality - 0.5f) / 0.5f;
    // Above 0.5 the order turns round: at quality 1 the example gives 8 at level 0 and falls with
    // coarser levels, but not below radius / 2, so level 4 gets max(1, 3) = 3.
    const int a = radius - spread + 1;
    const int b = std::max(a, radius / 2);
    return static_cast<int>(static_cast<float>(radius) * (1.0f - u) + static_cast<float>(b) * u);
}

int Inpaint::emIterations(int level)
{
    // Coarse levels have few pixels and can afford more rounds: 1, 4, 7 and 10 for levels 0 to 3,
    // then 10. The progress total calls this function too, so both follow a change here.
    return std::min(3 * level + 1, kMaxEmIterations);
}

int Inpaint::nnfIterations(int level)
{
    return std::min(2 * level + 1, kMaxNnfIterations);
}

MaskedImagePtr Inpaint::inpaint()
{
    engine_log("inpaint started\n");
    // Restarts the std::rand sequence at the same point for each run.
    std::srand(0);

    // The work image itself becomes the full-size image: no copy of the window is made.
    MaskedImageExtPtr full(new MaskedImageExt(std::move(*getImage())));
    // The base's image has been moved from; dropping it keeps getImage() from handing out the
    // emptied object.
    dropImage();

    const int fullWidth = full->width();
    const int fullHeight = full->height();
    const int working = workingWidth(fullWidth, quality_);
    MaskedImageExtPtr finest = full;
    if (fullWidth > working) {
        // The product is taken in 64 bits because width times height of a large image can exceed
        // an int. 4000x3000 at working width 1024 gives a height of 768.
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
        // Halving stops once a side is no larger than the radius. With radius 7, 1024x768 can
        // shrink through 16x12 to 8x6, where the height of 6 ends the loop after 8 levels.
        if (last.width() <= radius_ || last.height() <= radius_)
            break;
        // An empty result ends the pyramid at the level before it. Unlike the first reduction,
        // this is no error, since the levels built so far can still be filled.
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
    // Needs the complete pyramid, because it adds up the work of its levels.
    inpaint_ProgressCalc(progress_max, fullWidth, fullHeight);
    // Aims at about a thousand reports per run. A total below 1000 makes the step 0, and then
    // every progress call reports.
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
            // Voting marks target pixels CLEAR, while the source's MASKED pixels must stay
            // excluded from votes, so the target starts as a copy here.
            MaskedImageExtPtr target = image->copy();
            field_ = NNFPtr(new NNF(target, image, radius));
            field_->randomize();
        } else {
            NNFPtr field(new NNF(result, image, radius));
            // Here result is the target that the coarser level has already upscaled to this size.
            // The new field reads the coarser one for its seeds, so field_ may be replaced only
            // after this call.
            field->initialize(field_, NNF::Seeding::NearHolesOnly);
            field_ = field;
        }
        result = OptimizeLevel(level, radius);
        // The level can go now: OptimizeLevel() looks only at the next finer entry, and the
        // progress total has already been computed.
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

// Runs the rounds of one level and returns the target for the next. Each round improves the
// matches against the current target, then rewrites that target from them, so the next round
// compares with better colours. Above level 0 a last vote uses the coarse matches with the finer
// level's source pixels, which brings in detail that upscaling alone can't give.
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
    // Upscaling first gives every pixel a value, since the vote leaves pixels without weight
    // alone. A finer width of 5 over a coarse width of 2 is voted on in columns 0 to 3, so column
    // 4 keeps its upscaled colour.
    MaskedImageExtPtr up = field_->target()->upscale<MaskedImageExt>(finer->width(), finer->height());
    VoteForPixels(field_, up, finer, true, radius);
    return up;
}

void Inpaint::VoteForPixels(const NNFPtr& field, const MaskedImageExtPtr& target, const MaskedImageExtPtr& source,
                            bool upscale, int radius)
{
    const tbb_vote_for_pixels_t body{this, &*field, &*target, &*source, upscale, radius};
    // Field row y writes target row y, or rows 2y and 2y + 1 when upscaling, so parallel bands
    // don't write to the same pixel and need no locks.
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
        // Takes the four bytes from grad_x on in one read and widens them to floats. This relies
        // on grad_y directly following grad_x in the record; lanes 2 and 3 pick up the other
        // bytes, which store() leaves out.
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
        // Without weight the pixel keeps its old colour and mask, and a division by zero is
        // avoided.
        if (!(weight > 0.0f))
            return;
        float slot[6];
        store(slot);
        // Fractions are cut off, not rounded: votes of 10 with weight 1 and 13 with weight 3 give
        // 49 / 4 = 12.25, stored as 12.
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
        // Clips the window to the field, so the inner loops need no bounds test on neighbours.
        // With radius 3, row 1 starts at j = -1.
        const int firstJ = std::max(-radius, -y);
        const int endJ = std::min(radius, fieldHeight - 1 - y);
        for (int x = 0; x < fieldWidth; ++x) {
            const int firstI = std::max(-radius, -x);
            const int endI = std::min(radius, fieldWidth - 1 - x);
            SlotSums sums[kUpscale ? 4 : 1];
            for (int j = firstJ; j <= endJ; ++j) {
                // Shifted by x so that line[i] is the entry of pixel (x + i, y + j); i may be
                // negative.
                const NNF::entry_t* line = field.row(y + j) + x;
                for (int i = firstI; i <= endI; ++i) {
                    // If pixel (12, 10) matches (50, 30), then for pixel (10, 10) it is the
                    // neighbour with i = 2, j = 0 and votes for source pixel (48, 30).
                    const NNF::entry_t e = line[i];
                    // The match that the neighbour's patch implies for (x, y).
                    const int sx = e.x - i;
                    const int sy = e.y - j;
                    // A negative coordinate turns into a huge unsigned value, so one comparison
                    // rejects both ends of the range.
                    if (static_cast<unsigned>(sx) >= sourceWidth || static_cast<unsigned>(sy) >= sourceHeight)
                        continue;
                    // The stored distance is a direct index into the similarity table, so it must
                    // stay within that table.
                    const float w = similarity[e.distance];
                    if constexpr (!kUpscale) {
                        const MaskedImage::pixel_t& p = source.at(sx, sy);
                        if (p.mask == MaskedImage::CLEAR)
                            sums[0].add(p, w);
                    } else {
                        // One coarse match stands for a 2x2 block of the finer source: (48, 30)
                        // votes with (96, 60) to (97, 61). The source is the finer image here, so
                        // the test above doesn't bound the doubled coordinates; voteInto() does.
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
                    // Bit 0 of the slot selects the right column and bit 1 the lower row, in the
                    // order of the four votes above.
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
    // dx and dy of 0 or 1 select slots 0 to 3, numbered as in voteBand(). The slot's sums are
    // loaded, extended by one vote and stored back, so repeated calls accumulate.
    float* slot = votes.slots[dx + 2 * dy];
    sums.load(slot);
    voteInto(sums, source, x, y, weight);
    sums.store(slot);
}

void Inpaint::VoteForPixelsBand(int firstRow, int endRow, const NNF& field, MaskedImageExt& target,
                                const MaskedImageExt& source, bool upscale, int radius) const
{
    // Turns the run-time flag into a template argument once per band, which keeps the test out of
    // the innermost loop.
    if (upscale)
        voteBand<true>(firstRow, endRow, field, target, source, radius);
    else
        voteBand<false>(firstRow, endRow, field, target, source, radius);
}

void Inpaint::markMaskedNeighbourhoods(MaskedImage& image, int radius)
{
    const std::vector<uint8_t> near = nearMasked(image, radius);
    MaskedImage::pixel_t* pixels = image.data();
    // Walks both arrays with one index, which requires the pixels to lie row by row without
    // padding.
    for (std::size_t i = 0; i < near.size(); ++i)
        pixels[i].holds_masked = near[i];
}

void Inpaint::inpaint_ProgressCalc(unsigned long long& total, int, int)
{
    engine_log("PROGRESS CALC BEGIN\n");
    // Mirrors the level loop of inpaint(): one field set-up per level plus its optimisation
    // rounds. Work added to a level has to be counted here as well, or the percentage reaches 100
    // too early.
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
        // Must use the same iteration count that OptimizeLevel() passes to minimize().
        NNF::minimize_ProgressCalc(total, width, height, nnfIterations(level));
        VoteForPixels_ProgressCalc();
    }
}

void Inpaint::VoteForPixels_ProgressCalc()
{
    // Votes report no work units.
}
