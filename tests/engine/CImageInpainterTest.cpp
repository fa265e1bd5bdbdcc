/*
 * Tests the hole filler stage by stage: grouping masked pixels into islands with numbered rings,
 * collecting a contour, sizing and cropping the search window, finding the best source patch and
 * copying it. Filler pairs an engine with its work image; a test paints and masks that image, then
 * runs find_islands before it turns to contours, windows, matching or copying. Progress counters
 * are static and thus shared between engines.
 */
#include "engine/CImageInpainter.h"

#include <tbb/global_control.h>

#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using pixel_t = MaskedImage::pixel_t;

void ignoreProgress(double, void*)
{
}

// A filler over a single-frame work image of width x height.
struct Filler
{
    // Must stay declared before the image, whose initialiser calls getImage on it.
    CImageInpainter engine;
    MaskedImagePtr image;

    Filler(int width, int height, float quality = CImageInpainterBase::QUALITY_MEDIUM)
        : engine(width, height, width, height, 1, nullptr, ignoreProgress, nullptr)
        , image(engine.getImage())
    {
        engine.setQuality(quality);
    }
    // Refers to the engine's own work image, so a write here is what the engine sees.
    pixel_t& at(int x, int y) { return image->at(x, y); }
    // Sets the three colour channels to one grey and leaves the masks alone.
    void paint(const std::function<float(int, int)>& grey)
    {
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x)
                at(x, y).red = at(x, y).green = at(x, y).blue = grey(x, y);
        }
    }
    // Also numbers the rings and sets the progress limits in the engine, which is why some tests
    // call it and drop the result.
    std::vector<CImageInpainter::island_t> islands()
    {
        std::vector<CImageInpainter::island_t> found;
        engine.find_islands(found);
        return found;
    }
};

// Hashes the coordinates into a whole number from 0 to 255. Without random state, the picture is
// the same for every run and thread count; the unsigned products may wrap, which is well defined.
float noise(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h % 256);
}

} // namespace

TEST(CImageInpainter, SingleMaskedPixelIsAnIslandOfRingOneWithEightContourPoints)
{
    Filler filler(20, 20);
    filler.at(10, 10).mask = MaskedImage::MASKED;
    const auto islands = filler.islands();
    ASSERT_EQ(islands.size(), 1u);
    ASSERT_EQ(islands[0].first.size(), 1u);
    EXPECT_EQ(islands[0].first[0].ring, 1);
    EXPECT_TRUE(islands[0].second.empty());
    EXPECT_EQ(filler.engine.ringAt(10, 10), 1);
    EXPECT_EQ(CImageInpainterBase::progress_max, 1u);

    std::vector<CImageInpainter::patch_t> contour;
    filler.engine.get_contour(10, 10, contour);
    EXPECT_EQ(contour.size(), 8u);
    for (const CImageInpainter::patch_t& p : contour) {
        EXPECT_LE(std::abs(p.x - 10), 1);
        EXPECT_LE(std::abs(p.y - 10), 1);
        EXPECT_EQ(filler.engine.visitedAt(p.x, p.y), -1);
    }
}

TEST(CImageInpainter, IslandsAreEightConnectedAndRingsCountInward)
{
    Filler filler(30, 30);
    // These two pixels touch only at a corner, yet must form one island.
    filler.at(5, 5).mask = MaskedImage::MASKED;
    filler.at(6, 6).mask = MaskedImage::MASKED;
    for (int y = 15; y < 20; ++y) {
        for (int x = 15; x < 20; ++x)
            filler.at(x, y).mask = MaskedImage::MASKED;
    }
    const auto islands = filler.islands();
    ASSERT_EQ(islands.size(), 2u);
    EXPECT_EQ(islands[0].first.size(), 2u);
    EXPECT_EQ(islands[1].first.size(), 25u);
    // The block spans 15 to 19 both ways, and the ring is the distance to its nearest side plus
    // one: (16, 17) is 1 away from the side, so ring 2, and the centre is 2 away, so ring 3.
    EXPECT_EQ(filler.engine.ringAt(15, 15), 1);
    EXPECT_EQ(filler.engine.ringAt(16, 17), 2);
    EXPECT_EQ(filler.engine.ringAt(17, 17), 3);
    // The limit is the number of masked pixels, 2 + 25. Divided by 1000 it gives step 0, which
    // means a report at every step.
    EXPECT_EQ(CImageInpainterBase::progress_max, 27u);
    EXPECT_EQ(CImageInpainterBase::progress_step, 0u);
}

