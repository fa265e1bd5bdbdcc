/*
 * Segments small painted pictures and checks the labels, the nesting of segments, the masks that
 * clicks select and the text printed on the way. SmartSelectionLabels turns pixels into labels and
 * answers clicks, while segment_image and build_segment_hierarchy are also called directly. The
 * hierarchy lives in the global segs and each segmentation replaces it, so children() describes
 * the latest picture only. Clicks count y from the bottom, but pixel rows count from the top.
 * Expected masks leave a few pixels of slack, because smoothing blurs the borders between colours.
 */
#include "engine/segmentation/SmartSelectionLabels.h"
#include "engine/segmentation/segment_hierarchy.h"
#include "engine/segmentation/segment_image.h"
#include "engine/segmentation/smooth.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The engine's log lines are read here; it writes them only with its switch on.
[[maybe_unused]] const bool kEngineLogOn = setenv("KELVANE_ENGINE_LOG", "1", 1) == 0;

using Colour = std::array<unsigned char, 3>;

// RGBA pixels, rows from the top, coloured by a function of (x, y).
std::vector<unsigned char> paint(int width, int height, const std::function<Colour(int, int)>& colourAt)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = colourAt(x, y);
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return pixels;
}

// Left and top edges are inside, right and bottom ones outside, so a square of size 24 at 0 covers
// 0 to 23.
bool insideSquare(int x, int y, int left, int top, int size)
{
    return x >= left && x < left + size && y >= top && y < top + size;
}

std::vector<int> children(int label)
{
    int count = -1;
    // The list is allocated with malloc and belongs to the caller, so it is copied and then
    // released with free. It starts with the label itself, followed by the segments nested in it;
    // label -1 asks for the root.
    int* list = malloc_segment_children(label, &count);
    std::vector<int> result(list, list + count);
    std::free(list);
    return result;
}

// Bottom-left point at the centre of the pixel (column, row from the top).
struct Click
{
    double x;
    double y;
};
Click clickOn(int column, int row, int height)
{
    // The half moves the point to the middle of the pixel and the subtraction flips the axis: row
    // 3 of a picture 48 high becomes y = 44.5.
    return {column + 0.5, height - row - 0.5};
}

long countOf(const std::vector<unsigned char>& mask)
{
    return std::count(mask.begin(), mask.end(), 255);
}

struct Square
{
    int left;
    int top;
    int size;
    bool contains(int x, int y) const { return insideSquare(x, y, left, top, size); }
    // Takes the same margin off all four sides, so the size drops by twice that. A negative margin
    // grows the square: {16, 16, 48} shrunk by -2 is {14, 14, 52}.
    Square shrunk(int by) const { return {left + by, top + by, size - 2 * by}; }
};

// Every pixel of `inner` is selected and none outside `outer`.
void expectMaskBetween(const std::vector<unsigned char>& mask, int width, Square inner, Square outer)
{
    // Pixels inside outer but not inside inner are not checked, which is where blurred borders may
    // go either way. A failed ASSERT ends only this helper, not the calling test.
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        if (inner.contains(x, y)) {
            ASSERT_EQ(mask[i], 255) << "not selected: " << x << ", " << y;
        }
        if (!outer.contains(x, y)) {
            ASSERT_EQ(mask[i], 0) << "selected: " << x << ", " << y;
        }
    }
}

TEST(Segmentation, FlatColourIsOneSegmentLabelledZeroAndEveryClickSelectsAll)
{
    const int width = 40, height = 30;
    std::vector<unsigned char> pixels = paint(width, height, [](int, int) { return Colour{90, 120, 200}; });
    // The pixel buffer is passed writable and holds the preview afterwards, so the checks at the
    // end of the test see the preview and not the painted input.
    const SmartSelectionLabels labels(pixels.data(), width, height);

    EXPECT_EQ(labels.numSegs(), 1);
    EXPECT_TRUE(std::all_of(labels.indices().begin(), labels.indices().end(), [](int l) { return l == 0; }));
    // Points far outside still have to hit the single segment. 1e12 does not fit an int, so the
    // clamp has to come before any conversion to a pixel index.
    for (const Click click : {Click{0, 0}, Click{20.5, 15.5}, Click{39.9, 29.9}, Click{-7, 300}, Click{1e12, -1e12}}) {
        EXPECT_EQ(labels.getSegmentIndicesForPoint(click.x, click.y), std::vector<int>{0});
        EXPECT_EQ(countOf(labels.maskForPoint(click.x, click.y)), width * height);
    }
    // The preview is one colour too, and alpha is kept.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 3], 255);
        ASSERT_TRUE(std::equal(pixels.begin(), pixels.begin() + 3, pixels.begin() + i));
    }
}

