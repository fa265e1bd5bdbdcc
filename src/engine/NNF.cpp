/*
 * Finds, for each target pixel, a source position whose surrounding patch looks alike. A field is
 * seeded at random or from a coarser field; minimize() then sweeps its rows forward and backward,
 * offering each searched pixel its neighbours' matches and random positions, and a candidate wins
 * only when strictly closer. All comparisons go through distanceBelow(), which takes the best
 * distance so far as a bound. Random numbers come from one process-wide generator, so the order in
 * which pixels are visited is part of the result. propagateAgain() draws none, which lets it use
 * worker threads.
 */
#include "engine/NNF.h"

#include "engine/CImageInpainterBase.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <xmmintrin.h>

#include <algorithm>

int NNF::instances = 0;

namespace {

// The three starting words must not all be zero: shifts and xors would then yield zero forever.
constexpr unsigned long long kSeedX = 123456789ULL;
constexpr unsigned long long kSeedY = 362436069ULL;
constexpr unsigned long long kSeedZ = 521288629ULL;

struct XorShiftState
{
    unsigned long long x = kSeedX;
    unsigned long long y = kSeedY;
    unsigned long long z = kSeedZ;
};

// Shared by all fields without a lock, so only one thread at a time may draw from it.
XorShiftState xorShiftState;

// One above the largest patch distance, 65535, so no real distance reaches this bound.
constexpr int kNoBound = 65536;

} // namespace

// The words are 64 bits wide, so bits shifted left past bit 31 are kept and later return through
// the right shift. The sequence therefore differs from that of a generator with 32-bit words.
unsigned long long xorshf96()
{
    XorShiftState& s = xorShiftState;
    s.x ^= s.x << 16;
    s.x ^= s.x >> 5;
    s.x ^= s.x << 1;
    const unsigned long long t = s.x;
    // The words move down before the final xor, so s.x and s.y there already hold the old y and z.
    s.x = s.y;
    s.y = s.z;
    s.z = t ^ s.x ^ s.y;
    return s.z;
}

void xorshf96_reset()
{
    xorShiftState = XorShiftState();
}

// Members are initialised in declaration order, and the allocation reads width_ and height_, so
// both must stay declared ahead of field_.
NNF::NNF(const MaskedImageExtPtr& target, const MaskedImageExtPtr& source, int radius)
    : target_(target)
    , source_(source)
    , radius_(radius)
    , width_(target->width())
    , height_(target->height())
    , field_(new entry_t[static_cast<std::size_t>(width_) * height_])
    , targetImage_(&*target)
    , sourceImage_(&*source)
{
    // A distance of -1 is not above 0, so minimizeRow() would pass over such an entry where the
    // holds-masked flag is set: seeding has to come before minimize().
    std::fill_n(field_.get(), static_cast<std::size_t>(width_) * height_, entry_t{-1, -1, -1});
    ++instances;
}

// The corner (x0, y0) matters only in distanceBelow(), which adds it to the target coordinates.
NNF::NNF(const MaskedImageExtPtr& target, const MaskedImageExtPtr& source, int radius, int x0, int y0, int width,
         int height)
    : target_(target), source_(source), radius_(radius), x0_(x0), y0_(y0), width_(width), height_(height),
      field_(new entry_t[static_cast<std::size_t>(width_) * height_]), targetImage_(&*target), sourceImage_(&*source)
{
    ++instances;
}

NNF::~NNF()
{
    --instances;
}

// Distances already stored are not touched; initialize() without arguments brings them in line
// with the new comparison.
void NNF::compareFilledTarget(bool gradients)
{
    filledTarget_ = true;
    filledGradients_ = gradients;
}

// Callers that pass a real bound drop any answer at or above it, so only answers below the bound
// need to be exact.
int NNF::distanceBelow(int x, int y, int sourceX, int sourceY, int bound) const
{
    if (filledTarget_) {
        return MaskedImageExt::_distanceToFilled(*targetImage_, x + x0_, y + y0_, *sourceImage_, sourceX, sourceY,
                                                 radius_, filledGradients_, bound);
    }
    return MaskedImageExt::_distance(*targetImage_, x + x0_, y + y0_, *sourceImage_, sourceX, sourceY, radius_, bound);
}

