/*
 * Checks how the crop rectangle is sized, shaped and held inside the photo, both upright and
 * straightened. The rectangle is kept in view points, so the tests multiply by the view's scale to
 * turn photo pixels into points and divide to come back. Some tests set the rectangle directly,
 * others go through a proportion choice, a typed size or simulated mouse events, and then read it
 * back. The proportion cases go on to apply the crop and compare the pixels cut with the size
 * announced beforehand.
 */
#include "canvas/TKImageViewTestSupport.h"

#include "platform/foundation/Dispatch.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

// A 3000 x 2000 image fitted at a third (1000 x 667 points), crop tool on.
struct CropTest : CanvasFixture
{
    CropTest()
    {
        // Not animated, so that a test can read the layer's final frame and the scale straight
        // away.
        view->setImageAnimated(makeImage(3000, 2000), false);
        view->setCropToolOn(true);
    }
};

TEST_F(CropTest, PixelSizeIsRoundedPointsOverScale)
{
    view->setScale(0.5);
    view->setCropFrame(Rect(10, 10, 100, 100));
    EXPECT_EQ(view->cropWidthInPixels(), 200u);
    // The rectangle stays 100 points wide while the scale changes, so only its pixel count moves:
    // 100 / 0.3 = 333.3, rounded to 333.
    view->setScale(0.3);
    EXPECT_EQ(view->cropWidthInPixels(), 333u);
    EXPECT_EQ(view->ltCornerPosition(), (Point{10, 10}));
    EXPECT_EQ(view->rbCornerPosition(), (Point{110, 110}));
}

TEST_F(CropTest, AspectChoices)
{
    view->setProportionsConstrain(8);
    EXPECT_EQ(view->proportionsConstrainAspect(), (Point{3000, 2000}));
    EXPECT_EQ(view->proportionsConstrainText(), QStringLiteral("Image Size"));
    view->setCropFrame(Rect(100, 100, 300, 200));
    view->setProportionsConstrain(7);
    // The largest 16:9 rectangle on the photo: its whole width, on its centre.
    const Rect c = view->cropFrame();
    const Rect image = view->imageLayer()->frame();
    // In whole pixels of the photo.
    EXPECT_NEAR(c.width() / c.height(), 16.0 / 9.0, 1e-3);
    // The tolerance is one photo pixel expressed in points, because fitting to whole pixels may
    // move the width by that much.
    EXPECT_NEAR(c.width(), image.width(), view->scale());
    EXPECT_NEAR(c.midX(), image.midX(), 1e-9);
    EXPECT_NEAR(c.midY(), image.midY(), 1e-9);
    // Choice 0 drops the label but keeps the last aspect, 16:9, and leaves the rectangle's size as
    // it was.
    view->setProportionsConstrain(0);
    EXPECT_EQ(view->proportionsConstrainAspect(), (Point{16, 9}));
    EXPECT_EQ(view->proportionsConstrainText(), QStringLiteral("?:?"));
    EXPECT_EQ(view->cropFrame().size, c.size);
}

TEST_F(CropTest, ConstrainedSizeWidthOrHeightLeads)
{
    view->setProportionsConstrain(7);
    // The comparison is exact, so the expected ratio passes through float too; a ratio held in
    // double would differ in the last digits. Width leads here, 160 giving about 90.
    EXPECT_EQ(view->calcConstrainedSize(Rect(0, 0, 160, 10)).height, 160 / double(float(16.0 / 9.0)));
    view->setProportionsConstrain(6);
    // For an upright shape height leads: 160 high gives about 90 wide.
    EXPECT_EQ(view->calcConstrainedSize(Rect(0, 0, 10, 160)).width, double(float(9.0 / 16.0)) * 160);
    view->setProportionsConstrain(0);
    const double scale = view->scale();
    const Size s = view->calcConstrainedSize(Rect(0, 0, 5000 * scale, 100));
    // Without a proportion each side is limited on its own. The width stops at the photo's
    // diagonal, sqrt(3000² + 2000²) = 3605.6, rounded to 3606 pixels, and the height stays.
    EXPECT_EQ(s.width, 3606 * scale);
    EXPECT_EQ(s.height, 100);
}

