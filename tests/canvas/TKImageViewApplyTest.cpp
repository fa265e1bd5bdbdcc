#include "canvas/TKImageViewTestSupport.h"

#include "platform/graphics/Bitmap.h"

#include <QTransform>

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
    ASSERT_EQ(out.size(), QSize(41, 43));
    // Rows of the result start at the top: the crop's top row is image row (50 - 4 - 43).
    EXPECT_EQ(out.pixel(0, 0), fine(5, 50 - 4 - 43));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(L.minX() + 5, L.minY() + 4, 41, 43));
}

TEST_F(ApplyTest, CutsTheSizeTheLabelShows)
{
    // A dragged rectangle lies on fractions of pixels; the label and the size fields round its
    // size, and so does the cut (a truncated cut was one pixel short of what they showed).
    const struct
    {
        double scale, width, height;
    } cases[] = {{1.0, 40.6, 41.4}, {0.25, 250.4, 100.9}, {0.3, 100.0, 50.2}, {0.17, 399.96, 120.08}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.scale << ": " << t.width << " x " << t.height);
        view->setImage(makeImage(4000, 3000));
        view->setScale(t.scale);
        view->imageLayer()->setFrame(Rect(0, 0, 4000 * t.scale, 3000 * t.scale));
        view->setCropFrame(Rect(3.3, 2.7, t.width, t.height));
        delegate.resolutions.clear();
        render();
        ASSERT_FALSE(delegate.resolutions.empty());
        const auto [shownWidth, shownHeight] = delegate.resolutions.back();
        ASSERT_TRUE(view->applyCrop());
        const QImage out = imagePixels(*view->image());
        EXPECT_EQ(out.width(), int(shownWidth));
        EXPECT_EQ(out.height(), int(shownHeight));
    }
}

TEST_F(ApplyTest, AppliesTheRectangleAsDrawnWithinItsLimits)
{
    // A rectangle below 40 pixels each way is drawn 40 by 40 about its centre, and so applied,
    // as far as the 40 x 30 photo reaches.
    const Rect L = view->imageLayer()->frame();
    view->setCropFrame(Rect(L.minX() + 10, L.minY(), 20, 30));
    EXPECT_EQ(view->limitedCropFrame(), L);
    view->applyCrop();
    EXPECT_EQ(imagePixels(*view->image()).size(), QSize(40, 30));
}

TEST_F(ApplyTest, StraighteningKeepsTheCutInsideThePhoto)
{
    // One colour everywhere: any pixel from beyond the turned photo's edge would differ.
    const auto plain = [](int, int) { return 0xff40c080u; };
    for (const double degrees : {10.0, -3.5, 0.1, 20.0}) {
        view->setImageAnimated(makeImage(120, 90, plain), false);
        view->rotateImageForCropToAngle(degrees);
        // Asking for the whole turned bounding box still cuts inside the photo.
        view->setCropFrame(view->imageLayer()->frame());
        ASSERT_TRUE(view->applyCrop()) << degrees;
        const QImage out = imagePixels(*view->image());
        EXPECT_LT(out.width(), 120) << degrees;
        EXPECT_GT(out.width(), 60) << degrees;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), plain(0, 0)) << degrees << ": " << x << "," << y;
        EXPECT_EQ(view->rotationAngle(), 0);
    }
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
    // 403.6 x 203.6 pixels: the size shown, 404 x 204, is cut.
    ASSERT_EQ(out.size(), QSize(404, 204));
    // Pixels (41, 82) to (444, 285) counted from the bottom; rows of `out` from the top.
    EXPECT_EQ(out.pixel(0, 0), coordinates(41, 2999 - 285));
    EXPECT_EQ(out.pixel(403, 203), coordinates(444, 2999 - 82));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(41 * 0.25, 82 * 0.25, 404 * 0.25, 204 * 0.25));
}

} // namespace

namespace {

std::uint32_t unique(int x, int y)
{
    return 0xff000000u | (std::uint32_t(x) << 12) | std::uint32_t(y);
}

TEST_F(CanvasFixture, TurnsAndFlipsAreExactPermutations)
{
    // Each case as the crop toolbar gives it: the angle (clockwise, quarters) and the mirrors.
    const QImage source = imagePixels(*makeImage(1600, 1000, unique));
    for (const double degrees : {0.0, 90.0, -90.0, 180.0})
        for (const bool flipH : {false, true})
            for (const bool flipV : {false, true}) {
                if (degrees == 0 && !flipH && !flipV)
                    continue;
                view->setImageAnimated(makeImage(1600, 1000, unique), false);
                view->setCropToolOn(true);
                view->rotateImageForCropToAngleAnimated(true, degrees);
                view->zoomToFitAnimated(true);
                if (flipH)
                    view->flipHorizontalAnimated(true);
                if (flipV)
                    view->flipVerticalAnimated(true);
                ASSERT_TRUE(view->applyCrop());
                // Mirrored, then turned clockwise on screen (y down: Qt's positive angle).
                const QImage expected = source.mirrored(flipH, flipV).transformed(QTransform().rotate(degrees));
                const QImage out = imagePixels(*view->image());
                ASSERT_EQ(out.size(), expected.size()) << degrees << " " << flipH << flipV;
                EXPECT_TRUE(out == expected) << degrees << " " << flipH << flipV;
                view->setCropToolOn(false);
            }
}

TEST_F(CanvasFixture, TheRotateToolTurnsByWholeQuarters)
{
    const auto image = makeImage(30, 20, unique);
    const QImage source = imagePixels(*image);
    for (const double degrees : {90.0, -90.0, 180.0, 270.0}) {
        const auto turned = TKImageView::rotatedImageWithAngle(image, degrees);
        // Counter-clockwise on screen: Qt's negative angle.
        EXPECT_TRUE(imagePixels(*turned) == source.transformed(QTransform().rotate(-degrees))) << degrees;
    }
}

TEST_F(CanvasFixture, CroppingAnUprightPhotoCopiesItsPixels)
{
    view->setImageAnimated(makeImage(1440, 900, unique), false);
    view->setCropToolOn(true);
    const Rect L = view->imageLayer()->frame();
    const double s = view->scale();
    // 300 x 200 pixels from (101, 57) counted from the lower left, in points at a fitted scale.
    view->setCropFrame(Rect(L.minX() + 101 * s, L.minY() + 57 * s, 300 * s, 200 * s));
    ASSERT_TRUE(view->applyCrop());
    const QImage out = imagePixels(*view->image());
    EXPECT_TRUE(out == imagePixels(*makeImage(1440, 900, unique)).copy(101, 900 - 57 - 200, 300, 200));
}

} // namespace
