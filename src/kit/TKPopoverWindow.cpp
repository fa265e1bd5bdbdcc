/*
 * Builds a frameless Qt popup whose real content is an outline view, and keeps the window frame,
 * the outline's measures and the caller's view in step. A change of arrow length, border or margin
 * stores the measure in the outline, moves the caller's view and resizes the window so that the
 * edge with the arrow stays put; a change of position moves the arrow's room to another edge.
 * Setters that take no room store the value and ask for a redraw. An event filter hides the popup
 * when the user dismisses it. In frames y grows upwards.
 */
#include "kit/TKPopoverWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

// A popup closes when the window system says so (a press outside it, another window taking the
// pointer) or on Escape: it leaves its parent and hides, and is never released by it.
class PopupDismissal : public QObject
{
public:
    // The widget is the filter's QObject parent and deletes it, so the reference to the window
    // needs no clean-up here.
    explicit PopupDismissal(TKPopoverWindow& window) : QObject(window.widget()), window_(window) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        // While it is open the popup gets every press, outside it too.
        const bool outside = (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            && !window_.widget()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        if (event->type() != QEvent::Close && !outside && !escape)
            return false;
        // The popup may have no parent window by now. Returning true afterwards keeps the event
        // from the widget, so the press or key that closed the popup does nothing else there.
        if (Window* parent = window_.parentWindow())
            parent->removeChildWindow(&window_);
        window_.orderOut();
        return true;
    }

private:
    TKPopoverWindow& window_;
};

} // namespace