TEST_F(CropTest, CropButtonStates)
{
    const Rect image = view->imageLayer()->frame();
    // Emptied so that back() can only return a state reported from here on.
    delegate.cropButtonStates.clear();
    view->setCropFrame(image);
    view->validateCropButton();
    EXPECT_FALSE(delegate.cropButtonStates.back());

    view->rotateImageForCropToAngle(1);
    // Nothing calls validateCropButton after this turn; the report has to follow from the turn
    // itself once the test clock has moved on.
    Dispatch::advanceClock(0.2s);
    EXPECT_TRUE(delegate.cropButtonStates.back());

    view->setCropFrame(Rect(image.maxX() + 10, image.minY(), 10, 10));
    view->validateCropButton();
    EXPECT_FALSE(delegate.cropButtonStates.back());

    view->rotateImageForCropToAngle(0);
    view->setCropFrame(image.insetBy(10, 10));
    view->validateCropButton();
    EXPECT_TRUE(delegate.cropButtonStates.back());
    // A smaller rectangle enables the button but does not count as a change to the photo until it
    // is applied.
    EXPECT_FALSE(view->haveChanges());
}

TEST_F(CropTest, TypedSizesKeepTheCentreWithinThePhoto)
{
    const Rect image = view->imageLayer()->frame();
    const double s = view->scale();
    // Typed sizes are in photo pixels, hence the factor s in the expected width.
    view->setCropSize({1000, 100});
    Rect c = view->cropFrame();
    EXPECT_NEAR(c.midX(), image.midX(), 1e-9);
    EXPECT_NEAR(c.midY(), image.midY(), 1e-9);
    EXPECT_NEAR(c.width(), 1000 * s, 1e-9);
    // Wider than the photo: as wide as the photo, still on the same centre.
    view->setCropSize({5000, 100});
    c = view->cropFrame();
    EXPECT_NEAR(c.midX(), image.midX(), 1e-9);
    EXPECT_NEAR(c.width(), image.width(), 1e-9);
    // The height keeps its 100 pixels: with no proportion chosen, limiting the width does not
    // scale the other side.
    EXPECT_NEAR(c.height(), 100 * s, 1e-9);
}

} // namespace

