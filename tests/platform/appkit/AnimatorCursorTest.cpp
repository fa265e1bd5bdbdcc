/*
 * Checks animated changes to views and windows, and which cursor is current as the pointer moves.
 * Animator settings and the current cursor are process-wide, so the animation tests that need
 * immediate results hold a scoped switch, while the cursor tests set the arrow as a known start.
 * Pointer moves are Qt events sent straight to the window's widget, so each result can be read on
 * the next line without an event loop.
 */
#include "platform/appkit/Animator.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Keep it as a local for the length of a test. It ends by setting false and not the earlier value,
// so an inner one would switch the outer one off too.
struct InstantAnimations
{
    InstantAnimations() { Animator::setInstant(true); }
    ~InstantAnimations() { Animator::setInstant(false); }
};

TEST(Animator, InstantSwitchAppliesAtOnceAndCompletes)
{
    InstantAnimations instant;
    View view(Rect(0, 0, 10, 10));
    bool completed = false;
    // Both blocks have run by the time this call returns, even with half a second asked for.
    Animator::runAnimationGroup(
        0.5,
        [&] {
            view.animator().setFrame(Rect(5, 6, 20, 30));
            view.animator().setAlphaValue(0.25);
        },
        [&] { completed = true; });
    EXPECT_EQ(view.frame(), Rect(5, 6, 20, 30));
    EXPECT_DOUBLE_EQ(view.alphaValue(), 0.25);
    EXPECT_TRUE(completed);
}

TEST(Animator, TimedChangeStartsFromTheCurrentFrameAndCompletesLater)
{
    View view(Rect(0, 0, 10, 10));
    // The duration in force outside a group.
    EXPECT_DOUBLE_EQ(Animator::currentDuration(), 0.25);
    bool completed = false;
    Animator::runAnimationGroup(
        0.2, [&] { view.animator().setFrameOrigin({100, 0}); }, [&] { completed = true; });
    // No event loop has run yet, so the change is under way while the frame still shows its
    // starting place.
    EXPECT_TRUE(view.animator().isAnimating());
    EXPECT_FALSE(completed);
    EXPECT_EQ(view.frame().origin, (Point{0, 0}));
    // Zero duration applies at once and replaces the running change.
    Animator::runAnimationGroup(0.0, [&] { view.animator().setFrameOrigin({7, 0}); });
    EXPECT_EQ(view.frame().origin, (Point{7, 0}));
    EXPECT_FALSE(view.animator().isAnimating());
}

// Counts how often its rectangles are rebuilt, which shows whether the window keeps them between
// moves.
class CrosshairView : public View
{
public:
    using View::View;
    int resets = 0;
    void resetCursorRects() override
    {
        ++resets;
        addCursorRect(bounds(), Cursor::crosshairCursor());
    }
};

// sendEvent() delivers before it returns. The position is in Qt's coordinates with the origin at
// the top left, so (20, 80) in a window 100 high is 20 above the bottom.
void moveTo(QWidget* widget, QPointF position)
{
    QMouseEvent event(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(CursorRects, PointerOverARectangleSetsItsCursor)
{
    Window window(Rect(0, 0, 100, 100));
    auto* view = new CrosshairView(Rect(0, 0, 50, 50)); // the bottom-left quarter
    window.contentView()->addSubview(view);
    Cursor::arrowCursor()->set();

    moveTo(window.widget(), QPointF(80, 20)); // top right: no rectangle
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
    moveTo(window.widget(), QPointF(20, 80));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::crosshairCursor());
    // Two moves and one rebuild: the rectangles are kept until something invalidates them.
    EXPECT_EQ(view->resets, 1);

    Cursor::arrowCursor()->set();
    window.disableCursorRects();
    moveTo(window.widget(), QPointF(25, 75));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
    window.enableCursorRects();
    // Forces a rebuild, the second, so the next move finds the rectangle again.
    window.invalidateCursorRectsForView(view);
    moveTo(window.widget(), QPointF(25, 75));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::crosshairCursor());
    EXPECT_EQ(view->resets, 2);
    moveTo(window.widget(), QPointF(80, 20));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
    // Moving the view rebuilds its rectangles at the new place.
    view->setFrameOrigin({50, 50});
    moveTo(window.widget(), QPointF(25, 75));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
    moveTo(window.widget(), QPointF(75, 25));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::crosshairCursor());
    // Moving the view costs one rebuild, however many pointer moves follow.
    EXPECT_EQ(view->resets, 3);
}

TEST(Cursor, CustomCursorKeepsImageAndHotSpot)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::black);
    const auto cursor = Cursor::make(Picture::fromQImage(image), {8, 8});
    EXPECT_EQ(cursor->hotSpot(), (Point{8, 8}));
    EXPECT_EQ(cursor->qtCursor().hotSpot(), QPoint(8, 8));
    cursor->push();
    EXPECT_EQ(Cursor::currentCursor(), cursor);
    Cursor::pop();
    EXPECT_NE(Cursor::currentCursor(), cursor);

    Cursor onStack(QCursor(Qt::WaitCursor));
    onStack.set();
    // Compared by shape and not by pointer, since this cursor is a local object and not a shared
    // one.
    EXPECT_EQ(Cursor::currentCursor()->qtCursor().shape(), Qt::WaitCursor);
}

} // namespace

namespace {

TEST(Animator, WindowsFadeThroughTheirAnimator)
{
    InstantAnimations instant;
    Window window(Rect(10, 10, 100, 80));
    window.setAlphaValue(0.0);
    bool done = false;
    Animator::runAnimationGroup(
        0.3, [&] { window.animator().setAlphaValue(1.0); }, [&] { done = true; });
    EXPECT_DOUBLE_EQ(window.alphaValue(), 1.0);
    // The fade has to reach the Qt widget, not just the value the window remembers.
    EXPECT_DOUBLE_EQ(window.widget()->windowOpacity(), 1.0);
    EXPECT_TRUE(done);
    // Outside a group the instant switch applies as well; the origin changes and the size stays.
    window.animator().setFrameOrigin({40, 50});
    EXPECT_EQ(window.frame(), Rect(40, 50, 100, 80));
}

} // namespace
