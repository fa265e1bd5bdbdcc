/*
 * Feeds synthetic Qt events to views and windows and checks the AppKit-style events that come out.
 * WindowFixture puts one RecordingView into a window; its handlers copy what they get into
 * `events` and add "name:handler" lines to a log that several views can share, so a test can
 * compare both the contents and the order across views. Events go in through
 * QApplication::sendEvent, which returns only after delivery, so the checks can follow directly.
 * Mouse positions are given in the receiving widget's Qt coordinates, with y down, while the
 * expected locations have y up.
 */
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what reaches it; passes nothing on unless told to.
class RecordingView : public View
{
public:
    // The log belongs to the caller and has to outlive the view. With no log, only `events` is
    // filled.
    explicit RecordingView(const Rect& frame, std::vector<std::string>* log = nullptr, std::string name = {})
        : View(frame), log_(log), name_(std::move(name))
    {
    }

    std::vector<Event> events;
    bool passMouseDown = false;

    // Records before passing on, so in a shared log the inner view's line comes ahead of its
    // superview's.
    void mouseDown(const Event& e) override
    {
        record(e, "mouseDown");
        if (passMouseDown)
            View::mouseDown(e);
    }
    void mouseUp(const Event& e) override { record(e, "mouseUp"); }
    void mouseDragged(const Event& e) override { record(e, "mouseDragged"); }
    void rightMouseDown(const Event& e) override { record(e, "rightMouseDown"); }
    void scrollWheel(const Event& e) override { record(e, "scrollWheel"); }
    void magnifyWithEvent(const Event& e) override { record(e, "magnify"); }
    void rotateWithEvent(const Event& e) override { record(e, "rotate"); }
    void mouseEntered(const Event& e) override { record(e, "mouseEntered"); }
    void mouseExited(const Event& e) override { record(e, "mouseExited"); }
    void mouseMoved(const Event& e) override { record(e, "mouseMoved"); }
    void cursorUpdate(const Event& e) override { record(e, "cursorUpdate"); }
    void keyDown(const Event& e) override { record(e, "keyDown"); }
    void flagsChanged(const Event& e) override { record(e, "flagsChanged"); }
    // Has to be true for makeFirstResponder() to succeed in the key tests, and for a mouse down to
    // make the view first responder.
    bool acceptsFirstResponder() const override { return true; }

private:
    // Stores a copy, because the caller's event is only lent for the length of the handler.
    void record(const Event& e, const char* what)
    {
        events.push_back(e);
        if (log_)
            log_->push_back(name_ + ":" + what);
    }

    std::vector<std::string>* log_;
    std::string name_;
};

// Builds the event on the stack and delivers it synchronously. `button` is the button that changed
// for a press or release, but the button held down for a move.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports the buttons still held after the event: a release of the only button therefore
    // leaves none, while a press includes the new one.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    if (type == QEvent::MouseMove && button == Qt::NoButton)
        buttons = Qt::NoButton;
    // A move changes no button, so its `button` is NoButton and only `buttons` tells a drag from a
    // plain move.
    QMouseEvent event(type, position, widget->mapToGlobal(position), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPointF position)
{
    sendMouse(widget, QEvent::MouseButtonPress, position);
    sendMouse(widget, QEvent::MouseButtonRelease, position);
}

struct WindowFixture : ::testing::Test
{
    // Content 200 × 100; the view sits at (20, 10) with size 50 × 40, so its Qt top-left in
    // the window is (20, 50).
    Window window{Rect(100, 100, 200, 100)};
    std::vector<std::string> log;
    // Handed to the content view as a raw pointer in the constructor; the tests do not delete it.
    // Google Test builds a new fixture for each test, so the log and the events start out empty.
    RecordingView* view = new RecordingView(Rect(20, 10, 50, 40), &log, "view");

    WindowFixture() { window.contentView()->addSubview(view); }
};

TEST_F(WindowFixture, MouseLocationIsInWindowCoordinatesWithYUp)
{
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 10));
    ASSERT_EQ(view->events.size(), 1u);
    const Event& e = view->events[0];
    EXPECT_EQ(e.type(), EventType::LeftMouseDown);
    // The view's top edge is at 10 + 40 = 50 in the window, y up. A point 10 below it is at 50 -
    // 10 = 40, and x is 20 + 5 = 25.
    EXPECT_EQ(e.locationInWindow(), (Point{25, 40}));
    EXPECT_EQ(e.window(), &window);
    // A null source view stands for window coordinates. Taking off the view's origin (20, 10)
    // gives (5, 30).
    EXPECT_EQ(view->convertPointFromView(e.locationInWindow(), nullptr), (Point{5, 30}));
}

