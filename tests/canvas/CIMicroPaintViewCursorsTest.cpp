/*
 * Checks what the canvas shows at the pointer and how it answers drags. Cursor tests change mode,
 * modifiers, enabled state or brush, then compare the resulting cursor's shape, size or identity.
 * The drop and polygon tests replace the owner with one that answers pasteboard questions and
 * supplies extra views, because the canvas passes dropped files to its owner and sets cursor areas
 * on the owner's views. A separate test samples pixels of the brush preview.
 */
#include "PaintCanvasFakes.h"

#include "platform/appkit/Cursor.h"
#include "platform/coreimage/Context.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Picture.h"
#include "canvas/TKImageView.h"

#include <QMimeData>
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

class PaintCanvasCursorsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        canvas = CIMicroPaintView::create(Rect(0, 0, 300, 300), makeGradient(32, 32));
        ASSERT_TRUE(canvas);
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        // Canvas and owner point at each other, so the canvas is reset in TearDown while the owner
        // is still alive.
        owner.canvas = canvas.get();
    }

    void TearDown() override
    {
        settle(canvas.get());
        canvas.reset();
        finishTurn();
    }

    UndoManager undo;
    FakeOwner owner;
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasCursorsTest, TheCursorSaysWhatAPressWillDo)
{
    // The hot spot is the middle of the 40-point ring, so the dab lands around the pointer.
    EXPECT_EQ(canvas->currentBrushCursor()->hotSpot(), (Point{20, 20})); // brush ring of 40 points
    ASSERT_TRUE(canvas->currentBrushCursor()->image());
    EXPECT_EQ(canvas->currentBrushCursor()->image()->size(), (Size{40, 40}));

    canvas->setMode(PaintModeClone);
    canvas->flagsChanged(Event::mouseEvent(EventType::FlagsChanged, {0, 0}, 0x80000));
    EXPECT_EQ(canvas->currentBrushCursor()->qtCursor().shape(), Cursor::crosshairCursor()->qtCursor().shape());

    // Moving the image takes precedence: clone mode is still on, yet the open hand replaces the
    // crosshair.
    canvas->setMoveImage(true);
    EXPECT_EQ(canvas->currentBrushCursor()->qtCursor().shape(), Cursor::openHandCursor()->qtCursor().shape());
    canvas->setMoveImage(false);

    canvas->setMode(PaintModeAdjust);
    EXPECT_EQ(canvas->currentBrushCursor()->qtCursor().shape(), Qt::ArrowCursor);
    canvas->setMode(PaintModeErase);
    // Erase mode would show the brush ring, so the arrow here comes from the disabled state alone.
    canvas->setEnabled(false);
    EXPECT_EQ(canvas->currentBrushCursor()->qtCursor().shape(), Qt::ArrowCursor);
}

TEST_F(PaintCanvasCursorsTest, TheStrokeCursorIsCachedUntilTheBrushChanges)
{
    // An argument of 0 uses the brush's own size, 40 here. The same arguments must return the very
    // same cursor object until the brush changes, and softness counts as a change although the
    // size stays the same.
    const auto first = canvas->additionalDrawingCursorWithDiametr(0);
    EXPECT_EQ(canvas->additionalDrawingCursorWithDiametr(0), first);
    EXPECT_EQ(first->image()->size(), (Size{40, 40}));
    canvas->setBrushSoftness(20);
    EXPECT_NE(canvas->additionalDrawingCursorWithDiametr(0), first);
    EXPECT_EQ(canvas->additionalDrawingCursorWithDiametr(3)->image()->size(), (Size{8, 8})); // at least 8
}

} // namespace

