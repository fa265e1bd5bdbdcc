/*
 * Plays mouse events on a canvas with the lasso tool switched on and reads the resulting mask back
 * at chosen points. A freehand lasso is one press, two drags and a release, while a polygon is
 * built from separate releases and stays open between them. While it is open, lassoView exists and
 * the local event monitors answer false; once it is closed, cancelled or its canvas destroyed,
 * they must answer true again. Undo state is read after finishTurn.
 */
#include "PaintCanvasFakes.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/coreimage/Context.h"
#include "kit/ServiceUtils.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

class PaintCanvasLassoTest : public PaintCanvasInWindowTest
{
protected:
    void SetUp() override
    {
        PaintCanvasInWindowTest::SetUp();
        canvas->setLassoTool(true);
    }

    Event at(EventType type, double x, double y, int clicks = 1) const
    {
        // The base helper takes the modifier flags before the click count, so the 0 keeps clicks
        // from being read as flags.
        return PaintCanvasInWindowTest::at(type, x, y, 0, clicks);
    }

    void freehandSquare()
    {
        canvas->mouseDown(at(EventType::LeftMouseDown, 10, 10));
        canvas->mouseDragged(at(EventType::LeftMouseDragged, 30, 10));
        canvas->mouseDragged(at(EventType::LeftMouseDragged, 30, 30));
        // The release point is the fourth corner of the square from 10,10 to 30,30; closing the
        // outline back to the start is left to the canvas.
        canvas->mouseUp(at(EventType::LeftMouseUp, 10, 30));
        finishTurn();
    }
};

TEST_F(PaintCanvasLassoTest, AFreehandLassoSelectsItsAreaAsOneUndoStepAtAnyPixelRatio)
{
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ServiceUtils::setScreenScaleFactorsSourceForTesting(
            [ratio] { return ServiceUtils::ScreenScaleFactors{ratio, ratio}; });
        NotificationLog log({"changePoligonalLassoState"});
        freehandSquare();
        // The source is shared by the whole process, so it is put back before the checks: a
        // failing ASSERT returns at once and would leave the fake ratio to later tests.
        ServiceUtils::setScreenScaleFactorsSourceForTesting({});
        EXPECT_FALSE(canvas->lassoView());
        // The selection lies where it was drawn, at its full size.
        for (const Point inside : {Point{12, 12}, Point{20, 20}, Point{28, 28}})
            EXPECT_GT(maskAt(inside.x, inside.y), 0.9) << inside.x << "," << inside.y;
        // A square wrongly doubled at ratio 2 would cover 20 to 60, selecting 40,40 and missing
        // 12,12. Halved, it would cover 5 to 15 and select 6,6.
        for (const Point outside : {Point{40, 40}, Point{20, 5}, Point{6, 6}, Point{34, 20}})
            EXPECT_LT(maskAt(outside.x, outside.y), 0.1) << outside.x << "," << outside.y;
        ASSERT_EQ(log.posts.size(), 1u);
        EXPECT_EQ(log.posts.front().second, Value(false));
        // A single undo must empty both the mask and the stack, which also gives the second ratio
        // a clean start.
        undo.undo();
        EXPECT_TRUE(canvas->isMaskCleared());
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST_F(PaintCanvasLassoTest, WithTheEraserTheLassoTakesItsAreaAway)
{
    // An empty mask turned over selects everything, so the eraser has something to remove.
    canvas->invertMask();
    canvas->setEraseMask(true);
    freehandSquare();
    EXPECT_LT(maskAt(20, 20), 0.1);
    EXPECT_GT(maskAt(40, 40), 0.9);
}

TEST_F(PaintCanvasLassoTest, APolygonClosesOnItsFirstCorner)
{
    canvas->setPoligonalLasso(true);
    NotificationLog log({"changePoligonalLassoState"});
    canvas->mouseDown(at(EventType::LeftMouseDown, 10, 10));
    EXPECT_FALSE(canvas->lassoView()); // the first corner comes with the release
    canvas->mouseUp(at(EventType::LeftMouseUp, 10, 10));
    ASSERT_TRUE(canvas->lassoView());
    EXPECT_TRUE(canvas->shouldShowPoligonalCursor());
    ASSERT_EQ(log.posts.size(), 1u);
    EXPECT_EQ(log.posts.front().second, Value(true));
    for (Point p : {Point{30, 10}, Point{30, 30}, Point{10, 30}}) {
        canvas->mouseMoved(at(EventType::MouseMoved, p.x, p.y));
        // While the polygon is open the monitors route releases to the canvas.
        EXPECT_FALSE(EventMonitor::runLocalMonitors(at(EventType::LeftMouseUp, p.x, p.y)));
    }
    EXPECT_FALSE(EventMonitor::runLocalMonitors(at(EventType::LeftMouseDown, 40, 40)));
    // The press is 2 and 1 units off the first corner, about 2.2 away, and still counts as hitting
    // it. The press alone closes the polygon.
    canvas->mouseDown(at(EventType::LeftMouseDown, 12, 11));
    finishTurn();
    EXPECT_FALSE(canvas->lassoView());
    EXPECT_FALSE(canvas->shouldShowPoligonalCursor());
    EXPECT_EQ(log.posts.back().second, Value(false));
    EXPECT_GT(maskAt(20, 20), 0.9);
    EXPECT_LT(maskAt(40, 40), 0.1);
    // The monitors are gone.
    EXPECT_TRUE(EventMonitor::runLocalMonitors(at(EventType::LeftMouseDown, 40, 40)));
}

TEST_F(PaintCanvasLassoTest, MenuValidationAndScrollingCancelAnOpenPolygon)
{
    canvas->setPoligonalLasso(true);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // Corners come with the release, so no presses are needed. The second pass also shows that
        // a cancelled polygon leaves polygon mode on.
        canvas->mouseUp(at(EventType::LeftMouseUp, 10, 10));
        canvas->mouseUp(at(EventType::LeftMouseUp, 30, 10));
        ASSERT_TRUE(canvas->lassoView());
        if (way == 0)
            NotificationCenter::defaultCenter().post("PictavoValidationMenuItem");
        else
            EXPECT_FALSE(EventMonitor::runLocalMonitors(Event::scrollEvent({0, 0}, 0, 1)));
        EXPECT_FALSE(canvas->lassoView());
        EXPECT_TRUE(canvas->isMaskCleared());
    }
    finishTurn();
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PaintCanvasLassoTest, ACanvasGoneWithAnOpenPolygonLeavesNoMonitors)
{
    canvas->setPoligonalLasso(true);
    canvas->mouseUp(at(EventType::LeftMouseUp, 10, 10));
    ASSERT_TRUE(canvas->lassoView());
    canvas->waitForBackgroundWork();
    // The background work is waited for first, while the canvas still exists. The owner's pointer
    // is then cleared, since it would dangle.
    canvas.reset();
    owner.canvas = nullptr;
    EXPECT_TRUE(EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::LeftMouseUp, {5, 5})));
}

} // namespace
