/*
 * Puts a window on a top-level Qt widget, the frame view, with the content view and its subviews
 * below it. Qt events enter through handleQtEvent, which translates them, runs the local monitors,
 * stops them while a sheet is up, and then sends pointer events to tracking, cursor and view
 * delivery and key events to sendEvent. Resizes, moves, activation and state changes made by the
 * window system come back through the frame view and are compared with the remembered state, so
 * that a change the program made itself is not announced twice. One key window and one main window
 * are shared by the whole process. Changes are posted as notifications first and then told to the
 * delegate.
 */
#include "platform/appkit/Window.h"

#include "platform/appkit/Animator.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/appkit/WindowDelegate.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Neither pointer owns its window. orderOut() and the destructor clear them, so any other way of
// taking a window out of use has to do the same or they dangle.
Window* keyWindowPointer = nullptr;
Window* mainWindowPointer = nullptr;

// The windows in order of creation. Being a local static, the list is built on first use, so a
// window made during static initialisation finds it ready.
std::vector<Window*>& liveWindows()
{
    static std::vector<Window*> windows;
    return windows;
}

// Lists a view before its subviews, and subviews back to front. updateCursor() walks the result
// backwards to meet the front views first, so the order matters. A hidden view drops its whole
// subtree.
void collectViews(View* view, std::vector<View*>& out)
{
    if (!view || view->isHidden())
        return;
    out.push_back(view);
    for (View* subview : view->subviews())
        collectViews(subview, out);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so two
// rectangles that touch never both claim a point on the shared edge. For (0, 0, 10, 10) the point
// (0, 10) is inside, while (10, 5) and (5, 0) are outside. An empty rectangle contains nothing.
bool containsPoint(const Rect& rect, Point p)
{
    const Rect r = rect.standardized();
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

// Everything but the three keyboard kinds counts as a pointer event, so a new event type goes to
// mouse delivery unless it is named here.
bool isPointerEvent(EventType type)
{
    return type != EventType::KeyDown && type != EventType::KeyUp && type != EventType::FlagsChanged;
}

} // namespace

// The root view of the window: the top-level widget, in window coordinates.
class Window::FrameView : public View
{
public:
    FrameView(Window& window, const Rect& frame) : View(frame), window_(window)
    {
        // makeKeyWindow() gives the keyboard focus to this widget, so it has to accept focus.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_NoSystemBackground, false);
        setAutoFillBackground(true);
    }

protected:
    Window* hostWindow() const override { return &window_; }

    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        window_.frameViewDidResize();
    }
    void moveEvent(QMoveEvent* event) override
    {
        View::moveEvent(event);
        window_.frameViewDidMove();
    }
    void changeEvent(QEvent* event) override
    {
        View::changeEvent(event);
        if (event->type() == QEvent::ActivationChange)
            window_.frameViewActivationChanged(isActiveWindow());
        else if (event->type() == QEvent::WindowStateChange)
            window_.frameViewStateChanged();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event stops Qt from hiding the widget itself. The delegate may still refuse
        // in performClose(), and when it agrees close() does the hiding.
        event->ignore();
        window_.performClose();
    }
    bool event(QEvent* event) override
    {
        // Once the pointer is outside the widget no more moves arrive to show that it left, so the
        // areas still marked as inside are ended here.
        if (event->type() == QEvent::Leave)
            window_.exitAllTrackingAreas();
        return View::event(event);
    }

private:
    Window& window_;
};

// The frame view is made with the size of `contentRect` but at the origin (0, 0). The setFrame()
// at the end therefore finds the size already right and only has to place the window on the
// screen.
Window::Window(const Rect& contentRect, unsigned styleMask) : styleMask_(styleMask)
{
    liveWindows().push_back(this);
    frameView_ = std::make_unique<FrameView>(*this, Rect(0, 0, contentRect.size.width, contentRect.size.height));
    if (!(styleMask & WindowStyleTitled)) {
        // No title bar from the window system: the window draws its own frame, if any.
        frameView_->setWindowFlag(Qt::FramelessWindowHint);
    } else {
        // The window manager draws the frame with exactly the buttons the style asks for.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (styleMask & WindowStyleClosable)
            flags |= Qt::WindowCloseButtonHint;
        if (styleMask & WindowStyleMiniaturizable)
            flags |= Qt::WindowMinimizeButtonHint;
        if (styleMask & WindowStyleResizable)
            flags |= Qt::WindowMaximizeButtonHint;
        frameView_->setWindowFlags(flags);
    }
    auto* content = new View(Rect(0, 0, contentRect.size.width, contentRect.size.height));
    setContentView(content);
    setFrame(contentRect, false);
}

