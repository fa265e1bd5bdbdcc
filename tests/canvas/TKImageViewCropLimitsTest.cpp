#include "canvas/TKImageViewTestSupport.h"

#include "platform/graphics/Bitmap.h"

#include <cmath>

// The limits of a crop side: between 40 pixels and the image's diagonal.

TEST_F(CanvasFixture, ATinyImageSettlesOnTheSmallestCrop)
{
    // Diagonal 28 pixels, below the 40-pixel minimum: the limits must not pull against each
    // other, drawing after drawing and drag after drag; the photo itself is the most to cut.
    view->setImageAnimated(makeImage(20, 20), false);
    view->setCropToolOn(true);
    const Rect first = view->limitedCropFrame();
    EXPECT_NEAR(first.width() / view->scale(), 20, 0.5);
    EXPECT_NEAR(first.height() / view->scale(), 20, 0.5);
    for (int pass = 0; pass < 3; ++pass) {
        render();
        const Rect c = view->cropFrame();
        down({c.midX(), c.midY()});
        up({c.midX(), c.midY()});
        EXPECT_EQ(view->cropFrame(), first) << pass;
        EXPECT_EQ(view->limitedCropFrame(), first) << pass;
    }
    for (const double side : {10.0, 39.0, 40.0, 41.0, 500.0}) {
        const Rect r(100, 100, side, side * 0.7);
        const Rect once = TKImageView::cropFrameWithinLimits(r, 1.0, 28, false, Point());
        EXPECT_EQ(TKImageView::cropFrameWithinLimits(once, 1.0, 28, false, Point()), once) << side;
    }
}

TEST_F(CanvasFixture, AnAppliedCropBringsItsOwnLimit)
{
    view->setImageAnimated(makeImage(300, 200), false);
    view->setCropToolOn(true);
    EXPECT_EQ(view->maxCropWidthHeight(), 361);
    const Rect L = view->imageLayer()->frame();
    const double s = view->scale();
    view->setCropFrame(Rect(L.minX(), L.minY(), 100 * s, 50 * s));
    ASSERT_TRUE(view->applyCrop());
    ASSERT_EQ(view->image()->bitmap()->width(), 100);
    // round(sqrt(100² + 50²)) = 112: a later crop cannot grow past the new image's diagonal.
    EXPECT_EQ(view->maxCropWidthHeight(), 112);
}

TEST_F(CanvasFixture, LeavingTheCropToolFitsThePhotoAgain)
{
    view->setImageAnimated(makeImage(3000, 2000), false);
    const Rect fitted = view->imageLayer()->frame();
    view->setCropToolOn(true);
    view->rotateImageForCropToAngle(15);
    view->zoomToFitAnimated(false);
    ASSERT_NE(view->imageLayer()->frame(), fitted);
    view->setCropToolOn(false);
    EXPECT_EQ(view->imageLayer()->frame(), fitted);
    EXPECT_EQ(view->rotationAngle(), 0);
}
