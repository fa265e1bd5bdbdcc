/*
 * Checks how images are shrunk and enlarged. Sources are filled so that a pixel's colour tells its
 * position, which lets the expected averages and copied pixels be worked out by hand. Downsampling
 * averages the clear pixels of a widened box, marks boxes that have none, and returns null if no
 * clear pixel is found at all. Upscaling copies the nearest record and can be cancelled through a
 * shared flag. The instance counts at the end of two tests show that abandoned results are
 * released.
 */
#include "engine/CImageInpainterBase.h"
#include "engine/MaskedImageExt.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace {

// Red is ten times the column and green ten times the row, so a result's colour shows which source
// pixels went into it. The column is also stored as grad_x, in eight bits, so widths must stay
// below 257.
MaskedImageExtPtr filledImage(int width, int height, int code)
{
    MaskedImageExtPtr image(new MaskedImageExt(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->at(x, y) = {10.0f * x, 10.0f * y, 1.0f, static_cast<uint8_t>(x), 0,
                               static_cast<uint8_t>(code), 0};
    return image;
}

void expectMarker(const MaskedImage::pixel_t& p, int code)
{
    EXPECT_EQ(p.mask, code);
    EXPECT_EQ(p.red, 0.0f);
    EXPECT_EQ(p.green, 255.0f);
    EXPECT_EQ(p.blue, 0.0f);
}

// Upscaling checks the process-wide cancel byte, which an earlier run may have left pointing anywhere.
class MaskedImageUpscale : public ::testing::Test
{
protected:
    void SetUp() override { CImageInpainterBase::cancel_flag = nullptr; }
    // The cancel test points the flag at a local variable, so it must be reset before another test
    // reads it.
    void TearDown() override { CImageInpainterBase::cancel_flag = nullptr; }
};

} // namespace

TEST(MaskedImageDownsample, BoxesWithoutClearPixelsAreMarked)
{
    // 4 x 4 to 2 x 2, widening 1: box (0, 0) reads source 0..2 x 0..2, box (1, 1) reads 1..3 x 1..3.
    MaskedImageExtPtr source = filledImage(4, 4, MaskedImage::MASKED);
    source->at(3, 3).mask = MaskedImage::CLEAR;
    MaskedImageExtPtr small = source->downsample<MaskedImageExt>(2, 2, 1.0f);
    ASSERT_TRUE(small);
    expectMarker(small->at(0, 0), MaskedImage::MASKED);
    EXPECT_EQ(small->at(1, 1).mask, MaskedImage::CLEAR);
    EXPECT_EQ(small->at(1, 1).red, 30.0f); // the one CLEAR pixel's colour

    // One FORBIDDEN pixel among eight MASKED ones decides the marker of the whole box.
    source->at(1, 1).mask = MaskedImage::FORBIDDEN;
    small = source->downsample<MaskedImageExt>(2, 2, 1.0f);
    expectMarker(small->at(0, 0), MaskedImage::FORBIDDEN);
}

TEST(MaskedImageDownsample, AveragesClearPixelsOfTheWidenedBox)
{
    // Halving 5 columns (ratio 2.5): column 0 reads source columns 0..3, column 1 reads 1..4.
    MaskedImageExtPtr source = filledImage(5, 2, MaskedImage::CLEAR);
    source->at(2, 0).grad_x = 3;
    MaskedImageExtPtr small = source->downsample<MaskedImageExt>(2, 1, 1.0f);
    ASSERT_TRUE(small);
    // Columns 0..3 average (0 + 10 + 20 + 30) / 4 = 15, columns 1..4 give 25, and rows 0 and 1
    // give green 5.
    EXPECT_EQ(small->at(0, 0).red, 15.0f);
    EXPECT_EQ(small->at(1, 0).red, 25.0f);
    EXPECT_EQ(small->at(0, 0).green, 5.0f);
    EXPECT_EQ(small->at(0, 0).grad_x, 1); // (0+0+1+1+3+2+3+3) / 8 = 1.625, truncated
    // Widening 2.5 reaches the whole source from both columns.
    small = source->downsample<MaskedImageExt>(2, 1, 2.5f);
    EXPECT_EQ(small->at(0, 0).red, 20.0f);
    EXPECT_EQ(small->at(1, 0).red, 20.0f);
}

TEST(MaskedImageDownsample, FindsClearPixelsOnlyInTheLastRowsWhateverTheSplit)
{
    // Only the last of 300 result rows can find a clear pixel, so a part of the work that finds
    // none must not decide the outcome for the others.
    MaskedImageExtPtr source = filledImage(8, 600, MaskedImage::MASKED);
    for (int x = 0; x < 8; ++x)
        source->at(x, 599).mask = MaskedImage::CLEAR;
    for (int threads : {1, 4, 32}) {
        // The limit holds only while this object lives, so each pass sets its own.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_TRUE(source->downsample<MaskedImageExt>(4, 300, 1.0f)) << threads;
    }
    for (int x = 0; x < 8; ++x)
        source->at(x, 599).mask = MaskedImage::FORBIDDEN;
    EXPECT_FALSE(source->downsample<MaskedImageExt>(4, 300, 1.0f));
    // Only the source is left: the earlier results were temporaries, and the failed one is freed
    // too.
    EXPECT_EQ(MaskedImage::instances, 1);
}

TEST_F(MaskedImageUpscale, RoundsToTheNearestSourcePixel)
{
    struct Case
    {
        int from;
        int to;
        std::vector<int> rows;
    };
    // Row i reads i * from / to, with halves rounded up and the result kept within the last row.
    // For 2 to 4, positions 0, 0.5, 1 and 1.5 give 0, 1, 1 and 1, as the final 2 is limited to 1.
    const Case cases[] = {{2, 4, {0, 1, 1, 1}}, {3, 6, {0, 1, 1, 2, 2, 2}}};
    for (const Case& c : cases) {
        MaskedImageExtPtr source = filledImage(c.from, c.from, MaskedImage::CLEAR);
        source->at(0, 0).mask = MaskedImage::MASKED;
        source->at(0, 0).holds_masked = 1;
        const MaskedImageExtPtr big = source->upscale<MaskedImageExt>(c.to, c.to);
        for (int i = 0; i < c.to; ++i) {
            EXPECT_EQ(big->at(0, i).green, 10.0f * c.rows[i]) << c.from << " to " << c.to << " row " << i;
            EXPECT_EQ(big->at(i, 0).red, 10.0f * c.rows[i]) << c.from << " to " << c.to << " column " << i;
        }
        // The whole record is copied.
        EXPECT_EQ(big->at(0, 0).mask, MaskedImage::MASKED);
        EXPECT_EQ(big->at(0, 0).holds_masked, 1);
    }
}

TEST_F(MaskedImageUpscale, StopsBetweenRowsWhenCancelled)
{
    unsigned char cancel = 1;
    CImageInpainterBase::cancel_flag = &cancel;
    const MaskedImageExtPtr source = filledImage(3, 3, MaskedImage::CLEAR);
    EXPECT_THROW(source->upscale<MaskedImageExt>(6, 6), CImageInpainterBase::ExceptionCancel);
    // The unfinished result is released when the exception leaves upscale, so only the source is
    // counted.
    EXPECT_EQ(MaskedImage::instances, 1);
}