// The window leaves the shared list and pointers first, then its parent, children and sheet host.
// Leaving the parent touches this window's frame view, so that must still exist at that point.
// Children are not owned: they only lose their link. Resetting the frame view in the body destroys
// the views while the window's other members are still alive.
Window::~Window()
{
    auto& windows = liveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (keyWindowPointer == this)
        keyWindowPointer = nullptr;
    if (mainWindowPointer == this)
        mainWindowPointer = nullptr;
    if (parentWindow_)
        parentWindow_->removeChildWindow(this);
    for (Window* child : childWindows_)
        child->parentWindow_ = nullptr;
    if (sheetParent_)
        sheetParent_->sheetHost_.endSheet(this);
    animator_.reset();
    frameView_.reset();
}

QWidget* Window::widget() const
{
    return frameView_.get();
}

View* Window::frameView() const
{
    return frameView_.get();
}

// The window takes over the view it is given and deletes the one it replaces, so pointers to the
// old content view are dead afterwards. Null and the current content view change nothing.
void Window::setContentView(View* view)
{
    if (!view || view == contentView_)
        return;
    View* old = contentView_;
    contentView_ = view;
    const Size size = frameView_->frame().size;
    view->setFrame(Rect(0, 0, size.width, size.height));
    view->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // The new view goes in directly above the old one before that is removed, so it inherits its
    // place in the stacking and stays behind whatever lay in front, such as the window buttons.
    frameView_->addSubviewPositioned(view, WindowOrderingMode::Above, old);
    if (old) {
        old->removeFromSuperview();
        delete old;
    }
}

// Turns Qt's top-left position into a bottom-left one. On a screen 1000 high, a window 300 high at
// Qt y 100 has its origin at 1000 - 100 - 300 = 600. The size comes from the view and not the
// widget, so a fractional size survives Qt's whole pixels.
Rect Window::frame() const
{
    const QRect g = frameView_->geometry();
    const double screenHeight = Screen::mainScreenFrame().size.height;
    const Size size = frameView_->frame().size;
    return Rect(g.x(), screenHeight - g.y() - size.height, size.width, size.height);
}

void Window::center()
{
    const Rect screen = Screen::mainScreenFrame();
    const Rect f = frame();
    const double x = screen.minX() + std::floor((screen.width() - f.width()) / 2);
    // A third of the free height above the window, two thirds below.
    const double free = std::max(0.0, screen.height() - f.height());
    // On a screen 1000 high, a window 400 high leaves 600 free and gets y = 400: 400 below it and
    // 200 above. A window taller than the screen has no free height and starts at the bottom edge;
    // one that is too wide starts at the left edge.
    const double y = screen.minY() + std::floor(free * 2 / 3);
    setFrameOrigin(Point(std::max(screen.minX(), x), y));
}

void Window::setFrame(const Rect& frame, bool display)
{
    const Rect f = frame.standardized();
    const Rect old = lastFrame_;
    const double screenHeight = Screen::mainScreenFrame().size.height;
    // The reverse of the flip in frame(): with a screen 1000 high, a frame from y 600 to 900 puts
    // the widget's top at 100.
    const int top = int(std::lround(screenHeight - f.maxY()));
    const bool resized = !(frameView_->frame().size == f.size);
    // The views and the remembered frame take the new one first: a shown window answers the
    // geometry with a move event at once, which reads them.
    if (resized)
        frameView_->setFrameSize(f.size);
    lastFrame_ = f;
    frameView_->setGeometry(int(std::lround(f.minX())), top, int(std::lround(f.width())),
                            int(std::lround(f.height())));
    if (resized) {
        post(WindowDidResizeNotification);
        if (delegate_)
            delegate_->windowDidResize(this);
    }
    if (!(old.origin == f.origin)) {
        // Children keep their place relative to this window by moving as far as it did: when it
        // goes from x 100 to 130, a child at 50 goes to 80. Each child's own setFrame() carries
        // its children along in turn.
        for (Window* child : childWindows_) {
            const Rect c = child->frame();
            child->setFrameOrigin({c.origin.x + f.origin.x - old.origin.x, c.origin.y + f.origin.y - old.origin.y});
        }
        post(WindowDidMoveNotification);
        if (delegate_)
            delegate_->windowDidMove(this);
    }
    sheetHost_.positionSheet();
    if (display)
        frameView_->update();
}

