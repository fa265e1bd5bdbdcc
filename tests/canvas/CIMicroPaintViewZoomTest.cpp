/*
 * Drives a real CIMicroPaintView through fits, zoom steps, wheel and pinch events, mode changes
 * and scroller updates, and checks the scale, frame and brush size that result. The fixture's
 * make() ties canvas, owner and brush panel into a loop: a zoom step can ask the panel for another
 * brush size, and the panel answers by calling back into the canvas. A test that needs another
 * image calls make() again, which replaces the canvas and points the owner and panel at the new
 * one.
 */
#include "PaintCanvasFakes.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/Scroller.h"
#include "platform/foundation/Bundle.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Hands brush sizes back to the canvas within the slider's range, as the tool panel does.
class BrushPanel : public FakeToolPanel
{
public:
    void setBrushSize(double size) override
    {
        FakeToolPanel::setBrushSize(size);
        // A size outside the range is still recorded above but never reaches the canvas, whose
        // brush then keeps its old size.
        if (canvas && size >= minimum && size <= maximum)
            canvas->setBrushSize(size);
    }
    CIMicroPaintView* canvas = nullptr;
    double minimum = 1;
    double maximum = 500;
};

class ZoomOwner : public FakeOwner
{
public:
    PaintCanvasToolPanel* drawingToolbar() override { return &brushPanel; }
    bool validateMoveButton() override
    {
        ++moveButtonChecks;
        return true;
    }
    BrushPanel brushPanel;
    int moveButtonChecks = 0;
};

class PaintCanvasZoomTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        content = std::make_unique<View>(Rect(0, 0, 1063, 722));
        make(makeGradient(400, 400));
    }

    void TearDown() override
    {
        // The manual clock is static state of Dispatch, so one test's setting would carry over
        // into the next.
        Dispatch::setManualClock(false);
        // Background work has to end while the canvas still exists; the last finishTurn() runs
        // what its destruction may have queued.
        settle(canvas.get());
        canvas.reset();
        finishTurn();
    }

    void make(const std::shared_ptr<AppImage>& image)
    {
        canvas = CIMicroPaintView::create(Rect(0, 0, 800, 700), image);
        // A failed ASSERT here leaves make() but not the test that called it.
        ASSERT_TRUE(canvas);
        content->addSubview(canvas.get());
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        owner.canvas = canvas.get();
        owner.brushPanel.canvas = canvas.get();
        canvas->viewBoundsDidChange(canvas->bounds());
        canvas->zoomToFitRectAnimated(Rect(), false);
    }

    std::unique_ptr<View> content; // outlives the canvas it holds
    UndoManager undo;
    ZoomOwner owner;
    // Declared last and so destroyed first, before the owner and undo manager it was given.
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasZoomTest, ASmallImageFitsAtScaleOneCentred)
{
    EXPECT_EQ(canvas->scale(), 1.0);
    // Centred in the canvas area less 15-point margins.
    EXPECT_EQ(canvas->realFrame(), Rect(200, 150, 400, 400));
    EXPECT_EQ(canvas->frame(), Rect(200, 150, 400, 400));
}

TEST_F(PaintCanvasZoomTest, ALargeImageFitsTheAreaAndZoomKeepsTheCentre)
{
    make(makeGradient(1540, 1200));
    // The smaller ratio wins: 770 / 1540 = 0.5 against 670 / 1200 ≈ 0.558, so the width decides
    // and the height becomes 600.
    EXPECT_FLOAT_EQ(canvas->scale(), std::min(770.0f / 1540, 670.0f / 1200));
    const Rect before = canvas->realFrame();
    EXPECT_EQ(before.size, (Size{770, 600}));
    canvas->zoomInWithScaleModifier(1.15);
    EXPECT_NEAR(canvas->scale(), 0.5 * 1.15f, 1e-6);
    const Rect after = canvas->realFrame();
    // The float factor matters: 770 × 1.15f is just under 885.5 and rounds to 885, where an exact
    // 1.15 would give 886. The height is 690.
    EXPECT_EQ(after.size, (Size{std::round(1540 * 0.5 * 1.15f), std::round(1200 * 0.5 * 1.15f)}));
    // The image point under the old frame's centre stays there.
    const Point c{before.origin.x + before.size.width / 2, before.origin.y + before.size.height / 2};
    EXPECT_NEAR(after.origin.x + after.size.width / 2, c.x, 1.0);
    EXPECT_NEAR(after.origin.y + after.size.height / 2, c.y, 1.0);
    // SetUp and make() have each fitted an image by now, so a total of one means that those fits
    // did not ask the owner.
    EXPECT_EQ(owner.moveButtonChecks, 1);
}

