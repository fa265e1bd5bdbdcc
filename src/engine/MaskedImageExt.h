#pragma once

#include "engine/MaskedImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MaskedImageExt;

// Same threading rule as MaskedImagePtr.
using MaskedImageExtPtr = Loki::SmartPtr<MaskedImageExt>;

// The patch-match filler's image: adds the run list of CLEAR pixels from which
// random sources are drawn, and the process-wide distance-to-weight table.
// Coordinates are 16-bit: the image must be narrower and lower than 32768 pixels.
class MaskedImageExt : public MaskedImage
{
public:
    struct point_t
    {
        short x;
        short y;
    };

    // A horizontal stretch of CLEAR pixels, at most 100 long.
    struct rle_t
    {
        int16_t x;
        int16_t y;
        int16_t length;
    };

    // Vote weight for each patch distance 0 to 65535. Built by the first
    // constructor of the process, before any parallel pass, and never freed.
    static float* similarity;
    // Whether the patch distance also compares the gradient bytes.
    static bool use_gradients;

    // Each constructor leaves both lists empty and makes sure the table exists.
    MaskedImageExt(int width, int height);
    explicit MaskedImageExt(const MaskedImage& other);
    // Takes over the other's pixels (see MaskedImage's move constructor).
    explicit MaskedImageExt(MaskedImage&& other);
    MaskedImageExt(const MaskedImageExt& other);
    ~MaskedImageExt() override;

    // Rebuilds the run list; call it whenever the mask codes have changed.
    void commit_changes() override;

    // A heap copy of the pixels (not of the run list).
    MaskedImageExtPtr copy() const;

    void init_points();
    const std::vector<rle_t>& runs() const { return runs_; }

    // A random CLEAR pixel: a run first, then a pixel of it, so pixels of short
    // runs are drawn more often. Uses rand(). Returns (-1, -1) when the run list
    // is empty (no CLEAR pixel, or commit_changes() not called).
    point_t getRandomPoint() const;

    static void init_similarity();

    // Patch distance, 0 (identical) to 65535 (unusable or maximally different),
    // between the square of half-size radius around (x, y) in target and the one
    // around (sourceX, sourceY) in source. Positions outside either image count
    // as maximally different; a pixel that is not CLEAR in either patch makes it
    // 65535. Once the distance is sure to be at least `bound` the computation may
    // stop and return 65535 instead, which callers looking for a strictly smaller
    // distance cannot tell apart.
    static int _distance(const MaskedImage& target, int x, int y, const MaskedImage& source, int sourceX,
                         int sourceY, int radius, int bound = 65536);
    // The same for a target whose pixels to fill already hold a fill: only the source's mask
    // codes are read, and gradients are compared when asked rather than by use_gradients.
    static int _distanceToFilled(const MaskedImage& target, int x, int y, const MaskedImage& source, int sourceX,
                                 int sourceY, int radius, bool gradients, int bound = 65536);

    // Per-pixel 8x8 Walsh-Hadamard transform of the neighbourhood (192 bytes a
    // pixel are reserved for it; the coefficients are not kept).
    void init_walsh();

private:
    std::unique_ptr<unsigned char[]> walsh_;
    std::vector<point_t> points_;
    std::vector<rle_t> runs_;
};

// Permutes the characters of text into bit-reversed index order.
void bitrv(std::string& text);