void Window::setFrameOrigin(Point origin)
{
    setFrame(Rect(origin, frame().size));
}

// A window at y 600 and 300 high has its top at 900; made 400 high, it moves its origin down to
// 500.
void Window::setContentSize(Size size)
{
    const Rect f = frame();
    // The top edge stays where it is, as the system keeps it.
    setFrame(Rect(f.origin.x, f.maxY() - size.height, size.width, size.height));
}

void Window::frameViewDidResize()
{
    // Sizes are compared in whole pixels. A resize that setFrame() began has already reached the
    // view and ends here without a second notification, and a fractional size is not overwritten
    // by its rounded one.
    const QSize qtSize = frameView_->size();
    const Size current = frameView_->frame().size;
    if (std::lround(current.width) == qtSize.width() && std::lround(current.height) == qtSize.height())
        return;
    frameView_->setFrameSize({double(qtSize.width()), double(qtSize.height())});
    lastFrame_ = frame();
    post(WindowDidResizeNotification);
    if (delegate_)
        delegate_->windowDidResize(this);
    sheetHost_.positionSheet();
}

// Moves by the user go through setFrame() so that children and the sheet follow. `lastFrame_` must
// still hold the old origin when that is called, because the children's shift is worked out from
// it.
void Window::frameViewDidMove()
{
    const Rect f = frame();
    if (f.origin == lastFrame_.origin)
        return;
    setFrame(f, false);
}

// Losing activation changes nothing: the window stays key until another one takes over or it is
// ordered out. A window with a sheet does not become key this way.
void Window::frameViewActivationChanged(bool active)
{
    // The system has already activated the window: asking it again would answer with another
    // activation, and two windows doing so would hand the focus back and forth for ever.
    if (active && !isKeyWindow() && !sheetHost_.hasSheet())
        takeKeyWindow();
}

Point Window::convertPointToScreen(Point point) const
{
    const Rect f = frame();
    return {f.origin.x + point.x, f.origin.y + point.y};
}

Point Window::convertPointFromScreen(Point point) const
{
    const Rect f = frame();
    return {point.x - f.origin.x, point.y - f.origin.y};
}

Rect Window::convertRectToScreen(const Rect& rect) const
{
    return Rect(convertPointToScreen(rect.origin), rect.size);
}

Rect Window::convertRectFromScreen(const Rect& rect) const
{
    return Rect(convertPointFromScreen(rect.origin), rect.size);
}

double Window::backingScaleFactor() const
{
    return frameView_->devicePixelRatioF();
}

void Window::setTitle(const std::string& title)
{
    title_ = title;
    frameView_->setWindowTitle(QString::fromStdString(title));
}

// The notification carries the window itself as its object, so observers can tell windows apart.
void Window::post(std::string_view name)
{
    NotificationCenter::defaultCenter().post(name, Value::fromQObject(this));
}

// Children are raised after this window and the sheet after them, which leaves the sheet in front
// of all. Hidden children stay hidden.
void Window::orderFront()
{
    frameView_->show();
    // The offscreen platform (tests) has no stacking and warns about it.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        frameView_->raise();
    for (Window* child : childWindows_)
        if (child->isVisible())
            child->orderFront();
    if (Window* sheet = attachedSheet())
        sheet->orderFront();
}

void Window::makeKeyAndOrderFront()
{
    orderFront();
    makeKeyWindow();
    if (canBecomeMainWindow())
        makeMainWindow();
}

// Children are hidden with the window but stay linked to it. orderFront() raises only visible
// children, so showing this window again does not bring them back.
void Window::orderOut()
{
    for (Window* child : childWindows_)
        child->orderOut();
    // Owners hear of the exit while the views are still shown; a hidden widget would get no
    // further moves to tell them.
    exitAllTrackingAreas();
    frameView_->hide();
    // The pointer is cleared before the callback, so code that runs there already finds no key
    // window. No other window is picked to take its place.
    if (keyWindowPointer == this) {
        keyWindowPointer = nullptr;
        resignKeyWindow();
    }
    if (mainWindowPointer == this) {
        mainWindowPointer = nullptr;
        resignMainWindow();
    }
}

bool Window::isVisible() const
{
    return frameView_->isVisible();
}