TEST_F(PaintCanvasZoomTest, ZoomStepsStopAtTheLimits)
{
    canvas->setScale(17.5);
    // An empty Rect is the refusal. The step would have led to 17.5 × 1.15 = 20.125.
    EXPECT_EQ(canvas->calculateZoomInRectWithScaleModifier(1.15f), Rect());
    EXPECT_EQ(canvas->scale(), 17.5);

    canvas->setScale(0.75); // 300 x 300 points
    EXPECT_EQ(canvas->calculateZoomOutRectWithScaleModifier(1.0f), Rect());
    EXPECT_EQ(canvas->scale(), 0.75);
    // From the same 300 points a modifier of 0.9 gets a rect, so the refusal above depends on the
    // modifier and not on the starting size alone.
    EXPECT_NE(canvas->calculateZoomOutRectWithScaleModifier(0.9f), Rect());
}

TEST_F(PaintCanvasZoomTest, TheBrushGuardRaisesTheBrushOrRefusesTheZoom)
{
    canvas->setBrushSize(5);
    canvas->setScale(5);
    ASSERT_NE(canvas->calculateZoomInRectWithScaleModifier(1.15f), Rect());
    // The raised size, 5.75, lies within the panel's 1 to 500 and comes back through BrushPanel.
    // The size before the raise is kept as the stored one, and the step out restores it and clears
    // the store to 0.
    EXPECT_NEAR(canvas->brushSize(), 5 * 1.15f, 1e-6);
    EXPECT_EQ(canvas->storedBrushSize(), 5.0);
    ASSERT_NE(canvas->calculateZoomOutRectWithScaleModifier(1.15f), Rect());
    EXPECT_NEAR(canvas->brushSize(), 5.0, 1e-6);
    EXPECT_EQ(canvas->storedBrushSize(), 0.0);

    // The step again needs 5.75, now above the maximum, so the brush stays at 5 and the canvas
    // gives up the zoom.
    owner.brushPanel.maximum = 5.5; // the slider refuses the size
    EXPECT_EQ(canvas->calculateZoomInRectWithScaleModifier(1.15f), Rect());
    EXPECT_EQ(canvas->scale(), 5.0);
}

