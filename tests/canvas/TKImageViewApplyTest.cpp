#include "canvas/TKImageViewTestSupport.h"

#include "platform/graphics/Bitmap.h"

namespace {

std::uint32_t gradient(int x, int y)
{
    return 0xff000000u | (std::uint32_t(x * 5) << 16) | (std::uint32_t(y * 7) << 8) | 0x40u;
}

// A 40 x 30 image at scale 1, crop tool on.
struct ApplyTest : CanvasFixture
{
    ApplyTest()
    {
        view->setImageAnimated(makeImage(40, 30, gradient), false);
        view->setCropToolOn(true);
    }
};

TEST_F(ApplyTest, FullRectangleKeepsThePixels)
{
    EXPECT_TRUE(view->applyCrop());
    const QImage out = imagePixels(*view->image());
    ASSERT_EQ(out.size(), QSize(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(out.pixel(x, y), gradient(x, y)) << x << "," << y;
}

TEST_F(ApplyTest, BothFlipsTurnByHalf)
{
    view->flipHorizontalAnimated(false);
    view->flipVerticalAnimated(false);
    view->applyCrop();
    const QImage out = imagePixels(*view->image());
    ASSERT_EQ(out.size(), QSize(40, 30));
    EXPECT_EQ(out.pixel(0, 0), gradient(39, 29));
    EXPECT_EQ(out.pixel(39, 29), gradient(0, 0));
    EXPECT_FALSE(view->isFlippedHorizontal());
    EXPECT_FALSE(view->isFlippedVertical());
    EXPECT_FALSE(view->haveChanges());
    EXPECT_TRUE(view->imageLayer()->affineTransform().isIdentity());
}

TEST_F(ApplyTest, CutsAtRoundedPixelsAndPlacesTheNewLayer)
{
    // Room for a rectangle above the 40-pixel minimum: 60 x 50.
    const auto fine = [](int x, int y) {
        return 0xff000000u | (std::uint32_t(x * 4) << 16) | (std::uint32_t(y * 5) << 8) | 0x40u;
    };
    view->setImageAnimated(makeImage(60, 50, fine), false);
    const Rect L = view->imageLayer()->frame();
    view->setCropFrame(Rect(L.minX() + 5.4, L.minY() + 3.6, 40.9, 42.9));
    view->applyCrop();
    const QImage out = imagePixels(*view->image());
    ASSERT_EQ(out.size(), QSize(40, 42));
    // Rows of the result start at the top: the crop's top row is image row (50 - 4 - 42).
    EXPECT_EQ(out.pixel(0, 0), fine(5, 50 - 4 - 42));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(L.minX() + 5, L.minY() + 4, 40, 42));
}

TEST_F(ApplyTest, AppliesTheRectangleAsDrawnWithinItsLimits)
{
    // A rectangle below 40 pixels each way is drawn 40 by 40 about its centre, and so applied
    // (cut by the image's own edges).
    const Rect L = view->imageLayer()->frame();
    view->setCropFrame(Rect(L.minX() + 10, L.minY(), 20, 30));
    EXPECT_EQ(view->limitedCropFrame(), Rect(L.minX(), L.minY() - 5, 40, 40));
    view->applyCrop();
    EXPECT_EQ(imagePixels(*view->image()).size(), QSize(40, 30));
}

TEST_F(ApplyTest, StraighteningLeavesOpaqueCorners)
{
    view->rotateImageForCropToAngle(10);
    view->setCropFrame(view->imageLayer()->frame());
    view->applyCrop();
    const QImage out = imagePixels(*view->image());
    EXPECT_GT(out.width(), 40);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    EXPECT_EQ(view->rotationAngle(), 0);
}

} // namespace

namespace {

TEST_F(ApplyTest, RectangleOffTheImageKeepsEverything)
{
    auto image = view->image();
    view->flipHorizontalAnimated(false);
    const Rect L = view->imageLayer()->frame();
    view->setCropFrame(Rect(L.maxX() + 50, L.minY(), 20, 20));
    EXPECT_FALSE(view->applyCrop());
    EXPECT_EQ(view->image(), image);
    EXPECT_TRUE(view->isFlippedHorizontal());
    EXPECT_FALSE(view->imageLayer()->affineTransform().isIdentity());
}

} // namespace

namespace {

using LargeApplyTest = CanvasFixture;

std::uint32_t coordinates(int x, int y)
{
    return 0xff000000u | (std::uint32_t(x & 255) << 16) | (std::uint32_t(y & 255) << 8)
           | std::uint32_t(((x >> 8) << 4) | (y >> 8));
}

TEST_F(LargeApplyTest, QuarterScaleRectangleIsCutAtRoundedPixels)
{
    view->setImage(makeImage(4000, 3000, coordinates));
    view->setScale(0.25);
    view->imageLayer()->setFrame(Rect(0, 0, 1000, 750));
    view->setCropFrame(Rect(10.2, 20.6, 100.9, 50.9));
    ASSERT_TRUE(view->applyCrop());
    const QImage out = imagePixels(*view->image());
    ASSERT_EQ(out.size(), QSize(403, 203));
    // Pixels (41, 82) to (443, 284) counted from the bottom; rows of `out` from the top.
    EXPECT_EQ(out.pixel(0, 0), coordinates(41, 2999 - 284));
    EXPECT_EQ(out.pixel(402, 202), coordinates(443, 2999 - 82));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(41 * 0.25, 82 * 0.25, 403 * 0.25, 203 * 0.25));
}

} // namespace
