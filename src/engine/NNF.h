#pragma once

#include "engine/MaskedImageExt.h"

#include <cstdint>
#include <memory>
#include <vector>

class NNF;

// Same threading rule as MaskedImagePtr.
using NNFPtr = Loki::SmartPtr<NNF>;

// Nearest-neighbour field: for every pixel of the target image, the centre of the
// most similar patch found so far in the source image and the patch distance
// (0 to 65535, MaskedImageExt::_distance).
//
// Everything here runs on the engine's calling thread in a fixed order (the
// propagation order is part of the result); seeding and minimize() report work
// units per row and so check for cancellation. Parallel vote bodies may read the
// entries through a raw pointer while nothing changes them.
class NNF
{
public:
    struct entry_t
    {
        int16_t x;
        int16_t y;
        int32_t distance;
    };

    // Live fields; a run ends with 0.
    static int instances;

    // Every entry starts as (-1, -1, -1).
    NNF(const MaskedImageExtPtr& target, const MaskedImageExtPtr& source, int radius);
    // A field over the width x height rectangle of the target whose top-left corner is (x0, y0):
    // entries are indexed from that corner, their source positions are the source's own. The
    // entries are left for the caller to set, every one of them.
    NNF(const MaskedImageExtPtr& target, const MaskedImageExtPtr& source, int radius, int x0, int y0, int width,
        int height);
    NNF(const NNF&) = delete;
    NNF& operator=(const NNF&) = delete;
    ~NNF();

    // A random CLEAR source pixel for every target pixel (rebuilds the source's
    // run list first). Throws ExceptionCannotInpaint when the source has none.
    void randomize();
    // Which entries initialize() computes a distance for.
    enum class Seeding
    {
        AllDistances,
        // Only where the source's holds-masked flag is set; the others get 65535.
        // minimize() maps those onto themselves before reading any distance, so a
        // field that is minimized next ends the same, without the cost.
        NearHolesOnly,
    };

    // Every entry from the next coarser field, scaled, with its distance computed afresh.
    void initialize(const NNFPtr& coarser, Seeding seeding = Seeding::AllDistances);
    // Every entry from a coarser field by blocks, distances copied; reports no work.
    void initializeUpscaled(const NNFPtr& coarser);
    // Recomputes every entry's distance.
    void initialize();

    // Propagation and random search; true when an iteration without any
    // random-search improvement ended it early (the skipped work is reported).
    // The source's holds-masked flags must be set.
    bool minimize(int iterations);
    // One propagation and random-search step for (x, y); direction +1 or -1.
    void minimizeLink(int x, int y, int direction);

    struct position_t
    {
        int x;
        int y;
    };
    // Propagation again for the given target pixels only (row-major order), `iterations` forward
    // and backward passes: a pixel takes its neighbour's match shifted by one when that is
    // closer, so that matches spread as whole coherent pieces; no random search. The other
    // entries stay and are read. Tiles of pixels run on worker threads in an order that does not
    // depend on their number; cancellation is checked between rounds on the calling thread.
    void propagateAgain(const std::vector<position_t>& pixels, int iterations);
    int distance(int x, int y, int sourceX, int sourceY) const;

    // Work units that seeding and minimize() report.
    static void initialize_ProgressCalc(unsigned long long& total, int width, int height);
    static void minimize_ProgressCalc(unsigned long long& total, int width, int height, int iterations);

    // From now on the target's pixels to fill hold a fill and are compared like known ones (only
    // the source's mask codes count), with or without gradients.
    void compareFilledTarget(bool gradients);

    const MaskedImageExtPtr& target() const { return target_; }
    const MaskedImageExtPtr& source() const { return source_; }
    int radius() const { return radius_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const entry_t* row(int y) const { return field_.get() + static_cast<std::size_t>(y) * width_; }
    entry_t* row(int y) { return field_.get() + static_cast<std::size_t>(y) * width_; }
    const entry_t& at(int x, int y) const { return row(y)[x]; }
    entry_t& at(int x, int y) { return row(y)[x]; }

private:
    int distanceBelow(int x, int y, int sourceX, int sourceY, int bound) const;
    // minimizeLink's step with random numbers from `draw`; answers the number of
    // random-search improvements.
    template <class Draw>
    int link(int x, int y, int direction, Draw& draw);
    // The propagation part of a step: the neighbours' shifted matches, tried against the
    // best so far.
    void propagate(int x, int y, int direction, int& bestX, int& bestY, int& best) const;
    void minimizeRow(int y, int direction);
    void prefetchPatch(int sourceX, int sourceY) const;

    MaskedImageExtPtr target_;
    MaskedImageExtPtr source_;
    int radius_;
    int x0_ = 0;
    int y0_ = 0;
    int width_;
    int height_;
    bool filledTarget_ = false;
    bool filledGradients_ = true;
    std::unique_ptr<entry_t[]> field_;
    int improvements_ = 0;
    // Raw views of the two images for the inner loops; the shared pointers above keep them alive.
    const MaskedImageExt* targetImage_;
    const MaskedImageExt* sourceImage_;
};

// xorshift96 generator of the random search. Its state is process-wide and never
// reset by a run, so successive erases continue the sequence.
unsigned long long xorshf96();
// Restores the initial state; for reproducible measurements and tests only.
void xorshf96_reset();
