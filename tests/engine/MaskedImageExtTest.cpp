/*
 * Checks how an image lists its clear pixels as runs, draws random points from those runs and
 * provides the shared similarity table. Masks are edited first, commit_changes then rebuilds the
 * run list, and getRandomPoint depends on that list. Bit reversal of a string is checked
 * separately.
 */
#include "engine/MaskedImageExt.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

struct PixelRun
{
    int x;
    int y;
    int length;
    bool operator==(const PixelRun&) const = default;
};

std::vector<PixelRun> runsOf(const MaskedImageExt& image)
{
    std::vector<PixelRun> runs;
    for (const MaskedImageExt::rle_t& r : image.runs())
        runs.push_back({r.x, r.y, r.length});
    return runs;
}

} // namespace

TEST(MaskedImageExt, RunListCoversClearPixelsInRunsOfAtMost100)
{
    MaskedImageExt wide(250, 1);
    wide.commit_changes();
    EXPECT_EQ(runsOf(wide), (std::vector<PixelRun>{{0, 0, 100}, {100, 0, 100}, {200, 0, 50}}));

    // Any code but CLEAR ends a run, and so does the end of a row: row 0 gives 0..2 and 4..6, row
    // 1 only pixel 5.
    MaskedImageExt gaps(8, 2);
    gaps.at(3, 0).mask = MaskedImage::MASKED;
    gaps.at(7, 0).mask = MaskedImage::FORBIDDEN;
    for (int x = 0; x < 8; ++x)
        gaps.at(x, 1).mask = x == 5 ? MaskedImage::CLEAR : MaskedImage::PROCESSED;
    gaps.commit_changes();
    EXPECT_EQ(runsOf(gaps), (std::vector<PixelRun>{{0, 0, 3}, {4, 0, 3}, {5, 1, 1}}));

    // A copy carries pixels only; the run list is rebuilt on demand.
    const MaskedImageExt copy(gaps);
    EXPECT_TRUE(copy.runs().empty());
}

TEST(MaskedImageExt, RandomPointsAreClearAndDeterministicAfterSeeding)
{
    MaskedImageExt image(30, 4);
    for (int x = 0; x < 30; ++x) {
        image.at(x, 1).mask = MaskedImage::MASKED;
        image.at(x, 3).mask = x % 3 == 0 ? MaskedImage::CLEAR : MaskedImage::FORBIDDEN;
    }
    // Before commit_changes there is no run to draw from, which x = -1 reports.
    EXPECT_EQ(image.getRandomPoint().x, -1);
    image.commit_changes();
    srand(0);
    std::vector<std::pair<int, int>> first;
    // Rows 0 and 2 hold one run each and row 3 ten (x = 0, 3, .. 27). At equal chances per run,
    // row 3 gets about 1667 of 2000 draws and row 2 about 167.
    std::map<int, int> rows;
    for (int i = 0; i < 2000; ++i) {
        const MaskedImageExt::point_t p = image.getRandomPoint();
        ASSERT_EQ(image.at(p.x, p.y).mask, MaskedImage::CLEAR) << p.x << "," << p.y;
        first.emplace_back(p.x, p.y);
        ++rows[p.y];
    }
    // A run is drawn first: ten one-pixel runs in row 3 outweigh the one run of row 2.
    EXPECT_GT(rows[3], rows[2] * 3);
    srand(0);
    for (const auto& [x, y] : first) {
        const MaskedImageExt::point_t p = image.getRandomPoint();
        ASSERT_EQ(std::make_pair(int(p.x), int(p.y)), std::make_pair(x, y));
    }
}

TEST(MaskedImageExt, SimilarityFallsFromOneToAFloor)
{
    MaskedImageExt image(1, 1);
    const float* table = MaskedImageExt::similarity;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 1.0f);
    // 655 / 65535 is just under 0.01 and 656 / 65535 just over it.
    EXPECT_GT(table[655], 0.99f);
    EXPECT_LT(table[656], 0.99f);
    EXPECT_NEAR(table[3000], 0.224f, 0.001f);
    for (int i = 5899; i < 65536; ++i)
        ASSERT_EQ(table[i], 0.0001f) << i;
    for (int i = 1; i < 65536; ++i)
        ASSERT_LE(table[i], table[i - 1]) << i;
    // Built once per process.
    MaskedImageExt other(2, 2);
    EXPECT_EQ(MaskedImageExt::similarity, table);
}

TEST(MaskedImageExt, BitReversalPermutesIndices)
{
    std::string text = "abcdefgh";
    // Three-bit indices are reversed: 1 (001) swaps with 4 (100) and 3 (011) with 6 (110), while
    // 0, 2, 5 and 7 stay.
    bitrv(text);
    EXPECT_EQ(text, "aecgbfdh");
}