namespace {

// A photo whose every pixel tells where it came from.
std::uint32_t whereFrom(int x, int y)
{
    // Twelve bits for each coordinate keep positions up to 4095 distinct, and full alpha keeps the
    // colour bits unchanged by premultiplying.
    return 0xff000000u | (std::uint32_t(x & 0xfff) << 12) | std::uint32_t(y & 0xfff);
}

// A photo size, the proportion choice, and the pixel size expected after applying it.
struct ProportionCase
{
    int width, height, proportion;
    QSize applied;
};

TEST_F(CanvasFixture, AProportionCutsTheLargestRectangleOfItsShape)
{
    // Fractions are expected to drop: 9:16 on a height of 1000 gives 562.5, cut as 562.
    const ProportionCase cases[] = {
        {1440, 900, 1, {900, 900}},   {1440, 900, 7, {1440, 810}},  {1440, 900, 3, {1350, 900}},
        {1440, 900, 4, {675, 900}},   {1440, 900, 8, {1440, 900}},  {1600, 1000, 1, {1000, 1000}},
        {1600, 1000, 5, {1333, 1000}}, {1600, 1000, 6, {562, 1000}}, {900, 1440, 1, {900, 900}},
        {900, 1440, 7, {900, 506}},   {900, 1440, 2, {900, 1350}},
    };
    for (const ProportionCase& c : cases) {
        view->setImageAnimated(makeImage(c.width, c.height, whereFrom), false);
        view->setCropToolOn(true);
        view->setProportionsConstrain(c.proportion);
        EXPECT_TRUE(view->cropBounds().contains(view->cropFrame())) << c.width << "x" << c.height << " " << c.proportion;
        EXPECT_EQ(view->cropWidthInPixels(), unsigned(c.applied.width())) << c.width << "x" << c.height << " " << c.proportion;
        ASSERT_TRUE(view->applyCrop());
        const QImage out = imagePixels(*view->image());
        EXPECT_EQ(out.size(), c.applied) << c.width << "x" << c.height << " " << c.proportion;
        // Cut about the centre, pixel for pixel.
        const int left = (c.width - out.width()) / 2, top = (c.height - out.height()) / 2;
        // One pixel of slack for an odd remainder: 1440 - 675 = 765 leaves 382.5 on each side,
        // while left is 382.
        EXPECT_NEAR(int((out.pixel(0, 0) >> 12) & 0xfff), left, 1);
        EXPECT_NEAR(int(out.pixel(0, 0) & 0xfff), top, 1);
        const QRgb first = out.pixel(0, 0);
        // Measured from the first pixel actually found, so a shift within the slack passes but any
        // scaling of the cut does not.
        EXPECT_EQ(out.pixel(out.width() - 1, out.height() - 1),
                  whereFrom(int((first >> 12) & 0xfff) + out.width() - 1, int(first & 0xfff) + out.height() - 1));
        view->setCropToolOn(false);
    }
}

TEST_F(CanvasFixture, AProportionWhileStraightenedFitsTheTurnedPhoto)
{
    view->setImageAnimated(makeImage(1440, 900, whereFrom), false);
    view->setCropToolOn(true);
    view->rotateImageForCropToAngle(7);
    view->setProportionsConstrain(1);
    const Rect square = view->cropFrame();
    EXPECT_TRUE(view->cropBounds().contains(square));
    EXPECT_NEAR(square.width(), square.height(), 1e-9);
    // The largest: a little more would leave the photo.
    EXPECT_FALSE(view->cropBounds().contains(square.insetBy(-1, -1)));
    // Straightening further keeps it the largest square that fits.
    view->rotateImageForCropToAngle(12);
    // The proportion is not chosen again; the turn alone has to refit the square.
    EXPECT_TRUE(view->cropBounds().contains(view->cropFrame()));
    EXPECT_LT(view->cropFrame().width(), square.width());
    EXPECT_FALSE(view->cropBounds().contains(view->cropFrame().insetBy(-1, -1)));
    view->rotateImageForCropToAngle(0);
    // Upright again, the square grows back to the photo's shorter side, its height.
    EXPECT_NEAR(view->cropFrame().height(), view->imageLayer()->frame().height(), 1e-6);
}

TEST_F(CanvasFixture, DragsStopAtThePhotosEdge)
{
    view->setImageAnimated(makeImage(1440, 900, whereFrom), false);
    view->setCropToolOn(true);
    view->rotateImageForCropToAngle(8);
    const Rect start = view->cropFrame();
    // The top-right corner (rb) dragged far out and up: it stops on the turned photo's edge.
    down({start.maxX(), start.maxY()});
    drag({start.maxX() + 300, start.maxY() + 200});
    up({start.maxX() + 300, start.maxY() + 200});
    EXPECT_TRUE(view->cropBounds().contains(view->cropFrame()));
    // Only the dragged corner gives way; the opposite one stays where it was.
    EXPECT_EQ(view->cropFrame().origin, start.origin);
    // The whole rectangle moved far to the left stops there too.
    const Rect small = Rect(start.midX() - 50, start.midY() - 50, 100, 100);
    view->setCropFrame(small);
    down({small.midX(), small.midY()});
    drag({small.midX() - 900, small.midY()});
    up({small.midX() - 900, small.midY()});
    EXPECT_TRUE(view->cropBounds().contains(view->cropFrame()));
    // It must have travelled a good way before stopping, so a move that is simply refused would
    // fail here.
    EXPECT_LT(view->cropFrame().minX(), small.minX() - 50);
    // A move stopped by the edge shifts the rectangle less and never trims it.
    EXPECT_EQ(view->cropFrame().size, small.size);
}

} // namespace
