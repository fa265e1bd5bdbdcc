/*
 * Checks what the canvas reports about itself: its layers, image size, cursors and flip state. The
 * tests call the view's own methods, and the last one also reaches it through the notification
 * centre. Results are read straight after the call that causes them, so the view has to update
 * before that call returns.
 */
#include "canvas/TKImageViewTestSupport.h"

#include "platform/appkit/Cursor.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using ModelTest = CanvasFixture;

TEST_F(ModelTest, StartsWithOnlyThePhotoLayerAndPutsTheCropLayerOnTop)
{
    auto layers = view->sublayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->name(), "photo");
    EXPECT_EQ(view->existingCropLayer(), nullptr);

    view->setImage(makeImage(40, 30));
    view->setCropToolOn(true);
    // The preview comes after the crop tool is on, so a layer simply added last would cover the
    // crop layer.
    view->setPreviewImage(makeImage(40, 30));
    layers = view->sublayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers.back()->name(), "crop");
    EXPECT_FALSE(layers.back()->isHidden());
}

TEST_F(ModelTest, ImageSizeAndDiagonal)
{
    auto image = makeImage(3000, 4000);
    view->setImage(image);
    EXPECT_EQ(view->correctedSize(), (Size{3000, 4000}));
    // This is the diagonal, the square root of 3000 x 3000 + 4000 x 4000, which comes out whole,
    // so an exact compare works.
    EXPECT_EQ(view->maxCropWidthHeight(), 5000);

    const int requests = view->imageLayer()->displayRequests();
    const double scale = view->scale();
    // The same image object goes in again, so no redraw may be requested and the scale must stay.
    view->setImageAnimated(image, true);
    EXPECT_EQ(view->imageLayer()->displayRequests(), requests);
    EXPECT_EQ(view->scale(), scale);

    view->setImage(nullptr);
    EXPECT_EQ(view->correctedSize(), (Size{0, 0}));
    EXPECT_EQ(view->maxCropWidthHeight(), 0);
}

TEST_F(ModelTest, CursorHotSpots)
{
    EXPECT_EQ(view->customCrosshairCursor()->hotSpot(), (Point{19, 19}));
    EXPECT_EQ(view->customCropLeftCursor()->hotSpot(), (Point{8, 8}));
    EXPECT_EQ(view->customCropRightCursor()->hotSpot(), (Point{8, 8}));
    EXPECT_EQ(view->customCropVerticalCursor()->hotSpot(), (Point{12, 12}));
    EXPECT_EQ(view->customCropHorizontalCursor()->hotSpot(), (Point{12, 12}));
    for (const auto& cursor : {view->customTLRotateCursor(), view->customBLRotateCursor(),
                               view->customBRRotateCursor(), view->customTRRotateCursor()})
        EXPECT_EQ(cursor->hotSpot(), (Point{7, 7}));
}

TEST_F(ModelTest, CancelNotificationClearsFlipsButNotTheAngle)
{
    view->setImageAnimated(makeImage(400, 300), false);
    view->setCropToolOn(true);
    view->rotateImageForCropToAngle(12.5);
    view->flipHorizontalAnimated(false);
    view->flipVerticalAnimated(false);
    // Takes the place of a direct call to the view.
    NotificationCenter::defaultCenter().post("CancelChangesForRotationTab");
    EXPECT_FALSE(view->isFlippedHorizontal());
    EXPECT_FALSE(view->isFlippedVertical());
    EXPECT_FALSE(view->haveChanges());
    EXPECT_NEAR(view->rotationAngle(), 12.5, 1e-9);
}

} // namespace