int NNF::distance(int x, int y, int sourceX, int sourceY) const
{
    return distanceBelow(x, y, sourceX, sourceY, kNoBound);
}

void NNF::randomize()
{
    source_->commit_changes();
    // Nothing to draw from: there is no way to fill.
    if (source_->runs().empty())
        throw CImageInpainterBase::ExceptionCannotInpaint();
    for (int y = 0; y < height_; ++y) {
        entry_t* line = row(y);
        for (int x = 0; x < width_; ++x) {
            const MaskedImageExt::point_t p = sourceImage_->getRandomPoint();
            line[x] = {p.x, p.y, distance(x, y, p.x, p.y)};
        }
        // One unit per pixel, so the rows add up to the total that initialize_ProgressCalc()
        // announces.
        on_inpaint_progress_step(static_cast<unsigned long long>(width_));
    }
}

void NNF::initialize(const NNFPtr& coarser, Seeding seeding)
{
    const bool everywhere = seeding == Seeding::AllDistances;
    const NNF& coarse = *coarser;
    const int coarseWidth = coarse.width();
    const int coarseHeight = coarse.height();
    // The true ratio is used because sizes need not divide evenly. From 50 to 101 columns it is
    // 2.02: column 100 reads coarse column 49, and a match at coarse column 30 becomes column 60.
    const float kx = static_cast<float>(width_) / static_cast<float>(coarseWidth);
    const float ky = static_cast<float>(height_) / static_cast<float>(coarseHeight);
    for (int y = 0; y < height_; ++y) {
        // The cap at the last coarse row keeps float rounding from producing an index one past the
        // end.
        const int cy = static_cast<int>(std::min(static_cast<float>(y) / ky, static_cast<float>(coarseHeight - 1)));
        const entry_t* coarseLine = coarse.row(cy);
        const MaskedImage::pixel_t* flags = y < sourceImage_->height() ? sourceImage_->row(y) : nullptr;
        entry_t* line = row(y);
        for (int x = 0; x < width_; ++x) {
            const int cx = static_cast<int>(std::min(static_cast<float>(x) / kx, static_cast<float>(coarseWidth - 1)));
            const entry_t& e = coarseLine[cx];
            const int sx = static_cast<int>(e.x * kx);
            const int sy = static_cast<int>(e.y * ky);
            // A target pixel outside the source has no flag to consult, so its distance is
            // computed in either mode.
            const bool wanted = everywhere || !flags || x >= sourceImage_->width() || flags[x].holds_masked != 0;
            line[x] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy), wanted ? distance(x, y, sx, sy) : 65535};
        }
        on_inpaint_progress_step(static_cast<unsigned long long>(width_));
    }
}

void NNF::initializeUpscaled(const NNFPtr& coarser)
{
    const long long sourceWidth = sourceImage_->width();
    const long long sourceHeight = sourceImage_->height();
    const NNF& coarse = *coarser;
    const int coarseWidth = coarse.width();
    const int coarseHeight = coarse.height();
    for (int cy = 0; cy < coarseHeight; ++cy) {
        // The end of one block is the start of the next, so blocks leave no gap and never overlap:
        // 5 source rows over 2 coarse rows give rows 0 to 1 and 2 to 4.
        const int firstRow = static_cast<int>(sourceHeight * cy / coarseHeight);
        const int endRow = std::min(static_cast<int>(sourceHeight * (cy + 1) / coarseHeight), height_);
        for (int cx = 0; cx < coarseWidth; ++cx) {
            const entry_t& e = coarse.at(cx, cy);
            const int firstColumn = static_cast<int>(sourceWidth * cx / coarseWidth);
            const int endColumn = std::min(static_cast<int>(sourceWidth * (cx + 1) / coarseWidth), width_);
            const int baseX = static_cast<int>(sourceWidth * e.x / coarseWidth);
            const int baseY = static_cast<int>(sourceHeight * e.y / coarseHeight);
            for (int y = firstRow; y < endRow; ++y) {
                entry_t* line = row(y);
                const int sy = std::clamp(baseY + (y - firstRow), 0, height_ - 1);
                for (int x = firstColumn; x < endColumn; ++x) {
                    // Pixels keep their offset within the block, so the whole block maps onto one
                    // coherent piece. With 5 columns over 2, a match at coarse column 1 starts at
                    // 2, and the block's columns 0 and 1 get 2 and 3.
                    const int sx = std::clamp(baseX + (x - firstColumn), 0, width_ - 1);
                    // The copied distance was measured between coarse patches, so at this size it
                    // is only an estimate until it is recomputed.
                    line[x] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy), e.distance};
                }
            }
        }
    }
}

