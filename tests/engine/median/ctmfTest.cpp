/*
 * Checks a median filter for interleaved 8-bit planes against a brute-force median that sorts out
 * each window on its own. Random planes go through filtered(), which calls ctmf with separate
 * source and destination strides, and the results are compared sample by sample. The cases vary
 * radius, channel count, padding and memory budget; the budget changes how the work is cut into
 * stripes but must not change the output. Further tests cover simple pictures with known answers
 * and arguments that must be refused before anything is written.
 */
#include "engine/median/ctmf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Owns an interleaved picture whose rows may be longer than their pixels. at() steps by step, not
// by width * cn, and does no range check, so callers clamp coordinates first.
struct Plane
{
    int width;
    int height;
    int cn;
    int step; // bytes per row, at least width * cn
    std::vector<uint8_t> pixels;

    Plane(int w, int h, int channels, int padding = 0)
        : width(w), height(h), cn(channels), step(w * channels + padding),
          pixels(static_cast<std::size_t>(step) * h, 0)
    {
    }
    uint8_t& at(int x, int y, int c) { return pixels[static_cast<std::size_t>(step) * y + cn * x + c]; }
    uint8_t at(int x, int y, int c) const
    {
        return pixels[static_cast<std::size_t>(step) * y + cn * x + c];
    }
};

Plane randomPlane(int w, int h, int cn, int padding, unsigned seed)
{
    Plane p(w, h, cn, padding);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // The padding bytes get random values too, so a filter that read past the end of a row would
    // pick up noise and miss the expected median.
    for (auto& v : p.pixels)
        v = static_cast<uint8_t>(byte(rng));
    return p;
}

// Median of the clamped (2r + 1)^2 window around (x, y).
uint8_t bruteForceMedian(const Plane& src, int x, int y, int c, int r)
{
    std::vector<uint8_t> window;
    window.reserve(static_cast<std::size_t>(2 * r + 1) * (2 * r + 1));
    // Coordinates beyond an edge are clamped, which repeats the edge pixels and keeps the window
    // at its full size everywhere.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            window.push_back(src.at(std::clamp(x + dx, 0, src.width - 1),
                                    std::clamp(y + dy, 0, src.height - 1), c));
    // The window size is odd, so this index is the exact middle: with r = 1 there are 9 values and
    // the median has rank 4.
    const std::size_t rank = window.size() / 2;
    std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(rank), window.end());
    return window[rank];
}

// The destination starts at zero and may have another padding than the source. ctmf throws on
// arguments it rejects, so a returned plane means the call was accepted.
Plane filtered(const Plane& src, int r, std::size_t memsize, int dstPadding = 0)
{
    Plane dst(src.width, src.height, src.cn, dstPadding);
    ctmf(src.pixels.data(), dst.pixels.data(), src.width, src.height, src.step, dst.step, r, src.cn,
         memsize);
    return dst;
}

struct MedianCase
{
    int width;
    int height;
    int r;
    int cn;
    std::size_t memsize;
    int padding;
};

void PrintTo(const MedianCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " r=" << c.r << " cn=" << c.cn << " memsize=" << c.memsize
        << " padding=" << c.padding;
}

class CtmfMatchesBruteForce : public ::testing::TestWithParam<MedianCase>
{
};

TEST_P(CtmfMatchesBruteForce, EveryPixelIncludingBorders)
{
    const MedianCase& c = GetParam();
    // The seed depends only on radius and channel count, for example 1234 + 35 + 3 = 1272 for r =
    // 5 and cn = 3. The two 64 × 37 cases with those values therefore filter the same picture
    // under different memory budgets.
    const Plane src = randomPlane(c.width, c.height, c.cn, c.padding, 1234u + c.r * 7 + c.cn);
    // The three extra bytes make the two strides differ in each case, so using one in place of the
    // other shows up.
    const Plane dst = filtered(src, c.r, c.memsize, c.padding + 3);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int ch = 0; ch < c.cn; ++ch)
                ASSERT_EQ(dst.at(x, y, ch), bruteForceMedian(src, x, y, ch, c.r))
                    << "at (" << x << ", " << y << ") channel " << ch;
}

constexpr std::size_t kWhole = ctmfDefaultMemsize;
// Room for 2r + 7 columns: many narrow stripes overlapping by 2r.
constexpr std::size_t stripesOf(int r, int columns) { return ctmfHistogramBytes * (2 * r + columns); }

// Radius 0, windows exactly as large as the picture and very small budgets are the limits here. At
// r = 5, stripesOf(5, 1) pays for 11 histograms, as many as the window has columns.
INSTANTIATE_TEST_SUITE_P(
    RadiiChannelsAndStripes, CtmfMatchesBruteForce,
    ::testing::Values(MedianCase{17, 13, 0, 1, kWhole, 0},
                      MedianCase{31, 23, 1, 1, kWhole, 0},
                      MedianCase{31, 23, 1, 3, kWhole, 5},
                      MedianCase{40, 29, 2, 2, kWhole, 0},
                      MedianCase{40, 29, 2, 4, stripesOf(2, 7), 0},
                      MedianCase{64, 37, 5, 3, kWhole, 1},
                      MedianCase{64, 37, 5, 3, stripesOf(5, 7), 1},
                      MedianCase{64, 37, 5, 1, stripesOf(5, 1), 0},
                      MedianCase{11, 11, 5, 4, kWhole, 0},  // window as large as the image
                      MedianCase{12, 11, 5, 4, stripesOf(5, 1), 0},
                      MedianCase{90, 45, 16, 3, stripesOf(16, 20), 2},
                      MedianCase{33, 80, 16, 1, kWhole, 0},
                      MedianCase{1000, 11, 5, 3, stripesOf(5, 100), 0},
                      // One stripe wider than a 16-bit column index reaches.
                      MedianCase{70000, 3, 1, 1, stripesOf(1, 70000), 0}));