TKPopoverWindow::TKPopoverWindow(const Rect& contentRect, unsigned) : Window(contentRect, WindowStyleBorderless)
{
    QWidget* widget = this->widget();
    // A real popup: placed relative to its parent (which is all a Wayland client may ask), above
    // it, out of the task bar. A press outside only closes it, as outside a menu.
    widget->setWindowFlags(widget->windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
    widget->setAttribute(Qt::WA_NoMouseReplay);
    widget->installEventFilter(new PopupDismissal(*this));
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAutoFillBackground(false);
    setAlphaValue(1.0);
    // The outline is made at once, so the measures can be set before any content.
    frame_ = new TKPopoverWindowFrame(Rect());
    // The qualified call is needed: the override would take the outline for the caller's view and
    // add it to itself.
    Window::setContentView(frame_);
}

void TKPopoverWindow::setContentView(View* view)
{
    // Without this check, setting the same view again would delete it below and then use it.
    if (view == popoverContentView_)
        return;
    const Rect viewFrame = view ? view->frame() : Rect();
    // With the default measures and the arrow on top, a 200 by 100 view needs a 208 by 124 window:
    // 4 points of border and margin on each side, plus 16 for the arrow.
    setFrame(Rect(Point{0, 0}, frameRectForContentRect(viewFrame).size), false);
    if (popoverContentView_) {
        popoverContentView_->removeFromSuperview();
        delete popoverContentView_;
    }
    popoverContentView_ = view;
    if (!view)
        return;
    view->setFrame(contentRectForFrameRect(Rect(Point{0, 0}, frame().size)));
    // The view must not stretch with the window, because placeContent sets its frame whenever a
    // measure changes.
    view->setAutoresizingMask(ViewNotSizable);
    frame_->addSubview(view);
}

Rect TKPopoverWindow::contentRectForFrameRect(const Rect& frameRect) const
{
    return frame_->contentRectForFrameRect(frameRect);
}

Rect TKPopoverWindow::frameRectForContentRect(const Rect& contentRect) const
{
    return frame_->frameRectForContentRect(contentRect);
}

void TKPopoverWindow::setContentSize(Size size)
{
    setFrame(Rect(Point{0, 0}, frameRectForContentRect(Rect(Point{0, 0}, size)).size), false);
}

void TKPopoverWindow::placeContent(const Rect& contentRect)
{
    if (popoverContentView_)
        popoverContentView_->setFrame(contentRect);
}

void TKPopoverWindow::setBorderColor(const Color& color)
{
    frame_->setBorderColor(color);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setCornerRadius(double radius)
{
    // The radius takes no room in contentRectForFrameRect, so the window keeps its size.
    frame_->setCornerRadius(radius);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setDrawsArrow(bool draws)
{
    frame_->setDrawsArrow(draws);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setArrowWidth(double width)
{
    frame_->setArrowWidth(width);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setDrawRoundCornerBesideArrow(bool round)
{
    frame_->setDrawRoundCornerBesideArrow(round);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setPopoverBackgroundColor(const Color& color)
{
    frame_->setBackgroundColor(color);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::changeArrowLength(double delta, const std::function<void()>& store)
{
    if (delta == 0.0)
        return;
    Rect f = frame();
    // Taken before store(), while the outline's measures still match the old size; the switch then
    // shifts it by hand.
    Rect content = contentRectForFrameRect(Rect(Point{0, 0}, f.size));
    switch (TKPopoverWindowFrame::arrowSide(popoverPosition())) {
    case TKPopoverWindowFrame::ArrowSide::Top:
        // The top edge carries the arrow and must not move. Going from 16 to 20 turns y 100,
        // height 124 into y 96, height 128, and the top stays at 224. The content keeps its place
        // relative to the window's lower left corner, unlike with a left or bottom arrow.
        f.origin.y -= delta;
        f.size.height += delta;
        break;
    case TKPopoverWindowFrame::ArrowSide::Left:
        f.size.width += delta;
        content.origin.x += delta;
        break;
    case TKPopoverWindowFrame::ArrowSide::Bottom:
        f.size.height += delta;
        content.origin.y += delta;
        break;
    case TKPopoverWindowFrame::ArrowSide::Right:
        f.origin.x -= delta;
        f.size.width += delta;
        break;
    case TKPopoverWindowFrame::ArrowSide::None: break;
    }
    store();
    placeContent(content);
    setFrame(f, true);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::changeInset(double delta, const std::function<void()>& store)
{
    if (delta == 0.0)
        return;
    // The window grows by delta on all sides, then shifts so that the arrow's edge returns to its
    // place. With a top arrow and delta 3, y 100, height 124 becomes y 97, height 130, then y 94:
    // the top is 224 as before.
    Rect f = frame().insetBy(-delta, -delta);
    switch (TKPopoverWindowFrame::arrowSide(popoverPosition())) {
    case TKPopoverWindowFrame::ArrowSide::Top: f.origin.y -= delta; break;
    case TKPopoverWindowFrame::ArrowSide::Left: f.origin.x += delta; break;
    case TKPopoverWindowFrame::ArrowSide::Bottom: f.origin.y += delta; break;
    case TKPopoverWindowFrame::ArrowSide::Right: f.origin.x -= delta; break;
    case TKPopoverWindowFrame::ArrowSide::None: break;
    }
    store();
    // Here the content rectangle comes after store(), from the new measures and the new size
    // together, so the content keeps its size.
    placeContent(contentRectForFrameRect(Rect(Point{0, 0}, f.size)));
    setFrame(f, true);
    frame_->setNeedsDisplay(true);
}

void TKPopoverWindow::setArrowHeight(double height)
{
    changeArrowLength(height - arrowHeight(), [&] { frame_->setArrowHeight(height); });
}

void TKPopoverWindow::setDistance(double distance)
{
    changeArrowLength(distance - this->distance(), [&] { frame_->setDistance(distance); });
}

void TKPopoverWindow::setBorderWidth(double width)
{
    changeInset(width - borderWidth(), [&] { frame_->setBorderWidth(width); });
}

void TKPopoverWindow::setViewMargin(double margin)
{
    changeInset(margin - viewMargin(), [&] { frame_->setViewMargin(margin); });
}

void TKPopoverWindow::setPopoverPosition(int position)
{
    const int old = popoverPosition();
    if (position == old)
        return;
    using Side = TKPopoverWindowFrame::ArrowSide;
    const Rect f = frame();
    // Must be read before the outline gets the new position, since the anchor depends on it.
    const Point before = frame_->attachmentPoint();
    const double a = arrowHeight() + distance();
    // The arrow's room moves from the old side's axis to the new one's.
    auto arrowRoom = [a](Side side, Size& size, double sign) {
        if (side == Side::Left || side == Side::Right)
            size.width += sign * a;
        else if (side == Side::Top || side == Side::Bottom)
            size.height += sign * a;
    };
    Size size = f.size;
    // From position 1 to 2 with 16 points of arrow room, 208 by 124 becomes 208 by 108, then 224
    // by 108. The anchor moves from (104, 124) to (0, 54) inside the window, so the origin shifts
    // by (104, 70).
    arrowRoom(TKPopoverWindowFrame::arrowSide(old), size, -1.0);
    frame_->setPopoverPosition(position);
    arrowRoom(TKPopoverWindowFrame::arrowSide(position), size, 1.0);
    const Point after = frame_->attachmentPointForRect(Rect(Point{0, 0}, size));

    const bool wasVisible = isVisible();
    // Read before orderOut, as a hidden window does not stay key; the state is given back after
    // the window is shown again.
    const bool wasKey = isKeyWindow();
    if (wasVisible) {
        widget()->setUpdatesEnabled(false);
        orderOut();
    }
    placeContent(contentRectForFrameRect(Rect(Point{0, 0}, size)));
    // The anchor stays where it was on screen.
    const Point origin{f.origin.x + before.x - after.x, f.origin.y + before.y - after.y};
    frame_->setNeedsDisplay(true);
    setFrame(Rect(origin, size), true);
    if (wasVisible) {
        orderFront();
        if (wasKey)
            makeKeyWindow();
        widget()->setUpdatesEnabled(true);
    }
}
