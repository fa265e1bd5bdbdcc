/*
 * Checks the patch distance and the nearest-neighbour field built on it. A distance runs from 0
 * for equal patches to 65535 for unusable ones, and the field stores a source position and a
 * distance for each target pixel. Field tests follow one order: prepare the images and masks, seed
 * the field at random or from a coarser one, mark the source pixels near holes, then minimize.
 * Progress counters, the gradient switch and the random generator are shared by the whole process,
 * so tests reset them where results depend on them.
 */
#include "engine/Inpaint.h"
#include "engine/NNF.h"

#include "engine/SceneFrames.h"

#include <gtest/gtest.h>

namespace {

// Gradients are zero everywhere, so only colours, codes and image borders can add to a distance.
MaskedImageExtPtr uniformImage(int width, int height, float grey)
{
    MaskedImageExtPtr image(new MaskedImageExt(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->at(x, y) = {grey, grey, grey, 0, 0, MaskedImage::CLEAR, 0};
    return image;
}

// Picture-like pixels with gradients, for distances that vary.
MaskedImageExtPtr sceneImage(int width, int height)
{
    const scene::Frame frame = scene::landscape(width, height);
    MaskedImageExtPtr image(new MaskedImageExt(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = frame.pixel(x, y);
            image->at(x, y) = {p[0], p[1], p[2], 0, 0, MaskedImage::CLEAR, 0};
        }
    }
    // Gradients are differences between neighbours, so they can only be computed once every pixel
    // has its colour.
    image->setGradients();
    return image;
}

// Fields used on their own report work units: no engine callback may be left over.
void resetProgress()
{
    CImageInpainterBase::cancel_flag = nullptr;
    CImageInpainterBase::progress_callback = nullptr;
    CImageInpainterBase::user_data = nullptr;
    CImageInpainterBase::progress_max = 0;
    // The counter keeps adding up across fields, and one test below compares it with an absolute
    // total.
    CImageInpainterBase::progress_curr = 0;
    CImageInpainterBase::progress_prev = 0;
    CImageInpainterBase::progress_step = 0;
}

// Restores the process-wide switch even when a test stops early at a failed ASSERT, so later tests
// do not run without gradients.
class GradientsFlag : public ::testing::Test
{
protected:
    void TearDown() override { MaskedImageExt::use_gradients = true; }
};

} // namespace

using PatchDistance = GradientsFlag;

TEST_F(PatchDistance, PositionsOutsideEitherImageCountAsMaximal)
{
    // Radius 4 spans 9 x 9 = 81 positions, of which only 5 x 5 = 25 lie inside at a corner. The
    // other 56 count in full: 65535 * 56 / 81 = 45308.1, truncated.
    const MaskedImageExtPtr image = uniformImage(20, 20, 100.0f);
    // Top-left corner of both images, radius 4: 56 of 81 positions are outside.
    EXPECT_EQ(MaskedImageExt::_distance(*image, 0, 0, *image, 0, 0, 4), 45308);
    EXPECT_EQ(MaskedImageExt::_distance(*image, 10, 10, *image, 12, 9, 4), 0);
    // Offsets -4..-1 leave the source and 0..4 leave the target, so all positions count in full.
    EXPECT_EQ(MaskedImageExt::_distance(*image, 20, 0, *image, 0, 0, 4), 65535);
}

TEST_F(PatchDistance, GradientsChangeTheScale)
{
    const MaskedImageExtPtr black = uniformImage(1, 1, 0.0f);
    const MaskedImageExtPtr white = uniformImage(1, 1, 255.0f);
    // 3 * 255^2 over 5 * 255^2 per position, or over 4 * 255^2 without gradients.
    EXPECT_EQ(MaskedImageExt::_distance(*black, 0, 0, *white, 0, 0, 0), 39321);
    MaskedImageExt::use_gradients = false;
    // 65535 * 3 / 4 = 49151.25, truncated. With gradients, 3 / 5 gives exactly 39321.
    EXPECT_EQ(MaskedImageExt::_distance(*black, 0, 0, *white, 0, 0, 0), 49151);
}

TEST_F(PatchDistance, AnyPixelThatIsNotClearMakesItUnusable)
{
    for (int code : {MaskedImage::MASKED, MaskedImage::FORBIDDEN, MaskedImage::PROCESSED}) {
        const MaskedImageExtPtr target = uniformImage(9, 9, 50.0f);
        const MaskedImageExtPtr source = uniformImage(9, 9, 50.0f);
        // This is offset (2, -2) from the centre (4, 4), the corner of the patch at radius 2 and
        // outside it at radius 1.
        target->at(6, 2).mask = static_cast<uint8_t>(code);
        EXPECT_EQ(MaskedImageExt::_distance(*target, 4, 4, *source, 4, 4, 2), 65535) << code;
        EXPECT_EQ(MaskedImageExt::_distance(*target, 4, 4, *source, 4, 4, 1), 0) << code;
        EXPECT_EQ(MaskedImageExt::_distance(*source, 4, 4, *target, 4, 4, 2), 65535) << code;
    }
}

// The full-size stage compares a target whose pixels to fill already hold a fill: their codes
// must not count there, the source's always do, and colours count the same either way (the
// column after the four-at-a-time ones included).
TEST_F(PatchDistance, AFilledTargetIsComparedOnItsColoursAndOnlySourceCodesCount)
{
    const MaskedImageExtPtr target = sceneImage(24, 24);
    const MaskedImageExtPtr source = sceneImage(24, 24);
    for (const bool gradients : {true, false}) {
        MaskedImageExt::use_gradients = gradients;
        // The reference is taken while both patches are clear. Later steps change codes only,
        // never colours or gradients, so any difference comes from the codes.
        const int known = MaskedImageExt::_distance(*target, 12, 12, *source, 9, 11, 4);
        // Radius 4 around column 12 covers columns 8..16, so these are the first, the middle and
        // the last one. The last is the ninth, left over after two groups of four.
        for (const int column : {8, 12, 16}) {
            target->at(column, 12).mask = MaskedImage::MASKED;
            EXPECT_EQ(MaskedImageExt::_distanceToFilled(*target, 12, 12, *source, 9, 11, 4, gradients), known)
                << column;
            EXPECT_EQ(MaskedImageExt::_distance(*target, 12, 12, *source, 9, 11, 4), 65535) << column;
            target->at(column, 12).mask = MaskedImage::CLEAR;
            // The patch centres (12, 12) and (9, 11) differ by (3, 1), so this source pixel is
            // compared with the target pixel changed above.
            source->at(column - 3, 11).mask = MaskedImage::MASKED;
            EXPECT_EQ(MaskedImageExt::_distanceToFilled(*target, 12, 12, *source, 9, 11, 4, gradients), 65535)
                << column;
            source->at(column - 3, 11).mask = MaskedImage::CLEAR;
        }
    }
}

TEST_F(PatchDistance, ABoundNeverChangesWhichCandidatesAreBelowIt)
{
    const MaskedImageExtPtr image = sceneImage(64, 48);
    for (int bound : {1, 50, 400, 3000, 20000, 65535}) {
        for (int i = 0; i < 400; ++i) {
            // The factors share no divisor with the image sizes, so every column and row comes up,
            // including those where the patch crosses the border.
            const int x = (i * 37) % 64, y = (i * 11) % 48;
            const int sx = (i * 53 + 7) % 64, sy = (i * 29 + 3) % 48;
            const int exact = MaskedImageExt::_distance(*image, x, y, *image, sx, sy, 4);
            // With a bound, the result is exact only when it is below the bound. Otherwise it may
            // be any value from the bound up, which is enough to reject a candidate.
            const int bounded = MaskedImageExt::_distance(*image, x, y, *image, sx, sy, 4, bound);
            if (exact < bound)
                EXPECT_EQ(bounded, exact) << x << "," << y << " to " << sx << "," << sy;
            else
                EXPECT_GE(bounded, bound);
        }
    }
}

TEST(NNFSeeding, FinerFieldStartsFromScaledCoarseMatches)
{
    const MaskedImageExtPtr coarseImage = sceneImage(4, 3);
    const MaskedImageExtPtr fineImage = sceneImage(8, 6);
    // The entries set below carry a made-up distance of 7, which shows whether a finer field
    // recomputes the distance or copies it.
    NNFPtr coarse(new NNF(coarseImage, coarseImage, 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            coarse->at(x, y) = {static_cast<int16_t>(3 - x), static_cast<int16_t>(y), 7};

    NNF fine(fineImage, fineImage, 1);
    resetProgress();
    fine.initialize(coarse);
    // A 2 x 2 block starts from the same doubled position, without its own offset.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const NNF::entry_t& e = fine.at(x, y);
            // Fine pixel (5, 3) belongs to coarse pixel (2, 1), whose match is (1, 1), so it
            // starts at (2, 2).
            EXPECT_EQ(e.x, 2 * (3 - x / 2));
            EXPECT_EQ(e.y, 2 * (y / 2));
            EXPECT_EQ(e.distance, fine.distance(x, y, e.x, e.y));
        }
    }

    NNF full(fineImage, fineImage, 1);
    full.initializeUpscaled(coarse);
    // Blocks keep their inner offsets, are limited to the image and copy the distance.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The same pixel (5, 3) now keeps its offset (1, 1) within the block and gets (3, 3).
            EXPECT_EQ(full.at(x, y).x, std::min(2 * (3 - x / 2) + x % 2, 7));
            EXPECT_EQ(full.at(x, y).y, 2 * (y / 2) + y % 2);
            EXPECT_EQ(full.at(x, y).distance, 7);
        }
    }
}