TEST(Ctmf, LargestRadiusMatchesBruteForceAtBordersAndInside)
{
    const int r = ctmfMaxRadius;
    // The height 2r + 1 equals the window height, the smallest one accepted for this radius.
    const Plane src = randomPlane(2 * r + 9, 2 * r + 1, 2, 0, 99u);
    const Plane dst = filtered(src, r, stripesOf(r, 3));
    // Only 40 samples are checked, since brute force gathers a whole window for each: 255 × 255 =
    // 65025 values at r = 127. The positions include the first and last row and column.
    for (int y : {0, 1, r, 2 * r - 1, 2 * r})
        for (int x : {0, 3, r + 4, 2 * r + 8})
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(dst.at(x, y, ch), bruteForceMedian(src, x, y, ch, r))
                    << "at (" << x << ", " << y << ") channel " << ch;
}

TEST(Ctmf, RadiusZeroCopiesAndConstantStaysConstant)
{
    const Plane src = randomPlane(20, 9, 3, 2, 5u);
    const Plane copy = filtered(src, 0, kWhole, 2);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(copy.at(x, y, ch), src.at(x, y, ch));

    // Both sides exceed 255, so the plane is large enough for a window of radius 127.
    Plane flat(300, 260, 1);
    std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t{200});
    for (int r : {1, 40, ctmfMaxRadius}) {
        const Plane out = filtered(flat, r, stripesOf(r, 10));
        EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](uint8_t v) { return v == 200; }))
            << "r = " << r;
    }
}

TEST(Ctmf, SingleBrightPixelDisappears)
{
    // The corner is the harder spot: at r = 1 its window holds that pixel 2 × 2 = 4 times out of
    // 9, at r = 3 4 × 4 = 16 times out of 49. Both are below half, so the median stays 0.
    for (int r : {1, 3}) {
        Plane src(15, 15, 1);
        src.at(7, 7, 0) = 255;
        src.at(0, 0, 0) = 255; // corner: the clamped window repeats it, still a minority
        const Plane out = filtered(src, r, kWhole);
        EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](uint8_t v) { return v == 0; }))
            << "r = " << r;
    }
}

// One call with a single thing wrong, so a refusal can be put down to that argument; what names it
// in the failure message.
struct BadArguments
{
    const char* what;
    int width;
    int height;
    int srcStep;
    int dstStep;
    int r;
    int cn;
    std::size_t memsize;
    bool nullSrc;
    bool nullDst;
};

TEST(Ctmf, RefusesArgumentsItsHistogramsCannotHoldBeforeWritingAnything)
{
    // Radius 128 needs 257 × 257 = 66049 counts, more than the 65535 a 16-bit counter holds, while
    // 127 needs 65025 and fits. The stride cases miss the 10 * 3 = 30 bytes of a row by one.
    const std::vector<BadArguments> cases = {
        {"radius above the 16-bit counters", 300, 300, 300, 300, 128, 1, kWhole, false, false},
        {"negative radius", 10, 10, 10, 10, -1, 1, kWhole, false, false},
        {"no channels", 10, 10, 10, 10, 1, 0, kWhole, false, false},
        {"five channels", 10, 10, 50, 50, 1, 5, kWhole, false, false},
        {"narrower than the window", 4, 10, 4, 4, 2, 1, kWhole, false, false},
        {"lower than the window", 10, 4, 10, 10, 2, 1, kWhole, false, false},
        {"source stride too small", 10, 10, 29, 30, 1, 3, kWhole, false, false},
        {"destination stride too small", 10, 10, 30, 29, 1, 3, kWhole, false, false},
        {"memory for less than one column", 10, 10, 30, 30, 1, 3, 3 * ctmfHistogramBytes - 1, false, false},
        {"null source", 10, 10, 10, 10, 1, 1, kWhole, true, false},
        {"null destination", 10, 10, 10, 10, 1, 1, kWhole, false, true},
    };
    std::vector<uint8_t> src(300 * 300, 7);
    for (const BadArguments& c : cases) {
        // A fresh buffer filled with 42 for each case reveals a single byte written before the
        // exception.
        std::vector<uint8_t> dst(300 * 300, 42);
        const uint8_t* s = c.nullSrc ? nullptr : src.data();
        uint8_t* d = c.nullDst ? nullptr : dst.data();
        EXPECT_FALSE(ctmfCheckArguments(s, d, c.width, c.height, c.srcStep, c.dstStep, c.r, c.cn, c.memsize)
                         .empty())
            << c.what;
        EXPECT_THROW(ctmf(s, d, c.width, c.height, c.srcStep, c.dstStep, c.r, c.cn, c.memsize),
                     std::invalid_argument)
            << c.what;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 42; })) << c.what;
    }
    // The message has to name the largest radius allowed, not just report that the argument is
    // bad.
    EXPECT_NE(ctmfCheckArguments(src.data(), src.data(), 300, 300, 300, 300, 128, 1, kWhole).find("127"),
              std::string::npos);
    // The smallest accepted set-up for radius 127: picture and window are both 255 × 255 and the
    // memory holds one histogram. Only the check runs, so passing the same buffer twice writes
    // nothing.
    EXPECT_TRUE(ctmfCheckArguments(src.data(), src.data(), 255, 255, 255, 255, 127, 1,
                                   ctmfHistogramBytes)
                    .empty());
}

} // namespace
