/*
 * Checks the basic image: its initial state, full copies, the instance count, gradients and the
 * search for a mask code around a pixel. Gradient tests paint grey columns, call setGradients once
 * colours and masks are in place, and compare the stored bytes with differences worked out by
 * hand. Mask codes matter there, since a pixel to fill must not affect the gradients of its
 * neighbours.
 */
#include "engine/MaskedImage.h"

#include <gtest/gtest.h>

namespace {

// Equal channels make the luma equal to the value. The mask code and the other fields stay as they
// are.
void setGrey(MaskedImage& image, int x, int y, float value)
{
    MaskedImage::pixel_t& p = image.at(x, y);
    p.red = p.green = p.blue = value;
}

} // namespace

TEST(MaskedImage, NewImageIsBlackClearAndCounted)
{
    // Counting from the current value keeps the test independent of images that are alive
    // elsewhere.
    const int before = MaskedImage::instances;
    {
        MaskedImage image(3, 2);
        EXPECT_EQ(MaskedImage::instances, before + 1);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const MaskedImage::pixel_t& p = image.at(x, y);
                EXPECT_EQ(p.red + p.green + p.blue, 0.0f);
                EXPECT_EQ(p.mask, MaskedImage::CLEAR);
                EXPECT_EQ(p.grad_x + p.grad_y + p.holds_masked, 0);
            }
        }
        MaskedImagePtr copy = image.copy();
        EXPECT_EQ(MaskedImage::instances, before + 2);
    }
    // The inner scope has ended, so both the image and its copy must have left the count.
    EXPECT_EQ(MaskedImage::instances, before);
}

TEST(MaskedImage, CopyTakesEveryPixelRecord)
{
    MaskedImage image(2, 2);
    image.at(1, 1) = {10.0f, 20.0f, 30.0f, 4, 5, MaskedImage::FORBIDDEN, 1};
    const MaskedImage copy(image);
    const MaskedImage::pixel_t& p = copy.at(1, 1);
    EXPECT_EQ(p.blue, 30.0f);
    EXPECT_EQ(p.grad_y, 5);
    EXPECT_EQ(p.mask, MaskedImage::FORBIDDEN);
    EXPECT_EQ(p.holds_masked, 1);
}

// The stored gradient is 16 times the absolute luma difference, limited to 255: 10 to 12 gives 32,
// 0 to 15.5 gives 248, 0 to 16 would give 256 and is cut to 255, and the falling step from 50 to 0
// gives 255 as well.
TEST(MaskedImage, GradientsUseClampedNeighboursAndSaturate)
{
    struct Case
    {
        float column0;
        float column1;
        int expectedAtColumn0;
    };
    // Luma of grey g is g (0.299 + 0.587 + 0.114 = 1).
    for (const Case& c : {Case{10.0f, 12.0f, 32}, Case{0.0f, 15.5f, 248}, Case{0.0f, 16.0f, 255},
                          Case{50.0f, 0.0f, 255}}) {
        MaskedImage image(3, 2);
        for (int y = 0; y < 2; ++y) {
            setGrey(image, 0, y, c.column0);
            setGrey(image, 1, y, c.column1);
            setGrey(image, 2, y, c.column1);
        }
        image.setGradients();
        // Column 0 is its own left neighbour; rows are equal, so no vertical gradient.
        EXPECT_EQ(image.at(0, 0).grad_x, c.expectedAtColumn0) << c.column0 << " -> " << c.column1;
        EXPECT_EQ(image.at(0, 1).grad_y, 0);
        // The last column is its own right neighbour and its left one has the same grey, so the
        // difference is 0.
        EXPECT_EQ(image.at(2, 1).grad_x, 0);
    }
}

TEST(MaskedImage, GradientsReadOnlyKnownNeighbours)
{
    // A row of greys 10, 20, h, 40, 50 with the middle pixel to fill: whatever h holds, its
    // neighbours take one-sided differences and the pixel itself gets none.
    struct Case
    {
        int code; // of the middle pixel
        float hidden;
        int gradients[5];
    };
    // With a MASKED middle, column 1 can only use 20 - 10, which gives 10 * 16 = 160. With a
    // readable middle of 30 it uses 30 - 10, and 20 * 16 = 320 is cut to 255. Columns 0 and 4 do
    // not touch the middle and stay at 160.
    const Case cases[] = {
        {MaskedImage::MASKED, 0.0f, {160, 160, 0, 160, 160}},
        {MaskedImage::MASKED, 255.0f, {160, 160, 0, 160, 160}},
        // A forbidden pixel's colour is part of the picture.
        {MaskedImage::FORBIDDEN, 30.0f, {160, 255, 255, 255, 160}},
        {MaskedImage::CLEAR, 30.0f, {160, 255, 255, 255, 160}},
    };
    for (const Case& c : cases) {
        MaskedImage image(5, 3);
        const float greys[5] = {10.0f, 20.0f, c.hidden, 40.0f, 50.0f};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x)
                setGrey(image, x, y, greys[x]);
        }
        // The pixel above and below the middle one are to fill too: no vertical difference.
        image.at(2, 0).mask = MaskedImage::MASKED;
        image.at(2, 1).mask = static_cast<uint8_t>(c.code);
        image.at(2, 2).mask = MaskedImage::MASKED;
        image.setGradients();
        SCOPED_TRACE(testing::Message() << "code " << c.code << " hidden " << c.hidden);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(image.at(x, 1).grad_x, c.gradients[x]) << x;
            EXPECT_EQ(image.at(x, 1).grad_y, 0) << x;
        }
    }
}

TEST(MaskedImage, ContainsMaskedLooksOnlyInsideTheImage)
{
    MaskedImage image(6, 6);
    image.at(2, 2).mask = MaskedImage::MASKED;
    image.at(5, 5).mask = MaskedImage::FORBIDDEN;
    // The area searched is a square: (2, 2) is its corner at radius 2, although it is about 2.8
    // pixels away.
    EXPECT_TRUE(image.containsMasked(0, 0, 2, MaskedImage::MASKED));
    EXPECT_FALSE(image.containsMasked(0, 0, 1, MaskedImage::MASKED));
    EXPECT_TRUE(image.containsMasked(5, 5, 0, MaskedImage::FORBIDDEN));
    // Radius 2 reaches back to column and row 3 only, and the FORBIDDEN pixel at the centre does
    // not count as MASKED.
    EXPECT_FALSE(image.containsMasked(5, 5, 2, MaskedImage::MASKED));
    EXPECT_TRUE(image.containsMasked(5, 5, 3, MaskedImage::FORBIDDEN));
}