// Closes without asking; performClose() is the way that lets the delegate refuse. Observers are
// told while the window is still on screen. Deletion waits for the event loop, because the call
// often comes from the window's own close event or button, which still has to return.
void Window::close()
{
    post(WindowWillCloseNotification);
    if (delegate_)
        delegate_->windowWillClose(this);
    orderOut();
    Application::shared().windowDidClose(this);
    if (releasedWhenClosed_)
        deleteLater();
}

void Window::performClose()
{
    // The answer is optional: only an explicit false keeps the window open. No delegate, or one
    // with no opinion, lets it close.
    if (delegate_)
        if (auto answer = delegate_->windowShouldClose(this); answer && !*answer)
            return;
    close();
}

bool Window::isKeyWindow() const
{
    return keyWindowPointer == this;
}

bool Window::isMainWindow() const
{
    return mainWindowPointer == this;
}

Window* Window::keyWindow()
{
    return keyWindowPointer;
}

Window* Window::mainWindow()
{
    return mainWindowPointer;
}

// Returns a copy, so a caller may open or close windows while walking it. The pointers are not
// kept alive by it.
std::vector<Window*> Window::allWindows()
{
    return liveWindows();
}

void Window::makeKeyWindow()
{
    // Qt is asked to activate only when the key window really changed, so a call on the window
    // that is already key leaves the focus alone.
    if (takeKeyWindow()) {
        frameView_->activateWindow();
        frameView_->setFocus(Qt::OtherFocusReason);
    }
}

// Changes the key window without touching Qt's activation, for use when the system has activated
// the window already. The answer is false when nothing changed.
bool Window::takeKeyWindow()
{
    if (keyWindowPointer == this || !canBecomeKeyWindow())
        return false;
    Window* old = keyWindowPointer;
    // The pointer moves before either callback, so both the resigning and the new window see the
    // final state. The old window resigns before the new one becomes key.
    keyWindowPointer = this;
    if (old)
        old->resignKeyWindow();
    becomeKeyWindow();
    return true;
}

// The same exchange as for the key window, but main status has no counterpart in Qt, so nothing is
// activated.
void Window::makeMainWindow()
{
    if (mainWindowPointer == this || !canBecomeMainWindow())
        return;
    Window* old = mainWindowPointer;
    mainWindowPointer = this;
    if (old)
        old->resignMainWindow();
    becomeMainWindow();
}

void Window::becomeKeyWindow()
{
    post(WindowDidBecomeKeyNotification);
    if (delegate_)
        delegate_->windowDidBecomeKey(this);
}

void Window::resignKeyWindow()
{
    post(WindowDidResignKeyNotification);
    if (delegate_)
        delegate_->windowDidResignKey(this);
}

void Window::becomeMainWindow()
{
    post(WindowDidBecomeMainNotification);
    if (delegate_)
        delegate_->windowDidBecomeMain(this);
}

void Window::resignMainWindow()
{
    post(WindowDidResignMainNotification);
    if (delegate_)
        delegate_->windowDidResignMain(this);
}

// Never null: with no responder set, the window itself takes the events.
Responder* Window::firstResponder() const
{
    return firstResponder_ ? firstResponder_ : const_cast<Window*>(this);
}

// Null and the window itself both mean that no view is first responder. Choosing the current one
// again succeeds without any callbacks.
bool Window::makeFirstResponder(Responder* responder)
{
    if (responder == this)
        responder = nullptr;
    if (responder == firstResponder_)
        return true;
    // A refusal here leaves everything as it was.
    if (firstResponder_ && !firstResponder_->resignFirstResponder())
        return false;
    // The old responder has resigned by now, so if the new one refuses, the window is left with
    // none rather than with the old one.
    firstResponder_ = nullptr;
    if (responder && (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()))
        return false;
    firstResponder_ = responder;
    return true;
}

// Drops the window's pointers into a subtree that is going away. The first responder is simply
// forgotten, without being asked to resign, so it cannot refuse.
void Window::viewWillLeaveWindow(View* view)
{
    if (auto* responderView = dynamic_cast<View*>(firstResponder_))
        if (responderView->isDescendantOf(view))
            firstResponder_ = nullptr;
    if (mouseDownView_ && mouseDownView_->isDescendantOf(view))
        mouseDownView_ = nullptr;
    cursorRectsValid_ = false;
}