TEST(Segmentation, TwoColoursSplitIntoTwoRegionsAlongTheirBorder)
{
    const int width = 64, height = 40;
    std::vector<unsigned char> pixels =
        paint(width, height, [](int x, int) { return x < 30 ? Colour{20, 30, 40} : Colour{230, 200, 90}; });
    // No segment has the label -1, so a pixel that segmentation skipped would fail the comparison
    // below.
    std::vector<int> labels(static_cast<std::size_t>(width) * height, -1);
    // The input is a separate copy, because the call writes the preview into pixels while it has
    // the input at hand.
    const std::vector<unsigned char> input = pixels;

    // Smoothing is 1.5, the merge constant 100 and the minimum size 200. The regions have 30 * 40
    // = 1200 and 34 * 40 = 1360 pixels, so neither is merged away for being small.
    ASSERT_EQ(segment_image(input.data(), pixels.data(), labels.data(), width, height, 1.5f, 100.0f, 200.0f), 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(labels[static_cast<std::size_t>(y) * width + x], x < 30 ? 0 : 1) << x << ", " << y;
    // Side by side: both are children of the root, neither nests the other.
    EXPECT_EQ(children(-1), (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(children(0), std::vector<int>{0});
    EXPECT_EQ(children(1), std::vector<int>{1});
    // Preview: one colour per region, different between them.
    EXPECT_NE(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 3),
              std::vector<unsigned char>(pixels.end() - 4, pixels.end() - 1));
}

TEST(Segmentation, LabelsFollowFirstAppearanceAndClicksOutsideClampToTheEdge)
{
    // Quadrants: top-left, top-right, bottom-left, bottom-right.
    const int width = 48, height = 48;
    // A scan from the top row, left to right, meets the colours in this order, so a quadrant's
    // place in the array is also the label it should get.
    const std::array<Colour, 4> colours{Colour{250, 10, 10}, Colour{10, 250, 10}, Colour{10, 10, 250},
                                        Colour{240, 240, 20}};
    std::vector<unsigned char> pixels =
        paint(width, height, [&](int x, int y) { return colours[(y >= 24 ? 2 : 0) + (x >= 24 ? 1 : 0)]; });
    const SmartSelectionLabels labels(pixels.data(), width, height);
    ASSERT_EQ(labels.numSegs(), 4);

    struct Case
    {
        Click click;
        int label;
    };
    // The wild clicks clamp to the nearest corner: (-10, -10) is bottom left, label 2, and (1e12,
    // 1e12) top right, label 1. At (48.5, 30) only x is clamped; y = 30 from the bottom is row 18
    // or so, the upper half, hence label 1.
    for (const Case& c : {Case{clickOn(3, 3, height), 0}, Case{clickOn(40, 3, height), 1},
                          Case{clickOn(3, 40, height), 2}, Case{clickOn(40, 40, height), 3},
                          Case{{-10, -10}, 2}, Case{{1e12, 1e12}, 1}, Case{{-1e12, 1e12}, 0},
                          Case{{1e12, -3}, 3}, Case{{width + 0.5, 30}, 1}}) {
        SCOPED_TRACE(testing::Message() << "click (" << c.click.x << ", " << c.click.y << ")");
        EXPECT_EQ(labels.getSegmentIndexForPoint(c.click.x, c.click.y), c.label);
        // Where two colours meet, the smoothed border pixels join one side or the other.
        const Square quadrant{c.label % 2 * 24, c.label / 2 * 24, 24};
        // With the whole picture as outer limit, this call only proves that the quadrant's core is
        // selected; the count below limits the excess.
        const Square all{0, 0, 48};
        expectMaskBetween(labels.maskForPoint(c.click.x, c.click.y), width, quadrant.shrunk(3), all);
        // A quadrant has 576 pixels and two have 1152, so a limit of 900 leaves room for border
        // pixels but fails if a neighbour is selected as well.
        EXPECT_LT(countOf(labels.maskForPoint(c.click.x, c.click.y)), 30 * 30);
    }
}

// Background, a square in it, and a smaller square in that one.
std::vector<unsigned char> nestedSquares(int size)
{
    return paint(size, size, [](int x, int y) {
        // The small square lies inside the large one, so it has to be tested first or it would
        // never be painted.
        if (insideSquare(x, y, 30, 30, 20))
            return Colour{240, 220, 40};
        if (insideSquare(x, y, 16, 16, 48))
            return Colour{30, 60, 200};
        return Colour{120, 120, 120};
    });
}

TEST(Segmentation, ClickSelectsTheSegmentAndEverythingNestedInIt)
{
    const int size = 80;
    const Square square{16, 16, 48};
    const Square island{30, 30, 20};
    std::vector<unsigned char> pixels = nestedSquares(size);
    const SmartSelectionLabels labels(pixels.data(), size, size);

    auto maskAt = [&](int column, int row) {
        const Click click = clickOn(column, row, size);
        return labels.maskForPoint(click.x, click.y);
    };
    // The first pixel of the scan belongs to the background, which therefore gets label 0.
    EXPECT_EQ(labels.getSegmentIndexForPoint(0.5, size - 0.5), 0);
    // Both squares are nested in the background, so a click on it selects all 6400 pixels.
    EXPECT_EQ(countOf(maskAt(2, 2)), size * size);
    // The click lands in the band between the two squares, yet the mask must cover the island as
    // well: at least {19, 19, 42} and at most {14, 14, 52}.
    expectMaskBetween(maskAt(20, 20), size, square.shrunk(3), square.shrunk(-2));
    expectMaskBetween(maskAt(40, 40), size, island.shrunk(3), island.shrunk(-3));
    // Smoothing leaves thin segments around the square: each encloses the whole square.
    for (int column = 12; column <= 18; ++column) {
        // Columns that still belong to the background are skipped, since a click there selects the
        // whole picture.
        if (labels.getSegmentIndexForPoint(clickOn(column, 40, size).x, clickOn(column, 40, size).y) != 0) {
            SCOPED_TRACE(testing::Message() << "column " << column);
            // A thin segment at this column runs round the square, so everything within it must be
            // selected. For column 14 that is 15 to 64 on both axes, a square of 78 - 28 = 50
            // pixels.
            expectMaskBetween(maskAt(column, 40), size, {column + 1, column + 1, 78 - 2 * column},
                              square.shrunk(-4));
        }
    }
}

TEST(Segmentation, NextSegmentationReplacesTheWholeHierarchy)
{
    std::vector<unsigned char> nested = nestedSquares(80);
    const SmartSelectionLabels first(nested.data(), 80, 80);
    // There are three painted colours, and smoothing may add thin segments between them, so only a
    // lower bound is certain.
    ASSERT_GT(first.numSegs(), 2);
    std::vector<int> all(static_cast<std::size_t>(first.numSegs()));
    std::iota(all.begin(), all.end(), 0);
    // Everything lies inside the background, so its list holds each label once, in ascending
    // order.
    ASSERT_EQ(children(0), all);

    std::vector<unsigned char> flat = paint(50, 50, [](int, int) { return Colour{1, 2, 3}; });
    // The first object still exists, but its hierarchy does not: from here on children() answers
    // for the flat picture, and labels above 0 are unknown.
    const SmartSelectionLabels second(flat.data(), 50, 50);
    EXPECT_EQ(segs.size(), 2u); // the root and segment 0
    EXPECT_EQ(children(-1), (std::vector<int>{-1, 0}));
    EXPECT_EQ(children(0), std::vector<int>{0});
    // A label the hierarchy does not know answers itself alone.
    EXPECT_EQ(children(2), std::vector<int>{2});
}

TEST(Segmentation, PrintsItsProgress)
{
    const unsigned char pixel[4] = {10, 20, 30, 255};
    int label = -1;
    testing::internal::CaptureStdout();
    // A null preview buffer is accepted, unlike a null input or label buffer. A lone pixel has no
    // neighbour to merge with, and the 2 segments reported as collected are the root and segment
    // 0.
    const int segments = segment_image(pixel, nullptr, &label, 1, 1, 0.5f, 100.0f, 200.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "loading input image.\nprocessing\nmap: 0->0\nsegs: 1\nbuild hierarchy\n"
              "parent: -1\n 0\nsegs collected: 2\ngot 1 components\n");
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(label, 0);
}

// One row of pixels with the merge settings and the expected outcome. Two cases can give the same
// labels by different routes, so the printed map lines are compared as well.
struct MergeCase
{
    const char* what;
    std::vector<Colour> row; // one row of pixels
    float k;
    // Passed as a float but used as a whole number of pixels, so 1.9 acts like 1.
    float minSize;
    std::vector<int> labels;
    // Each line reads root pixel, then label: "map: 1->0" says that pixel 1 represents the segment
    // with label 0.
    std::string mapLines; // the root of each segment, through the union rule
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.what;
}

class SegmentationMerging : public ::testing::TestWithParam<MergeCase>
{
};

// Sigma 0.01 leaves the pixels unsmoothed, so the edge weights are the exact colour distances:
// 5 between (0, 0, 0) and (3, 4, 0); 1 and then 10 along (0, 0, 0), (0, 0, 1), (6, 8, 1).
TEST_P(SegmentationMerging, ThresholdsAndMinimumSizeDecideTheSegments)
{
    const MergeCase& c = GetParam();
    const int width = static_cast<int>(c.row.size());
    const std::vector<unsigned char> pixels = paint(width, 1, [&](int x, int) { return c.row[x]; });
    std::vector<int> labels(c.row.size(), -1);
    testing::internal::CaptureStdout();
    const int segments = segment_image(pixels.data(), nullptr, labels.data(), width, 1, 0.01f, c.k, c.minSize);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(labels, c.labels);
    // Labels run from 0 without gaps, so the segment count is the highest label plus one.
    EXPECT_EQ(segments, *std::max_element(c.labels.begin(), c.labels.end()) + 1);
    std::string mapLines;
    // Picks out the map lines, each with its newline, and ignores the rest of the progress text,
    // including what the hierarchy prints.
    for (std::size_t at = printed.find("map: "); at != std::string::npos; at = printed.find("map: ", at + 1))
        mapLines += printed.substr(at, printed.find('\n', at) + 1 - at);
    EXPECT_EQ(mapLines, c.mapLines);
}

const Colour kBlack{0, 0, 0};
const Colour kFiveAway{3, 4, 0};
const Colour kOneAway{0, 0, 1};
const Colour kTenBeyond{6, 8, 1};

// A segment merges over an edge whose weight does not exceed its threshold. With k = 18 the first
// pair joins at weight 1 and gets 1 + 18 / 2 = 10, which lets the edge of weight 10 through; with
// k = 17.9 it gets 9.95 and the last pixel stays apart. The minimum size then joins any component
// that is strictly smaller, so a pair is absorbed at 3 and a single pixel stays at 1.
INSTANTIATE_TEST_SUITE_P(
    WeightsAtTheirLimits, SegmentationMerging,
    ::testing::Values(
        MergeCase{"weight equal to k merges", {kBlack, kFiveAway}, 5.0f, 0, {0, 0}, "map: 1->0\n"},
        MergeCase{"weight above k stays apart", {kBlack, kFiveAway}, 4.99f, 0, {0, 1}, "map: 0->0\nmap: 1->1\n"},
        MergeCase{"threshold grows by the merged weight plus k over the new size", {kBlack, kOneAway, kTenBeyond},
                  18.0f, 0, {0, 0, 0}, "map: 1->0\n"},
        MergeCase{"merged pair's threshold 1 + k / 2 just short of the next weight",
                  {kBlack, kOneAway, kTenBeyond}, 17.9f, 0, {0, 0, 1}, "map: 1->0\nmap: 2->1\n"},
        MergeCase{"component below the minimum size joins its neighbour", {kBlack, kFiveAway}, 1.0f, 2.0f, {0, 0},
                  "map: 1->0\n"},
        MergeCase{"component of exactly the minimum size stays", {kBlack, kFiveAway}, 1.0f, 1.0f, {0, 1},
                  "map: 0->0\nmap: 1->1\n"},
        MergeCase{"minimum size is truncated", {kBlack, kFiveAway}, 1.0f, 1.9f, {0, 1}, "map: 0->0\nmap: 1->1\n"},
        MergeCase{"small pass joins the merged pair and the lone pixel", {kBlack, kOneAway, kTenBeyond}, 17.9f,
                  3.0f, {0, 0, 0}, "map: 1->0\n"}));

TEST(Segmentation, RefusesMissingBuffersAndEmptyImages)
{
    // The buffers hold four pixels, enough for the 2 × 2 calls; the 65536 × 65536 call must be
    // refused before it reads anything. Its pixel count is 2^32, which wraps to 0 in 32 bits.
    unsigned char pixels[16] = {};
    int labels[4] = {};
    EXPECT_THROW(segment_image(nullptr, nullptr, labels, 2, 2, 1.5f, 100, 200), std::invalid_argument);
    EXPECT_THROW(segment_image(pixels, nullptr, nullptr, 2, 2, 1.5f, 100, 200), std::invalid_argument);
    EXPECT_THROW(segment_image(pixels, nullptr, labels, 0, 2, 1.5f, 100, 200), std::invalid_argument);
    EXPECT_THROW(segment_image(pixels, nullptr, labels, 2, -1, 1.5f, 100, 200), std::invalid_argument);
    EXPECT_THROW(segment_image(pixels, nullptr, labels, 65536, 65536, 1.5f, 100, 200), std::invalid_argument);
}

// Square rings one pixel wide, each its own label 0 (outermost) .. size / 2.
std::vector<int> concentricRings(int size)
{
    std::vector<int> labels(static_cast<std::size_t>(size) * size);
    // The label is the distance to the nearest edge. In a 5 × 5 picture the border is 0, the next
    // ring 1 and the centre pixel 2, so an odd size ends in a single pixel.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            labels[static_cast<std::size_t>(y) * size + x] = std::min({x, y, size - 1 - x, size - 1 - y});
    return labels;
}

TEST(SegmentHierarchy, DeepNestingNeedsNoDeepStack)
{
    const int size = 301; // 151 nesting levels
    const std::vector<int> labels = concentricRings(size);
    // A pthread start routine takes one pointer, so the arguments are bundled. The bundle and the
    // labels are locals of this test and remain valid because the thread is joined before they go.
    struct Job
    {
        const std::vector<int>* labels;
        int size;
    } job{&labels, size};

    // A thread with a small stack: building the hierarchy must not grow it with the depth.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // One stack frame or more per nesting level would add up over 151 levels; the 256 KiB limit
    // turns large recursive frames into a crash instead of a silent pass.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    testing::internal::CaptureStdout();
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      const auto* j = static_cast<Job*>(arg);
                      build_segment_hierarchy(j->labels->data(), j->size, j->size);
                      return nullptr;
                  },
                  &job),
              0);
    // The join has to come before segs is read, since the other thread fills it, and before the
    // capture ends, so that its output does not leak into the test log.
    pthread_join(thread, nullptr);
    testing::internal::GetCapturedStdout();
    pthread_attr_destroy(&attributes);

    // 301 / 2 + 1 gives 151 rings, and segs holds one more entry for the root.
    const int levels = size / 2 + 1;
    ASSERT_EQ(segs.size(), static_cast<std::size_t>(levels + 1));
    // Each ring contains all the deeper ones, so ring 75 answers 75 to 150 and the innermost ring
    // only itself.
    for (int ring : {0, 1, 75, levels - 1}) {
        std::vector<int> expected;
        for (int l = ring; l < levels; ++l)
            expected.push_back(l);
        EXPECT_EQ(children(ring), expected) << "ring " << ring;
    }
}

