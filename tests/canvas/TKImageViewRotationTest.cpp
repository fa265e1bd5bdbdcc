/*
 * Tests quarter turns, straightening and flips, from the plain angle tables to the painted pixels.
 * A quarter turn replaces the view's image at once, while the layer keeps a transform until the
 * turn has ended and only then goes back to identity. The time comes from the fixture's manual
 * clock, so a test has to advance it to see the end of a turn.
 */
#include "canvas/TKImageViewTestSupport.h"

#include "platform/foundation/Dispatch.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;
using RotationTest = CanvasFixture;

TEST(RotationTables, QuarterTurnTables)
{
    struct Case
    {
        double a, left, right;
    };
    // An angle between two quarters goes to the upper one for a left turn and to the lower one for
    // a right turn, with the sign reversed: 100 lies between 90 and 180 and gives -180 and -90. A
    // full turn counts as 0, so 300 gives 0 on the left. Exact quarters need care: 90 counts with
    // the quarter below it, 180 with the one above, and -90 gives 0 both ways.
    const Case cases[] = {{45, -90, 0},    {90, -90, 0},    {100, -180, -90}, {180, -270, -180}, {300, 0, -270},
                          {-30, 0, 90},    {-100, 90, 180}, {-200, 180, 270}, {-300, 270, 0},    {0, 0, 0},
                          {-90, 0, 0},     {360, 0, 0},     {-360, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TKImageView::validateAngleForLeftRotationFromAngle(c.a), c.left) << c.a;
        EXPECT_EQ(TKImageView::validateAngleForRightRotationFromAngle(c.a), c.right) << c.a;
    }
    EXPECT_EQ(TKImageView::validateAngleForAngle(44.9), 0);
    // The nearest quarter wins: 134.9 is 44.9 away from 90 but 45.1 away from 180.
    EXPECT_EQ(TKImageView::validateAngleForAngle(134.9), 90);
    EXPECT_EQ(TKImageView::validateAngleForAngle(-200), -180);
    EXPECT_EQ(TKImageView::validateAngleForAngle(300), 270);
}

TEST_F(RotationTest, RotatedImageSizesAndIdentity)
{
    auto image = makeImage(30, 20);
    // An angle of 0 hands back the same object, not an equal copy.
    EXPECT_EQ(TKImageView::rotatedImageWithAngle(image, 0), image);
    auto quarter = TKImageView::rotatedImageWithAngle(image, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->bitmap()->size(), (Size{20, 30}));
    EXPECT_EQ(TKImageView::rotatedImageWithAngle(image, 180)->bitmap()->size(), (Size{30, 20}));
}

TEST_F(RotationTest, QuarterTurnMovesPixelsCounterClockwise)
{
    // Red in the top-left pixel; a counter-clockwise quarter turn brings it to the bottom left.
    auto image = makeImage(3, 2, [](int x, int y) { return x == 0 && y == 0 ? 0xffff0000u : 0xff000000u; });
    const QImage turned = imagePixels(*TKImageView::rotatedImageWithAngle(image, 90));
    ASSERT_EQ(turned.size(), QSize(2, 3));
    EXPECT_EQ(turned.pixel(0, 2), 0xffff0000u);
    EXPECT_EQ(turned.pixel(0, 0), 0xff000000u);
}

TEST_F(RotationTest, LeftAndRightTurnTheImageAndFitAfterTheLastAnimation)
{
    view->setImageAnimated(makeImage(30, 20), false);
    EXPECT_EQ(view->rotateLeftAnimated(true), 90);
    EXPECT_EQ(view->image()->bitmap()->size(), (Size{20, 30}));
    // The second turn brings 30 x 20 back and the third makes it 20 x 30 again, all while the
    // clock stands still.
    EXPECT_EQ(view->rotateRightAnimated(true), -90);
    EXPECT_EQ(view->rotateRightAnimated(true), -90);
    EXPECT_EQ(view->countRotations(), 3u);
    // The three turns began at the same clock reading, so one step outlasts them all and the count
    // drops from 3 to 0.
    Dispatch::advanceClock(0.35s);
    EXPECT_EQ(view->countRotations(), 0u);
    Dispatch::advanceClock(0.6s);
    EXPECT_EQ(view->image()->bitmap()->size(), (Size{20, 30}));
    EXPECT_EQ(view->imageLayer()->frame().size, (Size{20, 30}));
    EXPECT_TRUE(view->imageLayer()->affineTransform().isIdentity());
}