TEST(NNFMinimize, PixelsAwayFromTheHoleMapOntoThemselves)
{
    const MaskedImageExtPtr source = sceneImage(40, 30);
    // The hole is set before the copy is made, so target and source both have it.
    source->at(20, 15).mask = MaskedImage::MASKED;
    const MaskedImageExtPtr target = source->copy();
    NNFPtr field(new NNF(target, source, 2));
    resetProgress();
    field->randomize();
    // The radius equals the field's patch radius, so a flag tells whether the patch around that
    // pixel contains the hole.
    Inpaint::markMaskedNeighbourhoods(*source, 2);
    // This is a copy of the entry, taken before minimize can change the field.
    const NNF::entry_t seeded = field->at(20, 15);
    field->minimize(1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const NNF::entry_t& e = field->at(x, y);
            // Patches centred more than 2 pixels away do not contain the hole. Border pixels must
            // get 0 too, although _distance would not give that: at (0, 0) with radius 2, 16 of 25
            // positions are outside and count in full.
            if (std::abs(x - 20) > 2 || std::abs(y - 15) > 2) {
                ASSERT_EQ(e.x, x);
                ASSERT_EQ(e.y, y);
                ASSERT_EQ(e.distance, 0);
            }
        }
    }
    // The target patch still holds the MASKED pixel: nothing beats its random start.
    EXPECT_EQ(field->at(20, 15).x, seeded.x);
    EXPECT_EQ(field->at(20, 15).y, seeded.y);
    EXPECT_EQ(field->at(20, 15).distance, 65535);
}