TEST(SegmentHierarchy, ContourOfALonePixelVisitsItsFourNeighbours)
{
    const int labels[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    // The starting pair puts the walk at the centre pixel with its left neighbour outside; the
    // inside pixel must stay the centre throughout.
    const std::vector<contour_pair_t> pairs = follow_contour(labels, 3, 3, 1, {0, 1, 1, 1});
    std::vector<std::pair<int, int>> outside;
    for (const contour_pair_t& p : pairs) {
        EXPECT_EQ(p.in_x, 1);
        EXPECT_EQ(p.in_y, 1);
        outside.emplace_back(p.out_x, p.out_y);
    }
    // The walk goes left, below, right, above, with rows counted downwards, and stops without
    // repeating the starting pair.
    EXPECT_EQ(outside, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 1}, {1, 0}}));
}

TEST(Smooth, KeepsFlatPlanesAndSpreadsAnImpulseSymmetricallyWithoutLosingIt)
{
    // At sigma 1.5 the kernel has ceil(6) + 1 = 7 taps and reaches 6 pixels to each side, past the
    // border for most of this small plane. The values stay at 80 only if the weights add up to 1
    // at the edges too.
    image<unsigned char> flat(9, 7);
    flat.init(80);
    const image<float> smoothFlat = smooth(flat, 1.5f);
    for (int i = 0; i < 9 * 7; ++i)
        EXPECT_NEAR(smoothFlat.data[i], 80.0f, 1e-3f);

    image<unsigned char> impulse(21, 21);
    // The impulse sits 10 pixels from each edge and spreads by at most 6, so nothing reaches the
    // border and the sum must stay 255.
    impulse.access[10][10] = 255;
    const image<float> spread = smooth(impulse, 1.5f);
    float total = 0;
    for (int i = 0; i < 21 * 21; ++i)
        total += spread.data[i];
    EXPECT_NEAR(total, 255.0f, 1e-2f);
    EXPECT_LT(spread.access[10][10], 255.0f);
    // Three pixels to the left and to the right must match, and the next check compares vertical
    // with horizontal, so neither direction is smoothed differently.
    EXPECT_FLOAT_EQ(spread.access[10][7], spread.access[10][13]);
    EXPECT_FLOAT_EQ(spread.access[7][10], spread.access[10][7]);
    EXPECT_EQ(spread.access[0][0], 0.0f); // beyond ceil(4 sigma) + 1 taps
}

} // namespace
