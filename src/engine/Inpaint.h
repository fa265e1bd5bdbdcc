#pragma once

#include "engine/CImageInpainterBase.h"
#include "engine/MaskedImageExt.h"
#include "engine/NNF.h"

#include <vector>

// Multi-scale patch-match filler (erase methods 1 and 2): an image pyramid of the
// work window, a nearest-neighbour field seeded at random on the coarsest level,
// and per level an expectation-maximisation loop of field improvement and
// similarity-weighted voting. At full resolution the matches of the hole and of
// the known pixels whose patches reach it spread again as whole pieces, each pixel
// to fill takes what its best-matching patch holds there, and the fill's tone is
// matched to the rim; no other pixel is written. No pixel to fill is ever a
// source, on any level or at full size.
//
// inpaint() runs on the calling thread; only the votes, the downsampling and the
// full-size stage's passes run on TBB workers, through raw pointers, and end
// before the next step starts.
class Inpaint : public CImageInpainterBase
{
public:
    // Weighted sums for the 2 x 2 sub-pixels of an upscaling vote (slot
    // dx + 2 dy); a plain vote uses slot 0.
    struct vote_t
    {
        static constexpr int RED = 0;
        static constexpr int GREEN = 1;
        static constexpr int BLUE = 2;
        static constexpr int GRAD_X = 3;
        static constexpr int GRAD_Y = 4;
        static constexpr int WEIGHT = 5;
        float slots[4][6];
    };

    struct tbb_vote_for_pixels_t;

    Inpaint(int width, int height, int windowWidth, int windowHeight, int frames, unsigned char* cancel,
            progress_callback_t progress, void* user);
    ~Inpaint() override;

    // Patch radius for the finest level, whether patch distances compare
    // gradients, and how widely each pyramid level is smoothed.
    void set_params(int radius, bool gradients, float widening);

    // The filled window, window width x (window height x frames) pixels.
    // Throws ExceptionCancel, or ExceptionCannotInpaint when the window holds no
    // CLEAR pixel to copy from.
    MaskedImagePtr inpaint() override;
    MaskedImagePtr createImage(int width, int height) override;

    // The level's result, upscaled to the next finer level's size unless level is 0.
    // The field's source must have its holds-masked flags set for radius
    // (markMaskedNeighbourhoods); inpaint() sets them before seeding the field.
    MaskedImageExtPtr OptimizeLevel(int level, int radius);
    // Votes over all target rows of the field in parallel; upscale writes the
    // 2 x 2 block of target pixels for each field pixel.
    void VoteForPixels(const NNFPtr& field, const MaskedImageExtPtr& target, const MaskedImageExtPtr& source,
                       bool upscale, int radius);
    // The votes for the field's target rows firstRow to endRow - 1. Writes only
    // those rows (their 2 x 2 blocks when upscaling) of target.
    void VoteForPixelsBand(int firstRow, int endRow, const NNF& field, MaskedImageExt& target,
                           const MaskedImageExt& source, bool upscale, int radius) const;
    // Adds one source pixel to a slot; pixels outside or not CLEAR add nothing.
    static void vote(const MaskedImageExt& source, int x, int y, vote_t& votes, int dx, int dy, float weight);

    // Work-unit forecast: what seeding and minimize() will report over the pyramid.
    void inpaint_ProgressCalc(unsigned long long& total, int width, int height);
    static void OptimizeLevel_ProgressCalc(unsigned long long& total, int width, int height, int level);
    static void VoteForPixels_ProgressCalc();

    // Working width of the finest pyramid level for a window of fullWidth.
    static int workingWidth(int fullWidth, float quality);
    // Patch radius of a level (0 finest) of a pyramid with `levels` levels.
    static int levelRadius(int radius, float quality, int level, int levels);
    static int emIterations(int level);
    static int nnfIterations(int level);
    // Sets every pixel's holds-masked flag: whether the square of half-size
    // radius around it holds a MASKED pixel (what containsMasked answers).
    static void markMaskedNeighbourhoods(MaskedImage& image, int radius);

private:
    // The last stage: the hole of `full` (window size) filled from the level-0 fill, its
    // matches spread again at full size and each pixel taken from its best patch, its tone
    // matched to the rim. Works on the box around the hole only.
    void refineAtFullSize(const MaskedImageExtPtr& full);

    NNFPtr field_;
    bool gradients_ = true;
    int radius_ = -1;
    float widening_ = 1.0f;
    std::vector<MaskedImageExtPtr> pyramid_;
};