// The view hit by a mouse-down is remembered and gets the drags and the mouse-up that follow, even
// when the pointer has left it. It stays recorded until the next mouse-down or until it leaves the
// window. `receiver` is the fallback when the hit test finds nothing, and may be null.
void Window::deliverMouse(const Event& event, View* receiver)
{
    const Point location = event.locationInWindow();
    if (event.isMouseDown()) {
        View* hit = frameView_->hitTest(location);
        if (!hit)
            hit = receiver;
        mouseDownView_ = hit;
        if (!hit)
            return;
        // Only the left button moves the first responder, and it does so before the dispatch, so
        // the view handles the click as first responder already. If the change is refused the
        // click is delivered all the same.
        if (event.type() == EventType::LeftMouseDown && hit->acceptsFirstResponder())
            makeFirstResponder(hit);
        hit->dispatch(event);
        return;
    }
    if (event.isMouseDragged() || event.isMouseUp()) {
        View* target = mouseDownView_ ? mouseDownView_.data() : frameView_->hitTest(location);
        if (target)
            target->dispatch(event);
        return;
    }
    if (event.type() == EventType::MouseMoved) {
        // Plain moves go to the first responder, not to the view under the pointer. Tracking areas
        // get theirs separately from updateTracking().
        if (acceptsMouseMovedEvents_)
            firstResponder()->dispatch(event);
        return;
    }
    View* hit = frameView_->hitTest(location);
    if (!hit)
        hit = receiver;
    if (hit)
        hit->dispatch(event);
}

// A key press is offered to the views' key equivalents, then the main menu, then the Escape rule,
// and only then to the first responder, so a shortcut wins over the focused view. handleQtEvent()
// passes on only keyboard events; pointer events sent here directly skip tracking and cursor
// updates.
void Window::sendEvent(const Event& event)
{
    switch (event.type()) {
    case EventType::KeyDown:
        if (frameView_->performKeyEquivalent(event))
            return;
        if (Menu* menu = Menu::mainMenu(); menu && menu->performKeyEquivalent(event))
            return;
        // Escape's key code; with a modifier it is another command.
        if (closesOnEscape_ && event.keyCode() == 53
            && !(event.modifierFlags() & (ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask))) {
            performClose();
            return;
        }
        firstResponder()->dispatch(event);
        return;
    case EventType::KeyUp:
    case EventType::FlagsChanged:
        firstResponder()->dispatch(event);
        return;
    case EventType::MouseEntered:
    case EventType::MouseExited:
    case EventType::CursorUpdate:
        // These belong to one tracking area, so they go straight to its owner without a hit test.
        if (TrackingArea* area = event.trackingArea(); area && area->owner())
            area->owner()->dispatch(event);
        return;
    default:
        lastMouseLocation_ = event.locationInWindow();
        deliverMouse(event, nullptr);
    }
}

void Window::handleQtEvent(QEvent* qtEvent, View* receiver)
{
    const auto translated = Event::fromQt(qtEvent, receiver, this);
    if (!translated)
        return;
    // A monitor may swallow the event or put another in its place, so everything below uses its
    // result. Monitors run before the sheet test and thus also see events the window will not act
    // on.
    const auto event = EventMonitor::runLocalMonitors(*translated);
    if (!event)
        return;
    // A window with a sheet is deaf to the user until the sheet ends.
    if (sheetHost_.hasSheet())
        return;
    if (isPointerEvent(event->type())) {
        lastMouseLocation_ = event->locationInWindow();
        if (event->type() == EventType::MouseMoved || event->isMouseDragged()) {
            // Tracking and cursor come before delivery, so an owner hears that the pointer entered
            // before a view gets the move or drag that caused it.
            updateTracking(*event, event->isMouseDragged());
            updateCursor(event->locationInWindow());
        }
        deliverMouse(*event, receiver);
        return;
    }
    sendEvent(*event);
}

