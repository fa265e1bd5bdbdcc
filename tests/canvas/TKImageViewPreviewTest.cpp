/*
 * Follows a preview image from its first appearance over the photo, through the side-by-side
 * compare mode, to its removal. Setting a preview creates its layer and tells the delegate that
 * comparing is possible; compare mode then rearranges the two layers.
 */
#include "canvas/TKImageViewTestSupport.h"

namespace {

// A 1000 x 800 canvas showing a 400 x 300 image.
struct PreviewTest : CanvasFixture
{
    PreviewTest()
    {
        view->setFrame(Rect(0, 0, 1000, 800));
        view->setImageAnimated(makeImage(400, 300), false);
    }
};

TEST_F(PreviewTest, FirstPreviewLiesOverTheImageAndIsReportedOnce)
{
    auto preview = makeImage(400, 300);
    view->setPreviewImage(preview);
    ASSERT_NE(view->existingPreviewLayer(), nullptr);
    EXPECT_EQ(view->existingPreviewLayer()->frame(), view->imageLayer()->frame());
    EXPECT_EQ(delegate.compareReadyCount, 1);
    EXPECT_TRUE(view->readyToEnterCompareMode());
    EXPECT_FALSE(view->canZoomToActualSize());

    // Setting the same object again must not send a second report.
    view->setPreviewImage(preview);
    EXPECT_EQ(delegate.compareReadyCount, 1);

    const double scale = view->scale();
    // The scale is already at its upper limit of 1.
    view->zoomInAnimatedFactor(false, 1.15);
    EXPECT_EQ(view->scale(), scale);

    view->setPreviewImage(nullptr);
    EXPECT_EQ(view->existingPreviewLayer(), nullptr);
    EXPECT_FALSE(view->readyToEnterCompareMode());
    // A second removal finds no layer and must do nothing.
    view->setPreviewImage(nullptr);
}

TEST_F(PreviewTest, CompareModeShowsBothHalves)
{
    view->setPreviewImage(makeImage(400, 300));
    view->enterCompareMode();
    EXPECT_TRUE(view->isCompareMode());
    EXPECT_FALSE(view->autoCenterEnabled());
    EXPECT_EQ(view->scale(), 1.0);
    // Each image is centred in its own half of 500 points: (500 - 400) / 2 = 50, and 500 + 50 =
    // 550.
    EXPECT_EQ(view->imageLayer()->frame().origin.x, 50);
    EXPECT_EQ(view->existingPreviewLayer()->frame().origin.x, 550);

    view->leaveCompareMode();
    EXPECT_FALSE(view->isCompareMode());
    EXPECT_EQ(view->operation(), 7);
    EXPECT_EQ(view->existingPreviewLayer()->frame(), view->imageLayer()->frame());
}

} // namespace
