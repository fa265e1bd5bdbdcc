/*
 * Plays clicks and drags on a canvas in a window and checks the mask, clone points, brush filter
 * and cursor they leave behind. The fixture sets a brush of 8, and click sends a press and a
 * release at one point and ends the turn, so that its undo step can be checked on its own. Tests
 * that look at the state during a stroke send the press and the release themselves. Clone strokes
 * and erases finish in the background, so their results are read after settle.
 */
#include "PaintCanvasFakes.h"
#include "model/StandInEraseEngine.h"

#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

class PaintCanvasStrokesTest : public PaintCanvasInWindowTest
{
protected:
    void SetUp() override
    {
        PaintCanvasInWindowTest::SetUp();
        canvas->setBrushSize(8);
    }

    // The flags go with both the press and the release, as when a key is held through the click.
    void click(double x, double y, std::uint64_t flags = 0)
    {
        canvas->mouseDown(at(EventType::LeftMouseDown, x, y, flags));
        canvas->mouseUp(at(EventType::LeftMouseUp, x, y, flags));
        finishTurn();
    }
};

TEST_F(PaintCanvasStrokesTest, AClickPlacesOneDabAndOneUndoStep)
{
    // At scale 1 the view points of the events can be used directly as mask points.
    ASSERT_EQ(canvas->scale(), 1.0);
    click(20, 30);
    EXPECT_FALSE(canvas->isMaskCleared());
    EXPECT_GT(maskAt(20, 30), 0.9);
    EXPECT_LT(maskAt(40, 30), 0.1);
    EXPECT_EQ(canvas->lastDrawedPoint(), (Point{20, 30}));
    undo.undo();
    EXPECT_TRUE(canvas->isMaskCleared());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PaintCanvasStrokesTest, ShiftClickJoinsTheLastDabWithARun)
{
    click(10, 30);
    click(50, 30);
    // The dabs are 40 apart, so 30,30 lies 20 from both centres, beyond the brush's reach of at
    // most 8.
    EXPECT_LT(maskAt(30, 30), 0.1);
    click(10, 40);
    // The flagged click paints the way from the dab at 10,40, so the midpoint that stayed bare
    // between two plain clicks is now covered.
    click(50, 40, 0x20000);
    EXPECT_GT(maskAt(30, 40), 0.9);

    // Clearing the mask forgets the last dab.
    canvas->clearMask();
    click(50, 50, 0x20000);
    EXPECT_LT(maskAt(30, 50), 0.1);
    EXPECT_GT(maskAt(50, 50), 0.9);
}

TEST_F(PaintCanvasStrokesTest, TheEraserTakesAwayFromTheMask)
{
    canvas->invertMask();
    finishTurn();
    canvas->setEraseMask(true);
    click(20, 20);
    EXPECT_LT(maskAt(20, 20), 0.1);
    EXPECT_GT(maskAt(50, 50), 0.9);
}

TEST_F(PaintCanvasStrokesTest, ControlClickZoomsAndPaintsNothing)
{
    canvas->mouseDown(at(EventType::LeftMouseDown, 20, 20, 0x40000));
    // The press alone zooms. The tolerance covers the float 1.15f, which differs from 1.15 by
    // about 0.00000002.
    EXPECT_NEAR(canvas->scale(), 1.15f, 1e-6);
    EXPECT_TRUE(canvas->isMaskCleared());
    EXPECT_FALSE(canvas->isDrawing());
}

TEST_F(PaintCanvasStrokesTest, ADisabledCanvasOnlyAsksToCloseTheCompareView)
{
    NotificationLog log({"CloseCompareIfNeed"});
    canvas->setEnabled(false);
    click(20, 20);
    // A click is two events, yet the request is posted once.
    EXPECT_EQ(log.count("CloseCompareIfNeed"), 1);
    EXPECT_TRUE(canvas->isMaskCleared());
}

TEST_F(PaintCanvasStrokesTest, CloneNeedsASourceThenBakesTheStroke)
{
    canvas->setMode(PaintModeClone);
    finishTurn();
    // No source has been chosen yet, so this click raises the alert instead of painting.
    click(40, 40);
    ASSERT_EQ(owner.alerts.size(), 1u);
    EXPECT_EQ(owner.alerts.front(), "Source Point Undefined");

    // Ctrl-click (the Linux editors' key) and Alt-click both choose the source.
    canvas->mouseDown(at(EventType::LeftMouseDown, 20.2, 22.7, CommandKeyMask));
    canvas->mouseUp(at(EventType::LeftMouseUp, 20.2, 22.7, CommandKeyMask));
    finishTurn();
    // The centre is rounded to whole pixels: 20.2 becomes 20 and 22.7 becomes 23.
    EXPECT_EQ(canvas->cloneCenter(), (Point{20, 23}));
    canvas->mouseDown(at(EventType::LeftMouseDown, 10.4, 12.6, AlternateKeyMask));
    // Ending the turn here keeps this choice a separate undo step, so one undo returns to 20,23
    // and not to the start.
    finishTurn();
    EXPECT_EQ(canvas->cloneCenter(), (Point{10, 13}));
    undo.undo();
    EXPECT_EQ(canvas->cloneCenter(), (Point{20, 23}));
    undo.redo();
    EXPECT_EQ(owner.alerts.size(), 1u);

    const auto before = canvas->lastModifyedImage();
    NotificationLog log({std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)});
    click(40, 40);
    EXPECT_EQ(canvas->startPoint(), (Point{40, 40}));
    // The stroke is baked in the background; the new image and its notification are there once
    // this returns.
    settle(canvas.get());
    EXPECT_EQ(log.count(std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)), 1);
    EXPECT_NE(canvas->lastModifyedImage(), before);
    undo.undo();
    EXPECT_EQ(canvas->lastModifyedImage()->pixelSize(), before->pixelSize());
}