// Works in two passes: the first compares each area with the pointer and records the changes, the
// second calls the owners. Owners may add or remove areas and views in their callbacks, which
// would upset the lists being walked; the shared pointers keep the collected areas alive
// meanwhile.
void Window::updateTracking(const Event& event, bool dragging)
{
    std::vector<View*> views;
    collectViews(frameView_.get(), views);
    std::vector<std::shared_ptr<TrackingArea>> exited, entered, moved;
    const Point location = event.locationInWindow();
    for (View* view : views) {
        for (const auto& area : view->trackingAreas()) {
            const auto options = area->options();
            // A skipped area keeps its old inside state, so a border crossed during a drag is
            // reported by the first plain move afterwards. The same holds for areas that are not
            // active at the moment.
            if (dragging && !(options & TrackingArea::EnabledDuringMouseDrag))
                continue;
            const bool active = (options & (TrackingArea::ActiveAlways | TrackingArea::ActiveInActiveApp))
                || ((options & TrackingArea::ActiveInKeyWindow) && isKeyWindow())
                || ((options & TrackingArea::ActiveWhenFirstResponder) && firstResponder_ == view);
            if (!active)
                continue;
            // With InVisibleRect the area's own rectangle is ignored and the view's visible part
            // is read anew each time, so the area follows scrolling and resizing.
            const Rect local = (options & TrackingArea::InVisibleRect) ? view->visibleRect() : area->rect();
            const bool inside = containsPoint(view->convertRectToView(local, nullptr), location);
            if (inside != area->isInside()) {
                // The state is stored before any owner is called, so an event handled inside a
                // callback does not report the same crossing again. The event that enters an area
                // counts as an entry only; moves are reported from the next one on.
                area->setInside(inside);
                (inside ? entered : exited).push_back(area);
            } else if (inside && (options & TrackingArea::MouseMoved)) {
                moved.push_back(area);
            }
        }
    }
    // Exits go out before entries, so an owner of two neighbouring areas is done with the first
    // when the second begins.
    for (const auto& area : exited)
        if (area->owner() && (area->options() & TrackingArea::MouseEnteredAndExited))
            area->owner()->mouseExited(Event::trackingEvent(EventType::MouseExited, location, area.get(), this));
    for (const auto& area : entered) {
        if (area->owner() && (area->options() & TrackingArea::MouseEnteredAndExited))
            area->owner()->mouseEntered(Event::trackingEvent(EventType::MouseEntered, location, area.get(), this));
        if (area->owner() && (area->options() & TrackingArea::CursorUpdate))
            area->owner()->cursorUpdate(Event::trackingEvent(EventType::CursorUpdate, location, area.get(), this));
    }
    for (const auto& area : moved)
        if (area->owner())
            area->owner()->mouseMoved(event);
}

// There is no current event to take a position from, so the exits carry the last known pointer
// location. As in updateTracking(), areas are collected first and owners called afterwards.
void Window::exitAllTrackingAreas()
{
    std::vector<View*> views;
    collectViews(frameView_.get(), views);
    std::vector<std::shared_ptr<TrackingArea>> exited;
    for (View* view : views)
        for (const auto& area : view->trackingAreas())
            if (area->isInside()) {
                area->setInside(false);
                exited.push_back(area);
            }
    for (const auto& area : exited)
        if (area->owner() && (area->options() & TrackingArea::MouseEnteredAndExited))
            area->owner()->mouseExited(
                Event::trackingEvent(EventType::MouseExited, lastMouseLocation_, area.get(), this));
}

// One flag covers the whole window, whichever view asks. The rebuild waits for the next
// updateCursor(), so many invalidations cost one rebuild.
void Window::invalidateCursorRectsForView(View*)
{
    cursorRectsValid_ = false;
}

void Window::resetCursorRects()
{
    std::vector<View*> views;
    collectViews(frameView_.get(), views);
    for (View* view : views) {
        // Views add to their list in resetCursorRects(), so the old rectangles must go first or
        // they would pile up with each rebuild.
        view->discardCursorRects();
        view->resetCursorRects();
    }
    cursorRectsValid_ = true;
}

void Window::updateCursor(Point locationInWindow)
{
    if (!cursorRectsEnabled_)
        return;
    if (!cursorRectsValid_)
        resetCursorRects();
    std::vector<View*> views;
    collectViews(frameView_.get(), views);
    // Later views in tree order are in front.
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        const Rect visible = (*view)->visibleRect();
        const auto& rects = (*view)->cursorRects();
        for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
            // Clipping to the visible part keeps a rectangle that is scrolled out of sight from
            // setting the cursor. Within a view the rectangle added last wins, and one without a
            // cursor lets those behind it decide.
            const Rect inWindow = (*view)->convertRectToView(it->rect.intersection(visible), nullptr);
            if (it->cursor && containsPoint(inWindow, locationInWindow)) {
                it->cursor->set();
                inCursorRect_ = true;
                return;
            }
        }
    }
    // Leaving the last rectangle gives the arrow back.
    if (inCursorRect_) {
        // The arrow is set once on leaving and not on every move outside, so a cursor that other
        // code sets there is left alone.
        inCursorRect_ = false;
        Cursor::arrowCursor()->set();
    }
}

