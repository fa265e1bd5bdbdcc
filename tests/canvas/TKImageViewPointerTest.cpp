/*
 * Sends the canvas mouse, trackpad, wheel and drop events and checks what they change: the crop
 * rectangle, the photo layer, the scale, the angle or the delegate's records. A press picks a
 * handle, whose number cropDragCornerIndex reports until the release sets it back to -1, and the
 * drags in between act on that handle. At the shared start the photo is at scale 1, so a distance
 * in points equals one in image pixels. Events go straight to the view's handlers, so keeping
 * press, drag and release, or gesture begin, change and end, in order is up to the test.
 */
#include "canvas/TKImageViewTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QObject>

namespace {

// A 400 x 300 image shown at scale 1 at (315, 265), crop tool on, rectangle on the image.
struct PointerTest : CanvasFixture
{
    PointerTest()
    {
        view->setImageAnimated(makeImage(400, 300), false);
        view->setCropToolOn(true);
    }
    Event gesture(EventType type, double amount)
    {
        return Event::gestureEvent(type, {500, 400}, amount, 0, &window);
    }
};

TEST(PointerSnapping, ValidatedRotationDegree)
{
    // 400 loses a whole turn and becomes 40, which counts as past the first quarter and gives -90.
    // The switch to the next quarter lies between 10 and 20 degrees beyond the last one: 100 still
    // gives -90, but 110 gives -180. The sign comes out reversed.
    const std::pair<double, double> cases[] = {{10, 0}, {20, -90}, {100, -90}, {110, -180}, {-20, 90}, {400, -90}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TKImageView::getValidatedRotationDegree(in), out) << in;
    // What remains once a quarter turn is taken off, with the sign kept: 100 - 90 = 10 and -130 +
    // 90 = -40.
    EXPECT_EQ(TKImageView::validateCropAngle(100), 10);
    EXPECT_EQ(TKImageView::validateCropAngle(-130), -40);
}

TEST_F(PointerTest, DragInsideMovesTheRectangleAndOutsidePans)
{
    ASSERT_EQ(view->imageLayer()->frame(), Rect(315, 265, 400, 300));
    view->setCropFrame(Rect(400, 300, 200, 150));
    down({500, 370});
    // The pointer goes 20 right and 10 down, so the origin moves from (400, 300) to (420, 290)
    // while the photo stays.
    drag({520, 360});
    up({520, 360});
    EXPECT_EQ(view->cropFrame(), Rect(420, 290, 200, 150));
    EXPECT_EQ(view->imageLayer()->frame(), Rect(315, 265, 400, 300));

    // This point is off both the photo and the rectangle, so the drag carries the photo by (30,
    // -10). The rectangle goes with it: 420 + 30 = 450 and 290 - 10 = 280.
    down({100, 100});
    drag({130, 90});
    up({130, 90});
    EXPECT_EQ(view->imageLayer()->frame(), Rect(345, 255, 400, 300));
    // The rectangle stays on the same part of the photo.
    EXPECT_EQ(view->cropFrame(), Rect(450, 280, 200, 150));
}

TEST_F(PointerTest, CornerBeatsEdgeAndSetsTheHandle)
{
    view->setCropFrame(Rect(400, 300, 200, 150));
    down({402, 305}); // inside both the lt corner square and the left edge strip
    EXPECT_EQ(view->cropDragCornerIndex(), 0);
    drag({412, 325});
    // The corner moves by the pointer's travel of (10, 20), not to the pointer itself. The
    // opposite corner stays at (600, 450), so the width is 600 - 410 = 190 and the height 450 -
    // 320 = 130.
    EXPECT_EQ(view->cropFrame(), Rect(410, 320, 190, 130));
    up({412, 325});
    EXPECT_EQ(view->cropDragCornerIndex(), -1);
}

TEST_F(PointerTest, DraggingACornerPastTheOppositeOneGivesTheMinimum)
{
    view->setCropFrame(Rect(400, 300, 200, 150));
    down({400, 300});
    // This lies beyond the fixed corner at (600, 450). At scale 1 the minimum is 40 points, so the
    // origin becomes 600 - 40 = 560 and 450 - 40 = 410.
    drag({700, 500});
    up({700, 500});
    // Both sides become 40 image pixels measured from the fixed rb corner.
    EXPECT_EQ(view->cropFrame(), Rect(560, 410, 40, 40));
}

TEST_F(PointerTest, EdgesAreInertUnderAnAspectChoice)
{
    view->setProportionsConstrain(7);
    // Read after the constraint is set, because a new shape may change the rectangle whose edge is
    // pressed next.
    const Rect c = view->cropFrame();
    down({c.minX(), c.midY()});
    EXPECT_EQ(view->cropDragCornerIndex(), -1);
    up({c.minX(), c.midY()});
    view->setProportionsConstrain(0);
    down({view->cropFrame().minX(), view->cropFrame().midY()});
    EXPECT_EQ(view->cropDragCornerIndex(), 4);
    up({0, 0});
}

TEST_F(PointerTest, RotateZoneKeepsTurningAndPostsTheAngle)
{
    QObject observer;
    std::vector<float> angles;
    NotificationCenter::defaultCenter().addObserver(&observer, "kAngleDegreesChanged", [&](const Notification& n) {
        angles.push_back(float(n.object.number().value_or(0)));
    });
    const Rect c = view->cropFrame();
    const Point zone{c.maxX() + 20, c.maxY() - 5}; // top right, vertical strip
    down(zone);
    EXPECT_EQ(view->cropDragCornerIndex(), 11);
    // Ten drags of 30 points add up to 300 points and -1 radian, about -57 degrees, so this way of
    // turning is not held to the 20 degrees at which the trackpad stops.
    for (int i = 1; i <= 10; ++i)
        drag({zone.x, zone.y - 30 * i});
    up({zone.x, zone.y - 300});
    EXPECT_NEAR(view->rotationRadians(), -1.0, 1e-5);
    // One post for each drag and none for the press or the release.
    ASSERT_EQ(angles.size(), 10u);
    EXPECT_NEAR(angles.back(), view->rotationAngle(), 1e-3);
}

TEST_F(PointerTest, TrackpadRotationStopsAt20DegreesAndPinchBlocksIt)
{
    view->beginGestureWithEvent(gesture(EventType::BeginGesture, 0));
    for (int i = 0; i < 100; ++i)
        view->rotateWithEvent(gesture(EventType::Rotate, 1.0));
    EXPECT_LE(std::fabs(view->rotationAngle()), 20.0);
    EXPECT_GT(std::fabs(view->rotationAngle()), 19.0);
    const double scale = view->scale();
    // A gesture that has begun to rotate ignores pinching until it ends; the second gesture below
    // checks the reverse.
    view->magnifyWithEvent(gesture(EventType::Magnify, -0.5));
    EXPECT_EQ(view->scale(), scale);
    view->endGestureWithEvent(gesture(EventType::EndGesture, 0));
    EXPECT_EQ(delegate.finalizeCount, 0); // the crop tool keeps the angle

    view->beginGestureWithEvent(gesture(EventType::BeginGesture, 0));
    view->magnifyWithEvent(gesture(EventType::Magnify, -0.5));
    EXPECT_LT(view->scale(), scale);
    const double angle = view->rotationAngle();
    view->rotateWithEvent(gesture(EventType::Rotate, 5.0));
    EXPECT_EQ(view->rotationAngle(), angle);
    view->endGestureWithEvent(gesture(EventType::EndGesture, 0));
}

TEST_F(PointerTest, RotateToolHandsTheGestureOver)
{
    // With the crop tool off, the end of the gesture reaches the delegate once, where the test
    // above expects no call.
    view->setCropToolOn(false);
    view->beginGestureWithEvent(gesture(EventType::BeginGesture, 0));
    view->rotateWithEvent(gesture(EventType::Rotate, 10.0));
    view->endGestureWithEvent(gesture(EventType::EndGesture, 0));
    EXPECT_EQ(delegate.finalizeCount, 1);
}

TEST_F(PointerTest, WheelZoomsOnlyWithAModifier)
{
    const double scale = view->scale();
    view->scrollWheel(Event::scrollEvent({500, 400}, 0, 1, false, 0, EventPhase::None, &window));
    EXPECT_EQ(view->scale(), scale);
    view->scrollWheel(Event::scrollEvent({500, 400}, 0, -1, false, CommandKeyMask, EventPhase::None, &window));
    EXPECT_LT(view->scale(), scale);
    const double zoomed = view->scale();
    // Passing true as the fourth argument does not stand in for the modifier key, so the scale
    // must stay.
    view->scrollWheel(Event::scrollEvent({500, 400}, 0, -1, true, 0, EventPhase::None, &window));
    EXPECT_EQ(view->scale(), zoomed);
}

TEST_F(PointerTest, RightClickAsksForThePopUpOnlyOutsideTheImage)
{
    view->rightMouseDown(Event::mouseEvent(EventType::RightMouseDown, {500, 400}, 0, 1, &window));
    EXPECT_TRUE(delegate.popUpPoints.empty());
    view->rightMouseDown(Event::mouseEvent(EventType::RightMouseDown, {100.4, 100}, 0, 1, &window));
    ASSERT_EQ(delegate.popUpPoints.size(), 1u);
    // The x of the click loses its fraction, 100.4 becoming 100, and the y comes out 45 higher,
    // 100 becoming 145.
    EXPECT_EQ(delegate.popUpPoints[0], (Point{100, 145}));
}

TEST_F(PointerTest, DoubleClickFitsOnlyWhenAsked)
{
    view->zoomToActualSizeAnimated(false);
    view->setScale(0.5);
    down({500, 400}, 2);
    EXPECT_EQ(view->scale(), 0.5);
    // Written after the view has already taken a double click, so the view has to look the setting
    // up at click time. The fit then ends at 1 because a photo smaller than the view is not
    // enlarged.
    UserDefaults::standardUserDefaults().setObjectForKey(Value("Image Fit To Screen"), "k_Double_Click_Action");
    down({500, 400}, 2);
    EXPECT_EQ(view->scale(), 1.0);
}

TEST_F(PointerTest, DisabledViewIgnoresThePointer)
{
    view->setDisabled(true);
    const Rect before = view->imageLayer()->frame();
    // On an enabled view this press and drag would pan the photo.
    down({100, 100});
    drag({200, 200});
    EXPECT_EQ(view->imageLayer()->frame(), before);
    view->resetCursorRects();
    EXPECT_TRUE(view->cursorRects().empty());
}

} // namespace