TEST(NNFMinimize, AnIterationWithoutImprovementEndsItAndReportsTheRest)
{
    // Every target patch touches the hole, so no candidate ever improves.
    const MaskedImageExtPtr source = sceneImage(12, 10);
    // With every even column and row masked, each 3 x 3 patch holds at least one MASKED pixel,
    // even at the borders.
    for (int y = 0; y < 10; y += 2)
        for (int x = 0; x < 12; x += 2)
            source->at(x, y).mask = MaskedImage::MASKED;
    NNFPtr field(new NNF(source->copy(), source, 1));
    resetProgress();
    field->randomize();
    Inpaint::markMaskedNeighbourhoods(*source, 1);
    EXPECT_TRUE(field->minimize(4));
    // 120 pixels count once for the random start and twice for each of the 4 iterations asked for:
    // 120 + 960 = 1080. The total must be reached even though the work ends early, or progress
    // would stop short of its end.
    EXPECT_EQ(CImageInpainterBase::progress_curr, 12u * 10u + 12u * 10u * 2u * 4u);
}

TEST(NNFMinimize, MaskedNeighbourhoodFlagsMatchContainsMasked)
{
    MaskedImageExtPtr image = sceneImage(23, 17);
    for (auto [x, y] : {std::pair{0, 0}, {22, 16}, {11, 3}, {12, 3}, {5, 14}})
        image->at(x, y).mask = MaskedImage::MASKED;
    // A FORBIDDEN pixel must not set the flag, as only MASKED is searched for.
    image->at(17, 8).mask = MaskedImage::FORBIDDEN;
    // Radius 0 flags just the masked pixels themselves. Larger radii make neighbourhoods overlap
    // and cross the image borders.
    for (int radius : {0, 1, 3, 5}) {
        Inpaint::markMaskedNeighbourhoods(*image, radius);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(image->at(x, y).holds_masked != 0, image->containsMasked(x, y, radius, MaskedImage::MASKED))
                    << x << "," << y << " radius " << radius;
    }
}

// Seeding may leave out distances away from holes because minimize maps those pixels onto
// themselves with distance 0, whatever they held before.
TEST(NNFSeeding, SkippingDistancesAwayFromHolesEndsInTheSameField)
{
    // A coarse field that was minimized, then two finer fields seeded from it.
    const MaskedImageExtPtr fine = sceneImage(48, 36);
    for (int y = 14; y < 22; ++y)
        for (int x = 20; x < 27; ++x)
            fine->at(x, y).mask = MaskedImage::MASKED;
    const MaskedImageExtPtr coarse = fine->downsample<MaskedImageExt>(24, 18, 1.0f);
    resetProgress();
    NNFPtr coarseField(new NNF(coarse->copy(), coarse, 2));
    coarseField->randomize();
    Inpaint::markMaskedNeighbourhoods(*coarse, 2);
    coarseField->minimize(2);

    // The flags have to be in place before initialize, since one of the two seedings depends on
    // where the holes are.
    Inpaint::markMaskedNeighbourhoods(*fine, 2);
    NNF::entry_t results[2][48 * 36];
    const NNF::Seeding seedings[2] = {NNF::Seeding::AllDistances, NNF::Seeding::NearHolesOnly};
    for (int i = 0; i < 2; ++i) {
        NNFPtr field(new NNF(fine->copy(), fine, 2));
        field->initialize(coarseField, seedings[i]);
        // Both runs must draw the same random candidates. Without the restart, the second would
        // continue the sequence and could end in other matches even with equal seeds.
        xorshf96_reset();
        field->minimize(3);
        // Copies the whole field from its first row, which relies on the rows lying one after
        // another in memory.
        std::copy(field->row(0), field->row(0) + 48 * 36, results[i]);
    }
    for (int p = 0; p < 48 * 36; ++p) {
        ASSERT_EQ(results[0][p].x, results[1][p].x) << p;
        ASSERT_EQ(results[0][p].y, results[1][p].y) << p;
        ASSERT_EQ(results[0][p].distance, results[1][p].distance) << p;
    }
}