void NNF::initialize()
{
    for (int y = 0; y < height_; ++y) {
        entry_t* line = row(y);
        for (int x = 0; x < width_; ++x)
            line[x].distance = distance(x, y, line[x].x, line[x].y);
    }
}

// Only a hint to the processor: it affects speed, never the matches found.
void NNF::prefetchPatch(int sourceX, int sourceY) const
{
    // Most candidates are given up within the first rows of their patch.
    constexpr int kRows = 3;
    const int firstColumn = std::max(sourceX - radius_, 0);
    const int firstRow = std::max(sourceY - radius_, 0);
    const int endRow = std::min(firstRow + kRows, sourceImage_->height());
    const int lastColumn = std::min(sourceX + radius_, sourceImage_->width() - 1);
    for (int y = firstRow; y < endRow; ++y) {
        const char* first = reinterpret_cast<const char*>(sourceImage_->row(y) + firstColumn);
        const char* last = reinterpret_cast<const char*>(sourceImage_->row(y) + lastColumn);
        for (const char* p = first; p <= last; p += 64)
            _mm_prefetch(p, _MM_HINT_T0);
        // Steps of 64 bytes from an unaligned start can miss the last cache line. From byte 60 to
        // byte 130 the loop touches bytes 60 and 124, but not the line that begins at 128.
        _mm_prefetch(last, _MM_HINT_T0);
    }
}