#include "platform/appkit/Cursor.h"
#include "platform/appkit/DraggingInfo.h"

#include <QMimeData>

namespace {

TEST_F(PointerTest, CursorRectanglesFollowTheAspectChoice)
{
    // The list is emptied before each rebuild, so that a count covers one build only.
    view->discardCursorRects();
    view->resetCursorRects();
    const auto& rects = view->cursorRects();
    // Open hand, four corners, four edges, eight rotate zones.
    ASSERT_EQ(rects.size(), 17u);
    EXPECT_EQ(rects[0].cursor, Cursor::openHandCursor());
    EXPECT_EQ(rects[1].rect, view->ltCornerRect());
    EXPECT_EQ(rects[2].rect, view->lbCornerRect());
    EXPECT_EQ(rects[2].cursor, view->customCropRightCursor());
    EXPECT_EQ(rects[5].cursor, view->customCropHorizontalCursor());
    EXPECT_EQ(rects[9].rect, view->topLeftRotateRect());
    EXPECT_EQ(rects[16].rect, view->rightTopRotateRect());

    view->setProportionsConstrain(1);
    view->discardCursorRects();
    view->resetCursorRects();
    // The 17 from above less the four edges, which cannot be dragged under a fixed shape.
    EXPECT_EQ(view->cursorRects().size(), 13u);

    view->setCropToolOn(false);
    view->discardCursorRects();
    view->resetCursorRects();
    EXPECT_EQ(view->cursorRects().size(), 1u);
}

TEST_F(PointerTest, TopRightRotateZonesAreSmaller)
{
    // The rectangle ends at x 700 and y 400, and the zones begin 10 points outside it. The top
    // right strip runs from 600 to 710, a length of 110 against 130 at the top left; the upright
    // one is 80 long against 90.
    view->setCropFrame(Rect(100, 100, 600, 300));
    EXPECT_EQ(view->topRightRotateRect(), Rect(600, 410, 110, 20));
    EXPECT_EQ(view->rightTopRotateRect(), Rect(710, 350, 20, 80));
    EXPECT_EQ(view->topLeftRotateRect(), Rect(70, 410, 130, 20));
    EXPECT_EQ(view->leftBottomRotateRect(), Rect(70, 70, 20, 90));
}

// Answers whether a drop is readable with a flag the test can switch, and counts the reads that
// follow.
struct DropDelegate : RecordingImageViewDelegate
{
    bool readable = false;
    int reads = 0;
    std::optional<bool> canReadDataFromPasteboard(Pasteboard&) override { return readable; }
    bool readDataFromPasteboard(Pasteboard&) override
    {
        ++reads;
        return true;
    }
};

TEST_F(PointerTest, DropsAreDecidedByTheDelegate)
{
    DropDelegate drops;
    view->setDelegate(&drops);
    QMimeData data;
    data.setText(QStringLiteral("x"));
    const DraggingInfo info(&data, {500, 400}, DragOperationCopy);
    EXPECT_EQ(view->draggingEntered(info), 0u);
    EXPECT_FALSE(view->performDragOperation(info));
    drops.readable = true;
    EXPECT_EQ(view->draggingEntered(info), unsigned(DragOperationCopy));
    EXPECT_TRUE(view->prepareForDragOperation(info));
    EXPECT_TRUE(view->performDragOperation(info));
    // A count of one shows that the refused attempt above never got as far as reading.
    EXPECT_EQ(drops.reads, 1);
    // The local delegate ends with this test body, so the view gets the fixture's delegate back
    // first.
    view->setDelegate(&delegate);
}

} // namespace