void Window::setTransientParentWindow(Window* parent)
{
    if (parent == this)
        return;
    // Asking for the window id makes Qt create the native window, so the link can be made before
    // the window is first shown. A null parent removes the link.
    frameView_->winId();
    QWindow* handle = frameView_->windowHandle();
    if (!handle)
        return;
    QWindow* parentHandle = nullptr;
    if (parent) {
        parent->frameView_->winId();
        parentHandle = parent->frameView_->windowHandle();
    }
    handle->setTransientParent(parentHandle);
}

// Finds the window whose native handle is the transient parent. The answer is null when there is
// no such link or the parent is not one of the live windows.
Window* Window::transientParentWindow() const
{
    const QWindow* handle = frameView_->windowHandle();
    const QWindow* parent = handle ? handle->transientParent() : nullptr;
    for (Window* window : liveWindows())
        if (parent && window->frameView_->windowHandle() == parent)
            return window;
    return nullptr;
}

void Window::addChildWindowOrdered(Window* child, WindowOrderingMode place)
{
    if (!child || child == this || place == WindowOrderingMode::Out)
        return;
    // A child has one parent at most. Adding it again to the same parent also passes through here,
    // which moves it to the end of the list instead of listing it twice.
    if (child->parentWindow_)
        child->parentWindow_->removeChildWindow(child);
    child->parentWindow_ = this;
    childWindows_.push_back(child);
    // The window system knows it as this window's own: a Wayland compositor places a popup
    // relative to it, and an X11 window manager keeps it with it.
    child->setTransientParentWindow(this);
    if (isVisible()) {
        // A child placed below is shown but not raised. When this window is hidden the child is
        // only linked.
        if (place == WindowOrderingMode::Above)
            child->orderFront();
        else
            child->frameView_->show();
    }
}

// The child stays on screen where it is; only the links go. A window that is not a child of this
// one is left alone.
void Window::removeChildWindow(Window* child)
{
    auto it = std::find(childWindows_.begin(), childWindows_.end(), child);
    if (it == childWindows_.end())
        return;
    childWindows_.erase(it);
    child->parentWindow_ = nullptr;
    if (QWindow* handle = child->frameView_->windowHandle())
        handle->setTransientParent(nullptr);
}

void Window::beginSheet(Window* sheet, SheetHost::Completion completion)
{
    sheetHost_.beginSheet(sheet, std::move(completion));
}

void Window::endSheet(Window* sheet, int returnCode)
{
    sheetHost_.endSheet(sheet, returnCode);
}

void Window::toggleFullScreen()
{
    changeFullScreen(!isFullScreen(), true);
}

// Serves both directions of control: with `askSystem` the program starts the change, without it
// the window system has already made it and only the bookkeeping and announcements remain. The
// style bit is changed before Qt is asked, so the state event that comes back finds nothing left
// to do.
void Window::changeFullScreen(bool on, bool askSystem)
{
    if (on == isFullScreen())
        return;
    if (on) {
        post(WindowWillEnterFullScreenNotification);
        if (delegate_)
            delegate_->windowWillEnterFullScreen(this);
        styleMask_ |= WindowStyleFullScreen;
        // The window system gives the window the whole screen and says so with a resize; a
        // geometry set here would take the full-screen state away again.
        if (askSystem)
            frameView_->showFullScreen();
        // Takes over the new size if the widget has it already; otherwise this does nothing and
        // the later resize event brings it.
        frameViewDidResize();
        post(WindowDidEnterFullScreenNotification);
        if (delegate_)
            delegate_->windowDidEnterFullScreen(this);
    } else {
        post(WindowWillExitFullScreenNotification);
        if (delegate_)
            delegate_->windowWillExitFullScreen(this);
        styleMask_ &= ~unsigned(WindowStyleFullScreen);
        // The window system puts the window back where and as large as it was.
        if (askSystem)
            frameView_->showNormal();
        post(WindowDidExitFullScreenNotification);
        if (delegate_)
            delegate_->windowDidExitFullScreen(this);
    }
}

// Runs for every change of window state, minimising included; those that leave full screen as it
// was end at the first test in changeFullScreen().
void Window::frameViewStateChanged()
{
    // The window manager (its own key or menu) may take the window in or out of full screen.
    changeFullScreen(frameView_->windowState().testFlag(Qt::WindowFullScreen), false);
}

void Window::setAlphaValue(double alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    frameView_->setWindowOpacity(alpha_);
}