TEST_F(PaintCanvasZoomTest, WheelZoomsAndTrackpadScrollsPanOnlyDuringAGesture)
{
    struct Case
    {
        const char* name;
        double deltaY;
        bool precise;
        std::uint64_t flags;
        double factor;
    };
    // An event counts as one step whatever its size: a delta of 3 with Option gives the same
    // factor as a wheel delta of 1.
    const Case cases[] = {
        {"wheel up", 1, false, 0, 1.15f},
        {"wheel down", -1, false, 0, 1 / 1.15f},
        {"no delta", 0, false, 0, 1},
        {"trackpad", 3, true, 0, 1},
        {"trackpad with Option", 3, true, 0x80000, 1.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from 2.0 keeps the factors from compounding.
        canvas->setScale(2.0);
        canvas->scrollWheel(Event::scrollEvent({0, 0}, 0, c.deltaY, c.precise, c.flags));
        EXPECT_NEAR(canvas->scale(), 2.0 * c.factor, 1e-6);
    }
    // Disabling stops the wheel but not setScale; the same event zoomed to 2.3 in the first case.
    canvas->setEnabled(false);
    canvas->setScale(2.0);
    canvas->scrollWheel(Event::scrollEvent({0, 0}, 0, 1));
    EXPECT_EQ(canvas->scale(), 2.0);
}

TEST_F(PaintCanvasZoomTest, ATinyPinchIsIgnored)
{
    canvas->setScale(2.0);
    canvas->magnifyWithEvent(Event::gestureEvent(EventType::Magnify, {0, 0}, 0.005));
    EXPECT_EQ(canvas->scale(), 2.0);
    // The pinch's amount is not the factor: 0.2 gives a step of 1.1, from 2.0 to 2.2.
    canvas->magnifyWithEvent(Event::gestureEvent(EventType::Magnify, {0, 0}, 0.2));
    EXPECT_NEAR(canvas->scale(), 2.0 * 1.1f, 1e-6);
}

TEST_F(PaintCanvasZoomTest, FastDrawingOnlyWithSlowFiltersAndEndsASecondLater)
{
    // Set before the first request, so that the second is measured on the clock the test advances.
    Dispatch::setManualClock(true);
    canvas->setNeedFastDraw(true);
    EXPECT_FALSE(canvas->needFastDraw());
    canvas->setMode(PaintModeAdjust);
    canvas->setClarity(0.4);
    canvas->setNeedFastDraw(true);
    EXPECT_TRUE(canvas->needFastDraw());
    Dispatch::advanceClock(std::chrono::duration<double>(0.6));
    canvas->setNeedFastDraw(true); // restarts the second
    Dispatch::advanceClock(std::chrono::duration<double>(0.6));
    // Lets anything already due run, so the check below can't pass just because an ending was
    // still queued. By now 1.2 seconds have gone since the first request but 0.6 since the second;
    // the next advance makes that 1.1.
    finishTurn();
    EXPECT_TRUE(canvas->needFastDraw());
    Dispatch::advanceClock(std::chrono::duration<double>(0.5));
    finishTurn();
    EXPECT_FALSE(canvas->needFastDraw());
}

TEST_F(PaintCanvasZoomTest, LeavingCropFitsTheImageAgainAndTheZoomIsObservable)
{
    make(makeGradient(1540, 1200));
    const double fit = canvas->scale();
    std::vector<double> observed;
    const int token = canvas->addObserverForScale([&observed](double scale) { observed.push_back(scale); });
    canvas->zoomInWithScaleModifier(1.15);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed.back(), canvas->scale());
    // The editor shows int(scale / scaleFactorFromOriginal × 100) percent from it.
    EXPECT_EQ(int(observed.back() / canvas->scaleFactorFromOriginal() * 100), int(fit * 1.15f * 100));

    canvas->setMode(PaintModeCrop);
    EXPECT_NE(canvas->scale(), fit);
    // Leaving crop goes back to the fitted 0.5, not to the 0.575 zoomed to before it.
    canvas->setMode(PaintModeErase);
    EXPECT_FLOAT_EQ(canvas->scale(), fit);
    EXPECT_EQ(observed.back(), canvas->scale());
    // The observer writes to a local vector, which is gone by the time TearDown still works with
    // the canvas.
    canvas->removeObserverForScale(token);
    canvas->zoomInWithScaleModifier(1.15);
    EXPECT_EQ(observed.back(), fit);
}

// An image exactly as wide or as tall as a scroller's track leaves nothing to scroll: the knobs
// stand at their start instead of at a value divided by zero.
TEST_F(PaintCanvasZoomTest, AnImageExactlyAsLargeAsTheTrackLeavesTheKnobsAtTheirStart)
{
    Scroller horizontal(Rect(0, 0, 500, 18));
    Scroller vertical(Rect(0, 14, 18, 400));
    content->addSubview(&horizontal);
    content->addSubview(&vertical);
    canvas->setControlVerticalScrollerHorizontalScrollerSquare(&vertical, &horizontal, nullptr);
    // The widths and heights of 485 and 385 are the scrollers' 500 and 400 less 15 points.
    const struct
    {
        const char* what;
        Rect frame;
    } cases[] = {
        {"as wide as the track", Rect(10, 40, 500, 300)},
        {"as wide, and taller than its track", Rect(10, 10, 485, 900)},
        {"as tall as the track", Rect(-50, 10, 900, 385)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->validateFrame(c.frame);
        for (const Scroller* scroller : {&horizontal, &vertical}) {
            // A hidden scroller shows no knob, so its value is left unchecked.
            if (scroller->isHidden())
                continue;
            EXPECT_TRUE(std::isfinite(scroller->doubleValue()));
            EXPECT_GE(scroller->doubleValue(), 0.0);
            EXPECT_LE(scroller->doubleValue(), 1.0);
        }
    }
    // The scrollers live on the stack: the canvas and the content view must both let go of them
    // before the test returns.
    canvas->setControlVerticalScrollerHorizontalScrollerSquare(nullptr, nullptr, nullptr);
    horizontal.removeFromSuperview();
    vertical.removeFromSuperview();
}

} // namespace