TEST_F(WindowFixture, ModifierKeysMapToTheSystemBits)
{
    struct Case
    {
        Qt::KeyboardModifiers qt;
        std::uint64_t flags;
    };
    // Qt's Control becomes the Command bit, while Meta takes 0x40000. Combined modifiers add up:
    // 0x20000 + 0x80000 = 0xA0000.
    const Case cases[] = {
        {Qt::ShiftModifier, 0x20000},
        {Qt::MetaModifier, 0x40000},
        {Qt::AltModifier, 0x80000},
        {Qt::ControlModifier, CommandKeyMask},
        {Qt::ShiftModifier | Qt::AltModifier, 0xA0000},
    };
    for (const Case& c : cases) {
        // Without this, events[0] below would still be the press of the first case.
        view->events.clear();
        sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, c.qt);
        sendMouse(view, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, c.qt);
        ASSERT_FALSE(view->events.empty());
        EXPECT_EQ(view->events[0].modifierFlags(), c.flags) << std::hex << c.flags;
    }
}

TEST_F(WindowFixture, QuickPressesCountClicks)
{
    // The click count is kept outside the single events, so presses from an earlier test could
    // otherwise count towards this one.
    Event::resetClickCount();
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(5, 5));
    // Qt reports the second press of a quick pair as a double click and the third as an ordinary
    // press again. The count has to run 1, 2, 3 across both event types.
    sendMouse(view, QEvent::MouseButtonDblClick, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(5, 5));
    // Far away: a new first click.
    sendMouse(view, QEvent::MouseButtonPress, QPointF(45, 35));
    std::vector<int> downs, ups;
    for (const Event& e : view->events)
        (e.isMouseDown() ? downs : ups).push_back(e.clickCount());
    EXPECT_EQ(downs, (std::vector<int>{1, 2, 3, 1}));
    // Each release repeats the count of its press. The last press has no release, so there are
    // four downs but three ups.
    EXPECT_EQ(ups, (std::vector<int>{1, 2, 3}));
}

TEST_F(WindowFixture, DragsAndUpGoToTheViewOfTheMouseDown)
{
    auto* other = new RecordingView(Rect(100, 10, 50, 40), &log, "other");
    window.contentView()->addSubview(other);
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    // View x 100 is window x 120, which lies inside `other` (100 to 150). The pointer is over the
    // other view, yet the drag and the release stay with the view that was pressed.
    sendMouse(view, QEvent::MouseMove, QPointF(100, 5));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(100, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"view:mouseDown", "view:mouseDragged", "view:mouseUp"}));
    EXPECT_EQ(view->events[1].type(), EventType::LeftMouseDragged);
}

// The inner view records the mouse down and then calls the base handler, which hands it to the
// superview. Taking part in the handling does not make the superview first responder: that stays
// the view that was hit.
TEST_F(WindowFixture, UnhandledEventsTravelToTheSuperview)
{
    auto* inner = new RecordingView(Rect(5, 5, 20, 20), &log, "inner");
    inner->passMouseDown = true;
    view->addSubview(inner);
    sendMouse(inner, QEvent::MouseButtonPress, QPointF(2, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"inner:mouseDown", "view:mouseDown"}));
    EXPECT_EQ(window.firstResponder(), inner);
}

// Keys are sent to the window's widget, which forwards them to whichever view is first responder.
TEST_F(WindowFixture, KeysGoToTheFirstResponder)
{
    ASSERT_TRUE(window.makeFirstResponder(view));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
    QApplication::sendEvent(window.widget(), &key);
    ASSERT_EQ(view->events.size(), 1u);
    EXPECT_EQ(view->events[0].characters(), "A");
    // Ignoring modifiers takes Shift away too, so "A" comes back as "a".
    EXPECT_EQ(view->events[0].charactersIgnoringModifiers(), "a");
    EXPECT_EQ(view->events[0].keyCode(), 0);
    EXPECT_EQ(view->events[0].modifierFlags(), std::uint64_t(ShiftKeyMask));
}

// The first event carries a native scan code (21 + 8 = 29) that disagrees with its Qt key, Key_Z.
// The expected key code 16 can only come from the scan code, while the characters still follow the
// text.
TEST_F(WindowFixture, KeyCodesFollowThePhysicalKey)
{
    ASSERT_TRUE(window.makeFirstResponder(view));
    // A German layout types "z" on the key the system calls Y (16): the position wins.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 21 + 8, 0, 0, "z");
    QApplication::sendEvent(window.widget(), &key);
    // No scan code is given here, so the key code 53 has to be found from the Qt key.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(window.widget(), &escape);
    ASSERT_EQ(view->events.size(), 2u);
    EXPECT_EQ(view->events[0].keyCode(), 16);
    EXPECT_EQ(view->events[0].characters(), "z");
    EXPECT_EQ(view->events[1].keyCode(), 53);
}

