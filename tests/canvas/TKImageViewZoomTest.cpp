/*
 * Checks which scale the canvas picks and where it then puts the photo, for fitting, zooming and
 * resizing. Fitting leaves 15 points free on each side and does not go above scale 1. The photo is
 * kept centred, and the crop rectangle has to move with it.
 */
#include "canvas/TKImageViewTestSupport.h"

namespace {

using ZoomTest = CanvasFixture;

TEST_F(ZoomTest, FitsALargeImageCentredAtAQuarter)
{
    view->setImageAnimated(makeImage(4000, 3000), true);
    // The view of 1030 x 830 offers 1000 x 800. The width allows 0.25 and the height about 0.267,
    // and the smaller one wins. The photo is then 1000 x 750, placed at (1030 - 1000) / 2 = 15 and
    // (830 - 750) / 2 = 40.
    EXPECT_EQ(view->scale(), double(std::min(float(1000.0 / 4000), float(800.0 / 3000))));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(15, 40, 1000, 750));
    EXPECT_FALSE(delegate.scales.empty());
    EXPECT_FALSE(view->canZoomToFit());
}

TEST_F(ZoomTest, SmallImageIsNotEnlarged)
{
    view->setFrame(Rect(0, 0, 1000, 800));
    view->setImageAnimated(makeImage(500, 400), false);
    EXPECT_EQ(view->scale(), 1.0);
    EXPECT_FALSE(view->canZoomToFit());
    EXPECT_FALSE(view->canZoomToActualSize());
}

TEST_F(ZoomTest, ZoomInCapsAtOneAndZoomOutStopsBelow300Points)
{
    view->setImageAnimated(makeImage(4000, 3000), false);
    view->setScale(0.9);
    // 0.9 x 1.15 would be 1.035, so the limit of 1 applies.
    view->zoomInAnimatedFactor(true, 1.15);
    EXPECT_EQ(view->scale(), 1.0);
    EXPECT_FALSE(view->canZoomIn());
    EXPECT_EQ(view->imageLayer()->frame().size, (Size{4000, 3000}));

    view->setScale(0.07); // 280 x 210 points
    view->zoomOutAnimatedFactor(false, 1.15);
    EXPECT_EQ(view->scale(), 0.07);
}

TEST_F(ZoomTest, StraighteningFitsTheTurnedBoundingBox)
{
    view->setImageAnimated(makeImage(4000, 3000), false);
    view->setCropToolOn(true);
    view->rotateImageForCropToAngle(30);
    // Turned by 30 degrees the photo needs a box of about 4964 x 4598. The height decides, with a
    // scale of about 0.174, which makes the box about 864 x 800.
    view->zoomToFitAnimated(false);
    const Rect box = view->imageLayer()->frame();
    EXPECT_LE(box.width(), 1000.5);
    EXPECT_LE(box.height(), 800.5);
    EXPECT_TRUE(box.width() > 999 || box.height() > 799);
    // The crop rectangle is the largest of the photo's shape inside the turned photo.
    EXPECT_TRUE(box.contains(view->cropFrame()));
    EXPECT_TRUE(view->cropBounds().contains(view->cropFrame()));
    EXPECT_NEAR(view->cropFrame().width() / view->cropFrame().height(), 4.0 / 3.0, 1e-9);
    EXPECT_TRUE(view->canZoomToFit());
}

TEST_F(ZoomTest, ZeroSizedImageDoesNothing)
{
    // No image has been set, so there is no size to divide by and the scale must stay at 0.
    view->zoomToFitAnimated(false);
    EXPECT_EQ(view->scale(), 0.0);
}

TEST_F(ZoomTest, ZoomOutSettlesAboutTheImageCentre)
{
    view->setImageAnimated(makeImage(4000, 3000), false);
    view->zoomToActualSizeAnimated(false);
    EXPECT_EQ(view->operation(), 2);
    const Rect before = view->imageLayer()->frame();
    view->zoomOutAnimatedFactor(false, 1.15);
    EXPECT_EQ(view->operation(), 7);
    const Rect after = view->imageLayer()->frame();
    EXPECT_NEAR(after.midX(), before.midX(), 0.5);
    // Zooming out divides the scale by the factor, from 1 to about 0.87.
    EXPECT_NEAR(after.width(), 4000 / 1.15, 1e-6);
}

TEST_F(ZoomTest, RecentresAfterAResize)
{
    view->setImageAnimated(makeImage(400, 300), false);
    view->setCropToolOn(true);
    const Rect before = view->imageLayer()->frame();
    // The view grows by 200 points in width, so the centre moves by half of that.
    view->setFrameAnimated(Rect(0, 0, 1230, 830), false);
    EXPECT_EQ(view->imageLayer()->frame(), before.offsetBy(100, 0));
    EXPECT_EQ(view->cropFrame(), before.offsetBy(100, 0));
}

} // namespace

namespace {

TEST_F(ZoomTest, TallerViewRecentresVertically)
{
    view->setImageAnimated(makeImage(400, 300), false);
    view->setCropToolOn(true);
    const Rect before = view->imageLayer()->frame();
    view->setFrameAnimated(Rect(0, 0, 1030, 1030), false);
    EXPECT_EQ(view->imageLayer()->frame(), before.offsetBy(0, 100));
    EXPECT_EQ(view->cropFrame(), before.offsetBy(0, 100));
    // The crop layer has to cover the whole resized view, not just the photo.
    EXPECT_EQ(view->existingCropLayer()->frame(), Rect(0, 0, 1030, 1030));
}

} // namespace
