/*
 * Checks the layout and zeroed contents of a small ARGB context, then two requests that must fail.
 * A failure comes back as an empty result with its own message on standard error.
 */
#include "kit/CreateARGBBitmapContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

TEST(CreateARGBBitmapContext, MakesAZeroedARGBBufferWithTightRows)
{
    auto context = CreateARGBBitmapContext(3, 2);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->bytesPerRow(), 12u);
    EXPECT_TRUE(std::all_of(context->data(), context->data() + 24, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(context->format(), PixelFormat::argb8());

    // Drawing opaque red into the top-left pixel: byte 0 alpha, then red, green, blue, and
    // the top row first in memory.
    context->setFillColor(1, 0, 0, 1);
    // y counts upwards, so y 1 of a context 2 high is the top row, which starts at byte 0.
    context->fillRect(Rect(0, 1, 1, 1));
    const std::uint8_t* p = context->data();
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(context->data()[12], 0); // bottom row untouched
}

TEST(CreateARGBBitmapContext, ReportsFailuresOnStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateARGBBitmapContext(0, 5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Context not created!");

    testing::internal::CaptureStderr();
    // At four bytes a pixel, one row of this width already overflows `std::size_t`.
    EXPECT_FALSE(CreateARGBBitmapContext(std::numeric_limits<std::size_t>::max() / 2, 3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory not allocated!");
}