namespace {

TEST_F(PaintCanvasCursorsTest, ThePreviewShowsOneWhiteDabOnBlack)
{
    const auto preview = canvas->previewImageWithSize(Size{40, 30}, 20, 0, 1);
    ASSERT_TRUE(preview && preview->bitmap());
    EXPECT_EQ(preview->pixelSize(), (Size{40, 30}));
    ci::Context context;
    const ci::Image image = ci::Image::imageWithBitmap(preview->bitmap());
    // One pixel is rendered at the middle of the 40 x 30 preview and one near a corner. The limits
    // of 240 and 15 leave room for soft edges and colour rounding.
    const auto centre = context.createBitmapFromRect(image, Rect(20, 15, 1, 1));
    const auto corner = context.createBitmapFromRect(image, Rect(1, 1, 1, 1));
    EXPECT_GT(centre->row(0)[1], 240);
    EXPECT_LT(corner->row(0)[1], 15);
}

// An editor that opens drops and has the views a polygonal lasso's cursor covers.
class DropOwner : public FakeOwner
{
public:
    // The answer has three states: empty for an owner that takes no drops, false for data it can't
    // read, true for data it can.
    std::optional<bool> canReadDataFromPasteboard(const Pasteboard&) override { return canRead; }
    std::optional<bool> readDataFromPasteboard(const Pasteboard&) override
    {
        ++reads;
        return true;
    }
    TKImageView* responderView() override { return &cropCanvas; }
    View* topBarView() override { return &topBar; }
    View* contentView() override { return &content; }

    std::optional<bool> canRead;
    int reads = 0;
    // The three views differ in size, so a cursor area copied from the wrong view would not match.
    TKImageView cropCanvas{Rect(0, 0, 50, 50)};
    View topBar{Rect(0, 0, 50, 10)};
    View content{Rect(0, 0, 400, 300)};
};

TEST_F(PaintCanvasCursorsTest, ADraggedFileIsOfferedToTheOwner)
{
    DropOwner drops;
    canvas->setOwner(&drops);
    QMimeData data;
    data.setText("photo.jpg");
    // Two operations are allowed by the source, but the canvas has to answer with copy alone.
    const DraggingInfo copying(&data, {10, 10}, DragOperationCopy | DragOperationGeneric);
    const DraggingInfo linking(&data, {10, 10}, DragOperationLink);

    // An owner that takes no drops, or cannot read this one: nothing is offered.
    for (const std::optional<bool> canRead : {std::optional<bool>(), std::optional<bool>(false)}) {
        drops.canRead = canRead;
        EXPECT_EQ(canvas->draggingEntered(copying), unsigned(DragOperationNone));
        EXPECT_FALSE(canvas->prepareForDragOperation(copying));
        EXPECT_FALSE(canvas->performDragOperation(copying));
    }
    drops.canRead = true;
    EXPECT_EQ(canvas->draggingEntered(copying), unsigned(DragOperationCopy));
    EXPECT_EQ(canvas->draggingEntered(linking), unsigned(DragOperationNone)); // only copies are taken
    EXPECT_TRUE(canvas->prepareForDragOperation(copying));
    EXPECT_TRUE(canvas->performDragOperation(copying));
    // One read in total: the refused attempts did not read, and neither did entering or preparing.
    // Only performing the drop reads the data.
    EXPECT_EQ(drops.reads, 1);
    // The local owner is about to go out of scope, so the canvas must be pointed back at the
    // fixture's owner, which TearDown still relies on.
    canvas->setOwner(&owner);
}

TEST_F(PaintCanvasCursorsTest, AnOpenPolygonCoversTheOwnersViewsAndDisablesTheCropCanvas)
{
    DropOwner views;
    canvas->setOwner(&views);
    // The cursor areas appear once the lasso is on, made polygonal and told to show its cursor;
    // the last call is also the one that takes them away again below.
    canvas->setLassoTool(true);
    canvas->setPoligonalLasso(true);
    canvas->setShouldShowPoligonalCursor(true);
    EXPECT_TRUE(views.cropCanvas.isDisabled());
    // The list needs one element type, so the TKImageView pointer is cast to its base class.
    for (View* view : {&views.content, &views.topBar, static_cast<View*>(&views.cropCanvas)}) {
        ASSERT_EQ(view->cursorRects().size(), 1u);
        EXPECT_EQ(view->cursorRects().front().rect, view->bounds());
        EXPECT_EQ(view->cursorRects().front().cursor, canvas->currentCursor()); // the polygonal lasso's
    }
    canvas->setShouldShowPoligonalCursor(false);
    // Hiding the cursor has to undo both effects, or the crop canvas would stay disabled after the
    // polygon is finished.
    EXPECT_FALSE(views.cropCanvas.isDisabled());
    for (View* view : {&views.content, &views.topBar, static_cast<View*>(&views.cropCanvas)})
        EXPECT_TRUE(view->cursorRects().empty());
    canvas->setOwner(&owner);
}

} // namespace