Animator& Window::animator()
{
    if (!animator_)
        animator_ = std::make_unique<Animator>(this);
    return *animator_;
}

void Window::zoom()
{
    zoomed_ = !zoomed_;
    if (zoomed_)
        frameView_->showMaximized();
    else
        frameView_->showNormal();
}

// The window system carries out the move, and the new position returns through frameViewDidMove().
// Without a native window nothing happens.
void Window::performWindowDragWithEvent(const Event&)
{
    if (QWindow* handle = frameView_->windowHandle())
        handle->startSystemMove();
}

void Window::mouseDown(const Event& event)
{
    // The event has come up to the window unhandled, so the view to ask is the one deliverMouse()
    // recorded for this press.
    if (mouseDownView_ && mouseDownView_->mouseDownCanMoveWindow())
        performWindowDragWithEvent(event);
    else
        Responder::mouseDown(event);
}

Button* Window::standardWindowButton(WindowButton kind)
{
    // A button is built on first request and kept. The frame view owns it, so the stored pointer
    // is tested too, and a button that is gone is built again.
    if (auto it = standardButtons_.find(kind); it != standardButtons_.end() && it->second)
        return static_cast<Button*>(it->second.data());
    // Slots count from the left edge; -1 puts the button at the right edge.
    int slot = 0;
    unsigned needed = 0;
    Color color;
    switch (kind) {
    case WindowButton::Close: slot = 0, needed = WindowStyleClosable, color = Color::deviceRGB(0.93, 0.33, 0.3); break;
    case WindowButton::Miniaturize:
        slot = 1, needed = WindowStyleMiniaturizable, color = Color::deviceRGB(0.96, 0.74, 0.22);
        break;
    case WindowButton::Zoom: slot = 2, needed = WindowStyleResizable, color = Color::deviceRGB(0.38, 0.77, 0.33); break;
    case WindowButton::FullScreen: slot = -1, needed = WindowStyleResizable, color = Color::deviceWhite(0.6); break;
    default: return nullptr;
    }
    // A window whose title bar the window system draws has its buttons there; drawing a second
    // set inside the window would only imitate them.
    if (!(styleMask_ & needed) || (styleMask_ & WindowStyleTitled))
        return nullptr;
    // A plain disc of the system's colours; the application puts its own artwork on them.
    const PicturePtr face = Picture::withSize({12, 12}, [color](GraphicsContext& context) {
        QPainter& painter = context.painter();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color.qColor());
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    }, 2.0);
    const Size size{14, 16};
    const Rect bounds = frameView_->bounds();
    // Slots 0, 1 and 2 start at x 7, 27 and 47. In a window 400 wide the right-hand button starts
    // at 400 - 7 - 14 = 379. Each button's top lies 3 points below the window's top edge.
    const double x = slot >= 0 ? 7 + slot * 20 : bounds.width() - 7 - size.width;
    auto* button = new Button(Rect(x, bounds.height() - 3 - size.height, size.width, size.height));
    button->setImage(face);
    // The flexible bottom margin keeps the button at the top when the window grows; the flexible
    // side margin keeps it at its own edge, left or right.
    button->setAutoresizingMask(ViewMinYMargin | (slot >= 0 ? ViewMaxXMargin : ViewMinXMargin));
    // The actions hold a plain pointer to the window, which lasts because the buttons are
    // destroyed with its frame view. Close goes through performClose(), so the delegate is asked.
    switch (kind) {
    case WindowButton::Close: button->setAction([this](Control*) { performClose(); }); break;
    case WindowButton::Miniaturize: button->setAction([this](Control*) { miniaturize(); }); break;
    case WindowButton::Zoom: button->setAction([this](Control*) { zoom(); }); break;
    default: button->setAction([this](Control*) { toggleFullScreen(); }); break;
    }
    frameView_->addSubview(button);
    standardButtons_[kind] = button;
    return button;
}

void Window::miniaturize()
{
    // A second call is silent, so each notification stands for a real change between the two
    // states.
    if (miniaturized_)
        return;
    miniaturized_ = true;
    frameView_->showMinimized();
    post(WindowDidMiniaturizeNotification);
    if (delegate_)
        delegate_->windowDidMiniaturize(this);
}

void Window::deminiaturize()
{
    if (!miniaturized_)
        return;
    miniaturized_ = false;
    frameView_->showNormal();
    post(WindowDidDeminiaturizeNotification);
    if (delegate_)
        delegate_->windowDidDeminiaturize(this);
}