// The Qt modifiers in these events describe the state before the key took effect, so the key's own
// bit must be added on a press and removed on a release. Alt down with no modifiers gives Alt; Alt
// up with Alt and Shift set leaves Shift.
TEST_F(WindowFixture, ModifierKeysAloneChangeTheFlags)
{
    ASSERT_TRUE(window.makeFirstResponder(view));
    QKeyEvent optionDown(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier);
    QKeyEvent optionUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier);
    for (QKeyEvent* key : {&optionDown, &shiftDown, &optionUp})
        QApplication::sendEvent(window.widget(), key);
    EXPECT_EQ(log, (std::vector<std::string>{"view:flagsChanged", "view:flagsChanged", "view:flagsChanged"}));
    EXPECT_EQ(view->events[0].modifierFlags(), std::uint64_t(AlternateKeyMask));
    EXPECT_EQ(view->events[1].modifierFlags(), std::uint64_t(AlternateKeyMask | ShiftKeyMask));
    EXPECT_EQ(view->events[2].modifierFlags(), std::uint64_t(ShiftKeyMask));
    EXPECT_EQ(view->events[0].keyCode(), 58);
}

TEST_F(WindowFixture, ScrollWheelNotchesAreLines)
{
    // Qt counts wheel angles in eighths of a degree, 120 to a notch, so 240 makes 2 lines. The
    // pixel delta is left empty, which marks the scroll as not precise.
    QWheelEvent wheel(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_EQ(view->events.size(), 1u);
    EXPECT_EQ(view->events[0].type(), EventType::ScrollWheel);
    EXPECT_DOUBLE_EQ(view->events[0].deltaY(), 2.0);
    EXPECT_FALSE(view->events[0].hasPreciseScrollingDeltas());
}

TEST_F(WindowFixture, TrackpadGesturesCarryMagnificationAndRotation)
{
    const QPointF at(5, 5);
    // The value argument (0.25 here, 15.0 for the rotation) arrives unchanged as the magnification
    // or the rotation.
    QNativeGestureEvent zoom(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                             view->mapToGlobal(at), 0.25, QPointF());
    QNativeGestureEvent rotate(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                               view->mapToGlobal(at), 15.0, QPointF());
    QApplication::sendEvent(view, &zoom);
    QApplication::sendEvent(view, &rotate);
    EXPECT_EQ(log, (std::vector<std::string>{"view:magnify", "view:rotate"}));
    EXPECT_DOUBLE_EQ(view->events[0].magnification(), 0.25);
    EXPECT_DOUBLE_EQ(view->events[1].rotation(), 15.0);
    // The view's top edge is at 50, y up, so 5 below it is 45; x is 20 + 5 = 25.
    EXPECT_EQ(view->events[1].locationInWindow(), (Point{25, 45}));
}

// The first press passes the monitor and then reaches the view. The release is not in the mask, so
// it skips the monitor. The press with Alt is seen by the monitor but swallowed, and after the
// removal a press goes straight to the view.
TEST_F(WindowFixture, MonitorsSeeEventsBeforeDeliveryAndCanSwallowThem)
{
    std::vector<std::string> order;
    const auto token = EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseDown), [&](const Event& e) -> std::optional<Event> {
            log.push_back("monitor");
            if (e.modifierFlags() & AlternateKeyMask)
                return std::nullopt;
            return e;
        });
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(5, 5));
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::AltModifier);
    // The handler writes to the fixture's log, so it must be gone before the fixture is destroyed.
    EventMonitor::removeMonitor(token);
    sendMouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"monitor", "view:mouseDown", "view:mouseUp", "monitor",
                                             "view:mouseDown"}));
}

TEST_F(WindowFixture, TrackingAreasReportEnteredAndExited)
{
    auto owner = std::make_unique<RecordingView>(Rect(), &log, "owner");
    // The area covers the left 25 of the view's 50 points. In the window's Qt coordinates that is
    // x 20 to 45 and y 50 to 90. The reports go to `owner`, which is not in the window at all,
    // rather than to the view carrying the area.
    view->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 25, 40), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways, owner.get(), Value(7)));
    QWidget* root = window.widget();
    sendMouse(root, QEvent::MouseMove, QPointF(10, 60), Qt::NoButton);  // outside (left of the view)
    sendMouse(root, QEvent::MouseMove, QPointF(30, 60), Qt::NoButton);  // inside the left half
    sendMouse(root, QEvent::MouseMove, QPointF(35, 70), Qt::NoButton);  // still inside
    sendMouse(root, QEvent::MouseMove, QPointF(60, 60), Qt::NoButton);  // right half: outside
    EXPECT_EQ(log, (std::vector<std::string>{"owner:mouseEntered", "owner:mouseExited"}));
    ASSERT_EQ(owner->events.size(), 2u);
    ASSERT_NE(owner->events[0].trackingArea(), nullptr);
    EXPECT_EQ(owner->events[0].trackingArea()->userInfo(), Value(7));

    // A drag does not report unless the area asks for it.
    log.clear();
    sendMouse(root, QEvent::MouseButtonPress, QPointF(150, 60));
    sendMouse(root, QEvent::MouseMove, QPointF(30, 60), Qt::LeftButton);
    EXPECT_EQ(log, std::vector<std::string>{});
}