TEST_F(RotationTest, LeftTurnFromAStraighteningGoesBackUpright)
{
    auto image = makeImage(30, 20);
    view->setImageAnimated(image, false);
    view->rotateImageForCropToAngle(30);
    // The turn only takes the straightening back, so the answer is 0 instead of 90 and the
    // original image object is still in place.
    EXPECT_EQ(view->rotateLeftAnimated(true), 0);
    EXPECT_EQ(view->image(), image);
}

TEST_F(RotationTest, StraighteningAndGestureAngles)
{
    view->setImageAnimated(makeImage(30, 20), false);
    view->rotateImageForCropToAngle(12.5);
    EXPECT_NEAR(view->rotationAngle(), 12.5, 1e-12);
    EXPECT_LT(view->rotationRadians(), 0);
    // The value replaces the straightening instead of adding to it. As 7 radians is more than a
    // whole turn, one turn is taken off, using 2 pi rounded to single precision; the double value
    // would differ by about 1.7e-7 and fail the exact compare.
    view->rotate(7);
    EXPECT_EQ(view->rotationRadians(), 7 - 6.2831854820251465);
}

TEST_F(RotationTest, FlipsToggleAndCropToolOffResets)
{
    view->setImageAnimated(makeImage(30, 20), false);
    view->setCropToolOn(true);
    const AffineTransform before = view->imageLayer()->affineTransform();
    view->flipHorizontalAnimated(false);
    EXPECT_TRUE(view->isFlippedHorizontal());
    view->flipHorizontalAnimated(false);
    EXPECT_FALSE(view->isFlippedHorizontal());
    EXPECT_EQ(view->imageLayer()->affineTransform(), before);
    // The crop-button check clears the change flag once nothing is pending.
    EXPECT_FALSE(view->haveChanges());

    view->rotateImageForCropToAngle(5);
    view->flipVerticalAnimated(false);
    // Leaving the crop tool has to drop the angle and the flip together, or the transform would
    // not return to identity.
    view->setCropToolOn(false);
    EXPECT_EQ(view->rotationAngle(), 0);
    EXPECT_FALSE(view->isFlippedVertical());
    EXPECT_TRUE(view->imageLayer()->affineTransform().isIdentity());
}

} // namespace

namespace {

TEST_F(RotationTest, TurningLayerShowsTheOldPictureTurnedUntilTheTurnEnds)
{
    // A red block in the top-left corner; a left turn brings it to the bottom left.
    view->setImageAnimated(makeImage(30, 20, [](int x, int y) { return x < 5 && y < 5 ? 0xffff0000u : 0xff0000ffu; }),
                           false);
    const Rect before = view->imageLayer()->frame();
    view->rotateLeftAnimated(true);
    const Rect turning = view->imageLayer()->frame();
    EXPECT_NEAR(turning.width(), 20, 1e-4);
    EXPECT_NEAR(turning.height(), 30, 1e-4);
    EXPECT_NEAR(turning.midX(), before.midX(), 1e-9);
    QImage image = render();
    // Two points in from the corner is inside the 5 pixel block at scale 1 and clear of the
    // frame's edge.
    EXPECT_EQ(pixelAt(image, turning.minX() + 2, turning.minY() + 2), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, turning.maxX() - 2, turning.maxY() - 2), 0xff0000ffu);

    Dispatch::advanceClock(0.35s);
    EXPECT_TRUE(view->imageLayer()->affineTransform().isIdentity());
    const Rect after = view->imageLayer()->frame();
    // The same two spots are sampled again without the transform, so the change from a turned
    // layer to a turned picture must not show.
    image = render();
    EXPECT_EQ(pixelAt(image, after.minX() + 2, after.minY() + 2), 0xffff0000u);
    EXPECT_EQ(pixelAt(image, after.maxX() - 2, after.maxY() - 2), 0xff0000ffu);
}

} // namespace