TEST(CImageInpainter, IslandWithoutKnownNeighbourCannotBeFilled)
{
    Filler filler(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            filler.at(x, y).mask = MaskedImage::MASKED;
    }
    EXPECT_THROW(filler.islands(), CImageInpainterBase::ExceptionCannotInpaint);
}

TEST(CImageInpainter, NoMaskedPixelFillsNothingAndReportsDone)
{
    // Static, so that the lambda can use it without a capture. It is cleared next because it would
    // keep its content if the test were repeated in one process.
    static std::vector<double> reports;
    reports.clear();
    CImageInpainter engine(20, 20, 20, 20, 1, nullptr, [](double p, void*) { reports.push_back(p); }, nullptr);
    MaskedImagePtr result = engine.inpaint();
    // With nothing to fill there is still one final report, so the caller learns that the run has
    // ended.
    EXPECT_EQ(reports, std::vector<double>{100.0});
    EXPECT_EQ(result->at(3, 3).mask, MaskedImage::CLEAR);
}

TEST(CImageInpainter, SearchHalfSizeGrowsWithRingAndQuality)
{
    struct Case
    {
        float quality;
        int ring;
        int expected;
    };
    // At ring 0 the size grows by 15 per quarter of quality up to 0.5, then by 85 over the upper
    // half, so 0.75 gives 107.5, cut to 107. The ring is added on top: 65 + 4 = 69.
    for (const Case& c : {Case{0.0f, 0, 35}, Case{0.25f, 0, 50}, Case{0.5f, 0, 65}, Case{0.5f, 4, 69},
                          Case{0.75f, 0, 107}, Case{1.0f, 0, 150}, Case{1.0f, 3, 153}}) {
        Filler filler(4, 4, c.quality);
        EXPECT_EQ(filler.engine.search_half_size(c.ring), c.expected) << c.quality << " ring " << c.ring;
    }
}

TEST(CImageInpainter, SearchWindowKeepsCandidatePatchesInside)
{
    struct Case
    {
        int x, y, reach;
        int left, top, width, height;
    };
    Filler filler(100, 60);
    filler.islands();
    // With patch half size 7, centres stay 8 pixels off the edges: x from 8 to 91 and y from 8 to
    // 51. Near the top left the window starts at 8 and keeps its full 21; near the bottom right it
    // is cut, 85 to 91 leaving 7. A reach of 100 yields the whole permitted area, 84 x 44.
    for (const Case& c : {Case{50, 30, 10, 40, 20, 21, 21}, Case{3, 2, 10, 8, 8, 21, 21},
                          Case{95, 55, 10, 85, 45, 7, 7}, Case{50, 30, 100, 8, 8, 84, 44}}) {
        int left = 0, top = 0, width = 0, height = 0;
        filler.engine.crop_search_window(c.x, c.y, 7, c.reach, left, top, width, height);
        EXPECT_EQ(std::vector<int>({left, top, width, height}),
                  std::vector<int>({c.left, c.top, c.width, c.height}))
            << c.x << "," << c.y << " reach " << c.reach;
    }
}