// Since the area assumes the pointer is inside, the first move brings no entered event, only a
// move. The press at x 5 is outside the view and so leaves no line in its log. Coming back in with
// the button held reports entered and then the cursor update, but no further move.
TEST_F(WindowFixture, CanvasStyleAreaReportsMovesCursorUpdatesAndDrags)
{
    // Entered and exited, moved, cursor update, active app, assume inside, during drags.
    view->addTrackingArea(std::make_shared<TrackingArea>(view->bounds(), 0x547, view));
    QWidget* root = window.widget();
    sendMouse(root, QEvent::MouseMove, QPointF(30, 60), Qt::NoButton); // inside, as assumed: a move
    sendMouse(root, QEvent::MouseMove, QPointF(5, 60), Qt::NoButton);  // outside
    sendMouse(root, QEvent::MouseButtonPress, QPointF(5, 60));
    sendMouse(root, QEvent::MouseMove, QPointF(30, 60), Qt::LeftButton); // dragged back in
    EXPECT_EQ(log, (std::vector<std::string>{"view:mouseMoved", "view:mouseExited", "view:mouseEntered",
                                             "view:cursorUpdate"}));
}

// The last argument of addTrackingRect() says the pointer starts inside. The first move, to a
// point outside the view, therefore reports an exit with no entered event before it. The tag is
// what removes the area again.
TEST_F(WindowFixture, LegacyTrackingRectStartsInsideWhenAssumed)
{
    const int tag = view->addTrackingRect(view->bounds(), view, true);
    sendMouse(window.widget(), QEvent::MouseMove, QPointF(5, 5), Qt::NoButton);
    EXPECT_EQ(log, (std::vector<std::string>{"view:mouseExited"}));
    view->removeTrackingRect(tag);
    EXPECT_TRUE(view->trackingAreas().empty());
}

// Being a QObject lets a control notice that its target has been destroyed, which the last test
// relies on.
struct ActionTarget : QObject
{
    std::vector<Control*> senders;
    void clicked(Control* sender) { senders.push_back(sender); }
};

TEST_F(WindowFixture, ButtonSendsItsActionOnAClickInside)
{
    auto* button = new Button(Rect(100, 10, 60, 20));
    window.contentView()->addSubview(button);
    ActionTarget target;
    button->setTargetAction(&target, &ActionTarget::clicked);
    EXPECT_EQ(button->target(), &target);

    click(button, QPointF(10, 10));
    ASSERT_EQ(target.senders.size(), 1u);
    EXPECT_EQ(target.senders[0], button);

    // Released outside: no action, and the highlight is gone.
    sendMouse(button, QEvent::MouseButtonPress, QPointF(10, 10));
    EXPECT_TRUE(button->isHighlighted());
    // x -30 is left of the button, which still receives the release because the event is sent to
    // its widget.
    sendMouse(button, QEvent::MouseButtonRelease, QPointF(-30, 10));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(target.senders.size(), 1u);

    // A disabled button swallows the whole click: the number of senders stays at 1.
    button->setEnabled(false);
    click(button, QPointF(10, 10));
    EXPECT_EQ(target.senders.size(), 1u);
}

// Two clicks turn the state on and off again. The Return key then acts as a third click, so the
// action has fired 3 times and the state is on.
TEST_F(WindowFixture, ToggleButtonFlipsStateAndKeyEquivalentClicks)
{
    auto* button = new Button(Rect(100, 10, 60, 20));
    window.contentView()->addSubview(button);
    button->setButtonType(ButtonType::Toggle);
    int fired = 0;
    button->setAction([&](Control* sender) {
        ++fired;
        EXPECT_EQ(sender, button);
    });
    click(button, QPointF(5, 5));
    EXPECT_EQ(button->state(), OnState);
    click(button, QPointF(5, 5));
    EXPECT_EQ(button->state(), OffState);

    button->setKeyEquivalent("\r");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(window.widget(), &enter);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(button->state(), OnState);
}

// sendAction() still returns true for a target that is gone, so true does not mean that something
// was called.
TEST(ControlTarget, DestroyedQObjectTargetIsNotCalled)
{
    Control control;
    auto target = std::make_unique<ActionTarget>();
    control.setTargetAction(target.get(), &ActionTarget::clicked);
    target.reset();
    EXPECT_TRUE(control.sendAction()); // nothing is called, nothing crashes
}

} // namespace