// Entries already at distance 0 cannot improve and are skipped without drawing. Changing that test
// would shift the random sequence for the pixels that follow.
void NNF::minimizeRow(int y, int direction)
{
    const bool sourceRowInside = y < sourceImage_->height();
    const MaskedImage::pixel_t* flags = sourceRowInside ? sourceImage_->row(y) : nullptr;
    const int sourceWidth = sourceImage_->width();
    entry_t* line = row(y);
    const int first = direction > 0 ? 0 : width_ - 1;
    const int end = direction > 0 ? width_ : -1;
    for (int x = first; x != end; x += direction) {
        // Far from the hole a pixel maps onto itself at no cost.
        const bool holdsMasked = !sourceRowInside || x >= sourceWidth || flags[x].holds_masked != 0;
        // The flag is tested before the distance, so the 65535 left by Seeding::NearHolesOnly is
        // replaced here and never starts a search.
        if (!holdsMasked)
            line[x] = {static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
        else if (line[x].distance > 0)
            minimizeLink(x, y, direction);
    }
}

bool NNF::minimize(int iterations)
{
    const unsigned long long rowUnits = static_cast<unsigned long long>(width_);
    for (int i = 0; i < iterations; ++i) {
        improvements_ = 0;
        for (int y = 0; y < height_; ++y) {
            minimizeRow(y, +1);
            on_inpaint_progress_step(rowUnits);
        }
        // The backward sweep carries matches from the right and from below, which the forward one
        // cannot do.
        for (int y = height_ - 1; y >= 0; --y) {
            minimizeRow(y, -1);
            on_inpaint_progress_step(rowUnits);
        }
        // With 5 iterations and a stop in the second (i = 1), 2 * (5 - 1) - 2 = 6 sweeps are left,
        // two for each of the three iterations not run.
        if (improvements_ == 0) {
            // Account for the passes not run, so the progress still reaches its total.
            on_inpaint_progress_step(static_cast<unsigned long long>(width_) * height_ *
                                     static_cast<unsigned long long>(2 * (iterations - i) - 2));
            return true;
        }
    }
    return false;
}

void NNF::minimizeLink(int x, int y, int direction)
{
    improvements_ += link(x, y, direction, xorshf96);
}

void NNF::propagate(int x, int y, int direction, int& bestX, int& bestY, int& best) const
{
    const auto tryCandidate = [&](int candidateX, int candidateY) {
        // Inside a coherent piece the neighbours propose the match already held; it cannot be
        // strictly closer, so the comparison is saved.
        if (candidateX == bestX && candidateY == bestY)
            return;
        const int d = distanceBelow(x, y, candidateX, candidateY, best);
        if (d >= best)
            return;
        bestX = candidateX;
        bestY = candidateY;
        best = d;
    };
    // The neighbour's match shifted by one. Not clamped; one outside the source costs 65535
    // and never wins.
    const int nx = x - direction;
    // Going forward, pixel 10 reads pixel 9; if that one matches source column 40, column 41 is
    // tried. Going backward it reads pixel 11 and tries one column less than that match.
    if (nx >= 0 && nx < width_) {
        const entry_t& n = at(nx, y);
        tryCandidate(n.x + direction, n.y);
    }
    const int ny = y - direction;
    if (ny >= 0 && ny < height_) {
        const entry_t& n = at(x, ny);
        tryCandidate(n.x, n.y + direction);
    }
}

// The best match is kept in locals and written back once at the end. Only strictly closer
// candidates replace it, so a step never raises an entry's distance.
template <class Draw>
int NNF::link(int x, int y, int direction, Draw& draw)
{
    entry_t& e = at(x, y);
    int bestX = e.x;
    int bestY = e.y;
    int best = e.distance;
    propagate(x, y, direction, bestX, bestY, best);

    const auto tryCandidate = [&](int candidateX, int candidateY) {
        const int d = distanceBelow(x, y, candidateX, candidateY, best);
        if (d >= best)
            return false;
        bestX = candidateX;
        bestY = candidateY;
        best = d;
        return true;
    };

    // Random search around the propagated match with a halving radius. The
    // candidates depend only on the centre and the draws, so all are drawn first
    // and their patches fetched from memory while earlier ones are compared.
    int improvements = 0;
    const int sourceWidth = sourceImage_->width();
    const int sourceHeight = sourceImage_->height();
    if (sourceWidth + sourceHeight >= 2) {
        constexpr int kMaxCandidates = 32; // radii halve from at most 32767
        int candidateX[kMaxCandidates];
        int candidateY[kMaxCandidates];
        int count = 0;
        const int centreX = bestX;
        const int centreY = bestY;
        // For an 800 x 600 source the radii are 700, 350, 175, 87, 43, 21, 10, 5, 2 and 1: ten
        // candidates and twenty draws.
        for (int r = (sourceWidth + sourceHeight) / 2; r > 0; r >>= 1) {
            const unsigned long long span = 2ULL * static_cast<unsigned long long>(r);
            // Separate statements fix which number goes to x and which to y; as two arguments of
            // one call, their order would be left to the compiler.
            const unsigned long long drawX = draw();
            const unsigned long long drawY = draw();
            // The offset runs from -r to r - 1: with r = 1 it is -1 or 0. Positions past an edge
            // are moved onto the edge.
            const int cx = std::clamp(centreX - r + static_cast<int>(drawX % span), 0, sourceWidth - 1);
            const int cy = std::clamp(centreY - r + static_cast<int>(drawY % span), 0, sourceHeight - 1);
            prefetchPatch(cx, cy);
            candidateX[count] = cx;
            candidateY[count] = cy;
            ++count;
        }
        for (int k = 0; k < count; ++k) {
            // The best match changes as candidates win, so this also skips repeats, such as
            // several candidates clamped into the same corner.
            if (candidateX[k] == bestX && candidateY[k] == bestY)
                continue;
            if (tryCandidate(candidateX[k], candidateY[k]))
                ++improvements;
        }
    }

    // Positions are stored in 16 bits, so columns and rows must not exceed 32767.
    e = {static_cast<int16_t>(bestX), static_cast<int16_t>(bestY), best};
    return improvements;
}

namespace {

// The tile size sets the order in which pixels are visited, so changing it can change the matches.
constexpr int kSearchTile = 32;

} // namespace

void NNF::propagateAgain(const std::vector<position_t>& pixels, int iterations)
{
    // Tiles of one colour of a 2 x 2 pattern never touch each other, and a step reads the
    // entries of its left/right and upper/lower neighbours only: the tiles of one colour can
    // run at the same time, and the result does not depend on how they are shared out.
    const int tilesX = (width_ + kSearchTile - 1) / kSearchTile;
    // Rounded up so that a partial tile counts: 100 rows need 4 tiles, the last one 4 rows high.
    const int tilesY = (height_ + kSearchTile - 1) / kSearchTile;
    std::vector<std::vector<position_t>> tiles(static_cast<std::size_t>(tilesX) * tilesY);
    // Appending keeps the row-major order within each tile, which the forward and backward walks
    // below depend on.
    for (const position_t& p : pixels)
        tiles[static_cast<std::size_t>(p.y / kSearchTile) * tilesX + p.x / kSearchTile].push_back(p);
    std::vector<int> byColour[4];
    for (int t = 0; t < static_cast<int>(tiles.size()); ++t) {
        // With 4 tiles per row, tile 5 lies in tile row 1 and tile column 1 and so gets colour 1 *
        // 2 + 1 = 3.
        if (!tiles[t].empty())
            byColour[(t / tilesX % 2) * 2 + t % tilesX % 2].push_back(t);
    }

    const auto step = [this](const position_t& p, int direction) {
        entry_t& e = at(p.x, p.y);
        int bestX = e.x;
        int bestY = e.y;
        int best = e.distance;
        propagate(p.x, p.y, direction, bestX, bestY, best);
        e = {static_cast<int16_t>(bestX), static_cast<int16_t>(bestY), best};
    };
    for (int i = 0; i < iterations; ++i) {
        for (const int direction : {+1, -1}) {
            for (const std::vector<int>& colour : byColour) {
                const auto searchTiles = [&](const tbb::blocked_range<std::size_t>& range) {
                    for (std::size_t k = range.begin(); k != range.end(); ++k) {
                        const std::vector<position_t>& list = tiles[colour[k]];
                        if (direction > 0) {
                            for (const position_t& p : list)
                                step(p, direction);
                        } else {
                            // Walked in reverse, so that the right and lower neighbours listed in
                            // the same tile are updated before they are read.
                            for (auto p = list.rbegin(); p != list.rend(); ++p)
                                step(*p, direction);
                        }
                    }
                };
                // The call returns only when all tiles of this colour are done. Without that wait,
                // adjoining tiles of the next colour would read entries still being written.
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, colour.size(), 1), searchTiles,
                                  tbb::auto_partitioner());
                // No worker is running at this point, so an exception leaves none behind that
                // still uses the field.
                throw_if_inpaint_cancelled();
            }
        }
    }
}

void NNF::initialize_ProgressCalc(unsigned long long& total, int width, int height)
{
    total += static_cast<unsigned long long>(width) * height;
}

// Two sweeps per iteration; minimize() also reports the sweeps it skips, so the sum holds after an
// early stop.
void NNF::minimize_ProgressCalc(unsigned long long& total, int width, int height, int iterations)
{
    total += static_cast<unsigned long long>(width) * height * iterations * 2;
}