// The smaller y wins first, so (60, 12) beats (15, 45); on the same row the smaller x wins, so
// (15, 20) beats (60, 20).
TEST(CImageInpainter, EqualMatchesGoToTheFirstInRowMajorOrderForAnyThreadCount)
{
    struct Case
    {
        int ax, ay, bx, by;
        int expectedX, expectedY;
    };
    // Target square around (40, 30); its exact copies at a and b are the only perfect matches.
    for (const Case& c : {Case{15, 45, 60, 12, 60, 12}, Case{60, 20, 15, 20, 15, 20}}) {
        for (int threads : {1, 32}) {
            // The limit holds for the lifetime of this object, so it ends with each pass of the
            // loop.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            Filler filler(80, 60);
            filler.paint(noise);
            for (int dy = -7; dy <= 7; ++dy) {
                for (int dx = -7; dx <= 7; ++dx) {
                    filler.at(c.ax + dx, c.ay + dy) = filler.at(40 + dx, 30 + dy);
                    filler.at(c.bx + dx, c.by + dy) = filler.at(40 + dx, 30 + dy);
                }
            }
            // Masked only after the copying: assigning a pixel copies its mask too, and a masked
            // centre in both copies would rule them out as sources.
            filler.at(40, 30).mask = MaskedImage::MASKED;
            filler.islands();
            // Start values that no successful search returns, so outputs left unset cannot pass.
            int sx = -1, sy = -1;
            float distance = -1.0f;
            ASSERT_TRUE(filler.engine.find_matching_patch(40, 30, sx, sy, distance, 7, 40));
            EXPECT_EQ(distance, 0.0f);
            EXPECT_EQ(std::make_pair(sx, sy), std::make_pair(c.expectedX, c.expectedY)) << threads << " threads";
        }
    }
}

TEST(CImageInpainter, MatchRejectsSourcesThatAreNotClear)
{
    Filler filler(40, 40);
    // A uniform picture makes all colours match, which leaves the masks to decide.
    filler.paint([](int, int) { return 10.0f; });
    filler.at(20, 20).mask = MaskedImage::MASKED;
    // Every candidate square of the small window touches a forbidden column.
    for (int y = 0; y < 40; ++y)
        filler.at(20, y).mask = y == 20 ? MaskedImage::MASKED : MaskedImage::FORBIDDEN;
    filler.islands();
    int sx = -1, sy = -1;
    float distance = 0.0f;
    // Reach 7 puts centres at x 13 to 27, and a square of half size 7 around any of them includes
    // column 20. Reach 8 adds 12 and 28, whose squares cover 5 to 19 and 21 to 35 and so just miss
    // it.
    EXPECT_FALSE(filler.engine.find_matching_patch(20, 20, sx, sy, distance, 7, 7));
    EXPECT_TRUE(filler.engine.find_matching_patch(20, 20, sx, sy, distance, 7, 8));
    EXPECT_EQ(std::abs(sx - 20), 8);
}

TEST(CImageInpainter, PatchCopyFillsMaskedBlendsKnownAndKeepsForbidden)
{
    // Source square around (8, 10) is 200, target square around (30, 10) is 100.
    Filler filler(40, 20);
    filler.paint([](int x, int) { return x < 20 ? 200.0f : 100.0f; });
    filler.at(31, 8).mask = MaskedImage::MASKED;
    filler.at(32, 12).mask = MaskedImage::FORBIDDEN;
    filler.islands();
    std::vector<CImageInpainter::point_t> points;
    std::vector<CImageInpainter::point_t> inner;
    filler.engine.move_matching_patch(30, 10, 8, 10, 0.25f, 7, points, inner);

    struct Case
    {
        int x, y;
        float expected;
    };
    // A known pixel takes the source with weight 1 - d / 7, where d is the straight distance to
    // the centre: d = 4 gives 3/7 of 200 plus 4/7 of 100. At (35, 15) d is about 7.07, so nothing
    // is blended although the pixel lies inside the square. The masked pixel takes the full 200 at
    // any distance, and the forbidden one keeps its 100.
    for (const Case& c : {Case{30, 10, 200.0f}, Case{34, 10, 200.0f * 3 / 7 + 100.0f * 4 / 7},
                          Case{37, 10, 100.0f}, Case{35, 15, 100.0f}, Case{31, 8, 200.0f},
                          Case{32, 12, 100.0f}}) {
        EXPECT_NEAR(filler.at(c.x, c.y).green, c.expected, 1e-3f) << c.x << "," << c.y;
    }
    // The list covers the full 15 x 15 square, forbidden pixel included, whereas progress counts
    // just the one masked pixel that was filled.
    EXPECT_EQ(points.size(), 225u);
    EXPECT_EQ(CImageInpainterBase::progress_curr, 1u);
}