TEST_F(PaintCanvasStrokesTest, PaintingAfterAnEraseDropsTheCachedResults)
{
    // An erase of a stand-in engine leaves its results cached.
    auto engine = std::make_shared<StandInEraseEngine>();
    canvas->model().setEraseEngine(engine);
    canvas->applyMask(ci::Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(Rect(0, 0, 8, 8)));
    ASSERT_EQ(canvas->model().startErase(EraseMethod::Twister, 0, {}, {}, {}), PaintCanvasModel::EraseStart::Started);
    settle(canvas.get());
    ASSERT_EQ(canvas->eraseImagesDictionary().count(), 3u);
    // The log starts after the erase, so posts made by the erase itself are not counted.
    NotificationLog log({"kUnselectMethodButtons"});
    click(20, 20);
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
    EXPECT_GE(log.count("kUnselectMethodButtons"), 1);
}

TEST_F(PaintCanvasStrokesTest, BrushBelowOnePixelAsksThePanelForTheScale)
{
    canvas->setScale(4);
    canvas->setBrushSize(2);
    // At scale 4 a brush of 2 covers 2 / 4 = 0.5 image pixel. The canvas therefore keeps the 8
    // from SetUp and asks the panel for 4, which is exactly one pixel.
    EXPECT_EQ(canvas->brushSize(), 8.0);
    EXPECT_EQ(owner.panel.brushSizes, std::vector<double>{4});
}

TEST_F(PaintCanvasStrokesTest, SoftnessSetsTheDabRadii)
{
    struct Case
    {
        double softness;
        double r0;
        double r1;
    };
    // With half the brush size as radius 4, softness moves the two radii apart evenly: at 50 the
    // inner one is 4 * 0.5 = 2 and the outer one 4 * 1.5 = 6.
    for (const Case& c : {Case{0, 4, 4}, Case{100, 0, 8}, Case{50, 2, 6}}) {
        canvas->setBrushSoftness(c.softness);
        click(20, 20);
        // A missing value reads as -1, which matches no expected radius and so fails the check.
        EXPECT_DOUBLE_EQ(canvas->brushFilter()->valueForKey("inputRadius0").number().value_or(-1), c.r0);
        EXPECT_DOUBLE_EQ(canvas->brushFilter()->valueForKey("inputRadius1").number().value_or(-1), c.r1);
    }
}

} // namespace

namespace {

TEST_F(PaintCanvasStrokesTest, TheStrokeShowsTheOpaqueRingUntilRelease)
{
    canvas->mouseDown(at(EventType::LeftMouseDown, 20, 20));
    EXPECT_EQ(Cursor::currentCursor(), canvas->additionalDrawingCursorWithDiametr(8));
    canvas->mouseUp(at(EventType::LeftMouseUp, 20, 20));
    EXPECT_NE(Cursor::currentCursor(), canvas->additionalDrawingCursorWithDiametr(8));
}

TEST_F(PaintCanvasStrokesTest, APenPressesASmallerDab)
{
    canvas->setBrushSize(40); // a fully soft brush: outer radius twice the half diameter
    for (const double pressure : {1.0, 0.5}) {
        SCOPED_TRACE(pressure);
        canvas->mouseDown(at(EventType::LeftMouseDown, 30, 30).withPressure(pressure));
        // Half of 40 is 20, and full softness doubles it to 40; pressure 0.5 brings it down to 20.
        // The filter is read before the release, while the dab is being pressed.
        EXPECT_NEAR(canvas->brushFilter()->valueForKey("inputRadius1").number().value_or(0), 40 * pressure, 1e-6);
        canvas->mouseUp(at(EventType::LeftMouseUp, 30, 30));
        finishTurn();
    }
}

TEST_F(PaintCanvasStrokesTest, TheHandClosesWhileItHoldsTheImageAndOpensWhenLetGo)
{
    canvas->setMoveImage(true);
    canvas->mouseDown(at(EventType::LeftMouseDown, 20, 20));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::closedHandCursor());
    canvas->mouseDragged(at(EventType::LeftMouseDragged, 25, 22));
    canvas->mouseUp(at(EventType::LeftMouseUp, 25, 22));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::openHandCursor());
    // Let go outside the view: the arrow.
    canvas->mouseDown(at(EventType::LeftMouseDown, 20, 20));
    // The press is inside the view and the release is not, so it is the release point that decides
    // between open hand and arrow.
    canvas->mouseUp(at(EventType::LeftMouseUp, -40, 20));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
    EXPECT_TRUE(canvas->isMaskCleared()); // the hand paints nothing
}

} // namespace
