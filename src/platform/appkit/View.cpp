/*
 * Keeps a tree of views with their own frames, bounds origins and y directions, and maps it onto
 * nested Qt widgets. The order of subviews_ is the stacking order, back to front, and attach and
 * removeFromSuperview keep it, superview_ and the Qt parent in step. A frame change passes from
 * setFrame through the autoresizing of subviews to placeWidget, which turns frames into whole Qt
 * pixels with qtGeometry. Input arrives in event and goes to the window, or straight to dispatch
 * when there is none; drags are answered in handleDragEvent and painting in paintEvent.
 */
#include "platform/appkit/View.h"

#include "platform/appkit/KeyboardNavigation.h"

#include "platform/appkit/Animator.h"
#include "platform/appkit/ClipView.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/appkit/Window.h"

#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Shares a size change among the flexible parts of one axis in proportion to their sizes
// (evenly when they are all empty); fixed parts keep their size.
void resizeAxis(double& origin, double& length, double oldSuperLength, double newSuperLength, bool flexibleMin,
                bool flexibleLength, bool flexibleMax)
{
    // Example: origin 20 and length 60 in 100 leave 20 after it. Growing to 140 with length and
    // far margin flexible splits 40 over 80, so the length gains 30 and the margin 10.
    const double delta = newSuperLength - oldSuperLength;
    const int count = int(flexibleMin) + int(flexibleLength) + int(flexibleMax);
    if (delta == 0.0 || count == 0)
        return;
    // A view sticking out of its superview has a negative margin, which counts as empty so that it
    // takes no negative share.
    const double minPart = std::max(origin, 0.0);
    const double maxPart = std::max(oldSuperLength - origin - length, 0.0);
    const double total = (flexibleMin ? minPart : 0.0) + (flexibleLength ? length : 0.0) + (flexibleMax ? maxPart : 0.0);
    auto share = [&](double part) { return total > 0.0 ? delta * part / total : delta / count; };
    const double originShift = flexibleMin ? share(minPart) : 0.0;
    const double lengthChange = flexibleLength ? share(length) : 0.0;
    origin += originShift;
    // The far margin is not stored; it is whatever origin and length leave over.
    length = std::max(0.0, length + lengthChange);
}

// Goes by way of the point's height above the frame's lower edge, which does not depend on either
// flip. For a flipped view with frame y 10, height 50 and bounds origin 0, y 5 is 45 up: 55 in an
// unflipped superview, 15 in a flipped one.
Point toSuperview(Point p, const Rect& frame, Point boundsOrigin, bool flipped, bool superFlipped)
{
    const double up = flipped ? frame.size.height - (p.y - boundsOrigin.y) : p.y - boundsOrigin.y;
    return {frame.origin.x + (p.x - boundsOrigin.x),
            superFlipped ? frame.origin.y + frame.size.height - up : frame.origin.y + up};
}

// The inverse of toSuperview through the same height: 15 in the flipped superview of that example
// gives 45 up and y 5 again.
Point fromSuperview(Point q, const Rect& frame, Point boundsOrigin, bool flipped, bool superFlipped)
{
    const double up = superFlipped ? frame.origin.y + frame.size.height - q.y : q.y - frame.origin.y;
    return {q.x - frame.origin.x + boundsOrigin.x,
            flipped ? boundsOrigin.y + frame.size.height - up : boundsOrigin.y + up};
}

} // namespace

View::View(const Rect& frame) : frame_(frame)
{
    // Without this Qt reports pointer moves only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    placeWidget();
}

View::~View()
{
    // Must come while superview_ is still set, since window() climbs through it.
    if (Window* w = window())
        w->viewWillLeaveWindow(this);
    // Qt deletes the children after this destructor; they must not reach back into it.
    for (View* subview : subviews_)
        subview->superview_ = nullptr;
    // A view deleted on its own has to leave its superview's list, or a dangling pointer would
    // stay there. When the superview is being destroyed, it has already cleared this link.
    if (superview_) {
        auto& siblings = superview_->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// Gives the place of a frame in its superview's widget, where y runs down. In an unflipped
// superview 100 high, a frame at y 10 with height 20 gets top 70.
QRect View::qtGeometry(const Rect& frame, const Rect& superviewBounds, bool superviewFlipped)
{
    const Rect f = frame.standardized();
    const double left = f.minX() - superviewBounds.origin.x;
    const double top = superviewFlipped ? f.minY() - superviewBounds.origin.y
                                        : superviewBounds.origin.y + superviewBounds.size.height - f.maxY();
    // The edges are rounded, not the size, so adjoining frames share an edge: 0 to 10.5 and 10.5
    // to 21 become 0 to 11 and 11 to 21, without a gap or overlap.
    const int x0 = int(std::lround(left));
    const int y0 = int(std::lround(top));
    const int x1 = int(std::lround(left + f.width()));
    const int y1 = int(std::lround(top + f.height()));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// A root view without a host window has no place to be put, so only its size is set; a hosted root
// is left alone here.
void View::placeWidget()
{
    if (superview_)
        setGeometry(qtGeometry(frame_, superview_->bounds(), superview_->isFlipped()));
    else if (!hostWindow())
        resize(int(std::lround(frame_.size.width)), int(std::lround(frame_.size.height)));
}

void View::placeSubviews()
{
    for (View* subview : subviews_)
        subview->placeWidget();
}

void View::setFrame(const Rect& frame)
{
    const Size oldSize = frame_.size;
    // Stored before the subviews are resized, because resizeWithOldSuperviewSize reads the new
    // size from here.
    frame_ = frame;
    const bool resized = !(oldSize == frame.size);
    if (resized && layer_)
        layer_->setFrame(bounds());
    if (resized && autoresizesSubviews_)
        resizeSubviewsWithOldSize(oldSize);
    placeWidget();
    // Needed even for subviews whose frames stayed the same: in an unflipped superview growing
    // from 100 to 120, a frame at y 10 with height 20 moves from Qt top 70 to 90.
    if (resized)
        placeSubviews();
    geometryDidChange();
    if (superview_)
        superview_->subviewFrameDidChange(this);
}

void View::geometryDidChange()
{
    // Tracking areas and cursor rectangles follow the view, as the system rebuilds them.
    updateTrackingAreas();
    if (Window* w = window())
        w->invalidateCursorRectsForView(this);
}

// Goes through setFrame, as setFrameSize does, so that overrides such as TextView's see the
// change.
void View::setFrameOrigin(Point origin)
{
    setFrame({origin, frame_.size});
}

void View::setFrameSize(Size size)
{
    setFrame({frame_.origin, size});
}

// Scrolls the content: the subviews keep their frames, and their widgets are placed again relative
// to the new origin.
void View::setBoundsOrigin(Point origin)
{
    boundsOrigin_ = origin;
    placeSubviews();
    geometryDidChange();
    update();
}

void View::setFlipped(bool flipped)
{
    if (flipped_ == flipped)
        return;
    // Subview frames keep their numbers but are now measured from the opposite edge, so the
    // widgets have to move.
    flipped_ = flipped;
    placeSubviews();
    update();
}

void View::resizeSubviewsWithOldSize(Size oldSize)
{
    for (View* subview : subviews_)
        subview->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSuperviewSize)
{
    if (!superview_ || autoresizingMask_ == ViewNotSizable)
        return;
    // The superview's frame must already hold its new size; only the old one is passed in. The
    // setFrame below carries the change on to this view's own subviews.
    const Size newSize = superview_->frame_.size;
    Rect f = frame_;
    resizeAxis(f.origin.x, f.size.width, oldSuperviewSize.width, newSize.width, autoresizingMask_ & ViewMinXMargin,
               autoresizingMask_ & ViewWidthSizable, autoresizingMask_ & ViewMaxXMargin);
    resizeAxis(f.origin.y, f.size.height, oldSuperviewSize.height, newSize.height,
               autoresizingMask_ & ViewMinYMargin, autoresizingMask_ & ViewHeightSizable,
               autoresizingMask_ & ViewMaxYMargin);
    setFrame(f);
}

void View::attach(View* view, std::size_t index)
{
    // Attaching a view to itself or to one of its descendants would close a loop in the tree, and
    // the climbs along superview_ would not end.
    if (!view || view == this || isDescendantOf(view))
        return;
    // Read before the removal below, which cuts the view off from its window.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->superview_)
        view->removeFromSuperview();
    if (oldWindow != newWindow)
        view->viewWillMoveToWindow(newWindow);
    // Clamped only now, because removing the view from this same superview may have shortened the
    // list.
    index = std::min(index, subviews_.size());
    // The view that will lie directly over the new one, taken before the insertion shifts it.
    View* above = index < subviews_.size() ? subviews_[index] : nullptr;
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
    view->superview_ = this;
    view->setParent(this);
    if (above)
        view->stackUnder(above);
    else
        view->raise();
    view->placeWidget();
    // Qt hides a widget when its parent changes, so a view not hidden by setHidden has to be shown
    // again.
    if (!view->hidden_)
        view->show();
    view->viewDidMoveToSuperview();
    if (oldWindow != newWindow)
        view->notifyMovedToWindow(newWindow);
}

// Tells the view and then its whole subtree. The caller has already sent this view its
// viewWillMoveToWindow, so only the subviews get theirs here. The loop walks the live list, so
// these callbacks must not add or remove subviews of this view.
void View::notifyMovedToWindow(Window* window)
{
    if (window)
        updateTrackingAreas();
    viewDidMoveToWindow();
    for (View* subview : subviews_) {
        subview->viewWillMoveToWindow(window);
        subview->notifyMovedToWindow(window);
    }
}

void View::addSubview(View* view)
{
    attach(view, subviews_.size());
}

void View::addSubviewPositioned(View* view, WindowOrderingMode place, View* relativeTo)
{
    if (place == WindowOrderingMode::Out)
        return;
    // When relativeTo is null or not a subview here, the view goes to the very front for Above and
    // to the very back otherwise.
    auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
    std::size_t index = place == WindowOrderingMode::Above ? subviews_.size() : 0;
    if (it != subviews_.end())
        index = std::size_t(it - subviews_.begin()) + (place == WindowOrderingMode::Above ? 1 : 0);
    if (view && view->superview_ == this) {
        // Moving within the same superview: account for the view's own slot.
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        // attach takes the view out before inserting it, which moves later slots down by one. In
        // [A, B, C], placing A above B gives index 2, lowered to 1, and the result is [B, A, C].
        if (std::size_t(own - subviews_.begin()) < index)
            --index;
    }
    attach(view, index);
}

void View::removeFromSuperview()
{
    if (!superview_)
        return;
    Window* oldWindow = window();
    // The window is told while the view can still find it through its superviews.
    if (oldWindow) {
        oldWindow->viewWillLeaveWindow(this);
        viewWillMoveToWindow(nullptr);
    }
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // geometry() is in the superview's coordinates only until the parent changes; this repaints
    // the area the view leaves.
    superview_->update(geometry());
    superview_ = nullptr;
    // From here on no Qt parent will delete the view, so whoever removed it has to keep it or
    // delete it.
    setParent(nullptr);
    viewDidMoveToSuperview();
    if (oldWindow)
        notifyMovedToWindow(nullptr);
}

void View::removeFromSuperviewAndRelease()
{
    removeFromSuperview();
    // Deletion waits for the event loop, so the view still exists while the current handler
    // finishes.
    deleteLater();
}

// A view counts as its own descendant, which attach relies on; null gives false.
bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

Window* View::window() const
{
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return v->hostWindow();
}

// Searches depth first, starting with this view and then from the back subview to the front, so
// the first match wins when a tag is used twice.
View* View::viewWithTag(int tag)
{
    if (this->tag() == tag)
        return this;
    for (View* subview : subviews_)
        if (View* found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    if (hidden) {
        // Sent before the widget disappears, as on removal, though the view stays in the tree.
        if (Window* w = window())
            w->viewWillLeaveWindow(this);
        QWidget::setVisible(false);
    } else if (superview_ || hostWindow()) {
        // Only for a view with a place to appear: Qt would open a widget without a parent as a
        // window of its own. A detached view is shown later by attach.
        QWidget::setVisible(true);
    }
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_)
            return true;
    return false;
}

void View::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha_ == alpha)
        return;
    alpha_ = alpha;
    if (alpha >= 1.0) {
        // Full opacity needs no effect; Qt deletes the old one when it is replaced by null.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void View::setWantsLayer(bool wants)
{
    if (wants == bool(layer_))
        return;
    if (wants) {
        layer_ = std::make_unique<Layer>();
        layer_->setFrame(bounds());
        layer_->setHostView(this);
    } else {
        layer_.reset();
    }
    update();
}

Animator& View::animator()
{
    if (!animator_)
        animator_ = std::make_unique<Animator>(this);
    return *animator_;
}

// Passing false only clears the flag; a repaint already queued in Qt still comes.
void View::setNeedsDisplay(bool needsDisplay)
{
    needsDisplay_ = needsDisplay;
    if (needsDisplay)
        update();
}

// The area is widened by a pixel on each side because rounding can cut off a partly covered one: a
// right edge at 10.4 rounds to 10 yet touches the next pixel.
void View::setNeedsDisplayInRect(const Rect& rect)
{
    needsDisplay_ = true;
    // The rectangle placed as if it were a subview's frame gives its Qt area.
    update(qtGeometry(rect, bounds(), isFlipped()).adjusted(-1, -1, 1, 1));
}

void View::display()
{
    // Paints before returning, whereas update() only queues a repaint.
    repaint();
}

void View::drawRect(const Rect&)
{
}

// Each level clips what its superview shows. If the superview shows x 0 to 100 and this frame
// spans 80 to 130, the part from 80 to 100 is visible, which is 0 to 20 here with a zero bounds
// origin. With nothing visible the answer is an empty rectangle at the bounds origin.
Rect View::visibleRect() const
{
    if (!superview_)
        return bounds();
    const Rect visibleInSuper = superview_->visibleRect().intersection(frame_);
    if (visibleInSuper.isNull())
        return Rect(boundsOrigin_, Size{});
    return convertRectFromView(visibleInSuper, superview_).intersection(bounds());
}

// Climbs one superview at a time and stops early if it meets `view`. Otherwise the point ends in
// the space around the root view, which is also what a null `view` means, and is taken down from
// there.
Point View::convertPointToView(Point point, const View* view) const
{
    Point p = point;
    for (const View* v = this; v; v = v->superview_) {
        if (v == view)
            return p;
        const bool superFlipped = v->superview_ && v->superview_->isFlipped();
        p = toSuperview(p, v->frame_, v->boundsOrigin_, v->isFlipped(), superFlipped);
    }
    return view ? view->convertPointFromView(p, nullptr) : p;
}

Point View::convertPointFromView(Point point, const View* view) const
{
    if (view == this)
        return point;
    Point p = view ? view->convertPointToView(point, nullptr) : point;
    // The way down starts at the root, but the links only lead up, so the path is collected first
    // and walked backwards.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        const bool superFlipped = v->superview_ && v->superview_->isFlipped();
        p = fromSuperview(p, v->frame_, v->boundsOrigin_, v->isFlipped(), superFlipped);
    }
    return p;
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    const Rect r = rect.standardized();
    // Two opposite corners are enough, but a flip can swap their order, hence the min and abs
    // below. In a flipped view 50 high at the origin of an unflipped superview, y 5 to 15 becomes
    // 45 and 35: y 35, height 10.
    const Point a = convertPointToView(r.origin, view);
    const Point b = convertPointToView({r.maxX(), r.maxY()}, view);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    const Rect r = rect.standardized();
    const Point a = convertPointFromView(r.origin, view);
    const Point b = convertPointFromView({r.maxX(), r.maxY()}, view);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

View* View::hitTest(Point pointInSuperview)
{
    if (hidden_)
        return nullptr;
    const bool superFlipped = superview_ && superview_->isFlipped();
    const Rect f = frame_.standardized();
    const Point p = fromSuperview(pointInSuperview, frame_, boundsOrigin_, isFlipped(), superFlipped);
    // A root view hosted by a window skips the test against its frame and so takes points outside
    // it too.
    if (superview_ || !hostWindow()) {
        // One edge counts and the opposite one does not, so neighbours never both claim a point.
        // With frames at y 0 to 10 and 10 to 20, y 10 belongs to the first when unflipped and to
        // the second when flipped.
        const bool inside = pointInSuperview.x >= f.minX() && pointInSuperview.x < f.maxX()
            && (superFlipped ? pointInSuperview.y >= f.minY() && pointInSuperview.y < f.maxY()
                             : pointInSuperview.y > f.minY() && pointInSuperview.y <= f.maxY());
        if (!inside)
            return nullptr;
    }
    // From front to back, so the topmost view under the point answers.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(p))
            return hit;
    return this;
}

ScrollView* View::enclosingScrollView() const
{
    for (View* v = superview_; v; v = v->superview_)
        if (auto* scrollView = dynamic_cast<ScrollView*>(v))
            return scrollView;
    return nullptr;
}

// Scrolls only the nearest clip view above; without one nothing happens.
void View::scrollPoint(Point point)
{
    for (View* v = superview_; v; v = v->superview_) {
        if (auto* clip = dynamic_cast<ClipView*>(v)) {
            clip->scrollToPoint(convertPointToView(point, clip));
            return;
        }
    }
}

// Uses the same edge rule as hitTest, but with this view's own flip because the point is in its
// coordinates.
bool View::mouseInRect(Point point, const Rect& rect) const
{
    const Rect r = rect.standardized();
    if (point.x < r.minX() || point.x >= r.maxX())
        return false;
    return isFlipped() ? point.y >= r.minY() && point.y < r.maxY() : point.y > r.minY() && point.y <= r.maxY();
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area)
{
    if (!area)
        return;
    area->view_ = this;
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

int View::addTrackingRect(const Rect& rect, Responder* owner, bool assumeInside)
{
    // One counter serves all views, so a tag also differs from those given out by other views;
    // counting starts at 1.
    static int nextTag = 1;
    auto area = std::make_shared<TrackingArea>(rect,
        TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways
            | (assumeInside ? TrackingArea::AssumeInside : 0u),
        owner);
    addTrackingArea(area);
    trackingRects_.emplace_back(nextTag, area);
    return nextTag++;
}

void View::removeTrackingRect(int tag)
{
    for (auto it = trackingRects_.begin(); it != trackingRects_.end(); ++it) {
        if (it->first == tag) {
            removeTrackingArea(it->second);
            trackingRects_.erase(it);
            return;
        }
    }
}

void View::addCursorRect(const Rect& rect, std::shared_ptr<Cursor> cursor)
{
    cursorRects_.push_back({rect, std::move(cursor)});
}

void View::discardCursorRects()
{
    cursorRects_.clear();
}

// A next responder set explicitly wins; otherwise the chain climbs the superviews and ends at the
// root's window.
Responder* View::nextResponder() const
{
    if (Responder* next = Responder::nextResponder())
        return next;
    if (superview_)
        return superview_;
    return hostWindow();
}

bool View::performKeyEquivalent(const Event& event)
{
    // Works on a copy, since a handler may add or remove subviews and upset the iteration.
    const std::vector<View*> subviews = subviews_;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->performKeyEquivalent(event))
            return true;
    return false;
}

void View::paintEvent(QPaintEvent* event)
{
    // Cleared before drawing, so a request made from within drawRect is not lost.
    needsDisplay_ = false;
    QPainter painter(this);
    GraphicsContext::setUpPainter(painter, height(), isFlipped(), boundsOrigin_);
    const QRect dirty = event->rect();
    // Qt's rectangle is measured from the top. In an unflipped view 100 high with a zero bounds
    // origin, a dirty area at 10 with height 20 starts at y 70.
    const double y = isFlipped() ? boundsOrigin_.y + dirty.y() : boundsOrigin_.y + height() - dirty.y() - dirty.height();
    GraphicsContext context(painter);
    drawRect(Rect(boundsOrigin_.x + dirty.x(), y, dirty.width(), dirty.height()));
    if (layer_)
        layer_->render(context);
    if (showsFocusRing()) {
        // The ring is drawn last, over the content, in plain widget coordinates. Moving it in by 1
        // keeps the pen of width 2 inside the widget.
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void View::registerForDraggedTypes(const std::vector<std::string>& types)
{
    for (const std::string& type : types)
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), type) == draggedTypes_.end())
            draggedTypes_.push_back(type);
    setAcceptDrops(!draggedTypes_.empty());
}

void View::unregisterDraggedTypes()
{
    draggedTypes_.clear();
    setAcceptDrops(false);
}

Point View::pointFromQt(QPointF position) const
{
    return {boundsOrigin_.x + position.x(),
            isFlipped() ? boundsOrigin_.y + position.y() : boundsOrigin_.y + height() - position.y()};
}

bool View::handleDragEvent(QEvent* event)
{
    // Handled before the cast below, because a leave event is not a QDropEvent and carries no
    // data.
    if (event->type() == QEvent::DragLeave) {
        lastDragOperation_ = 0;
        draggingExited();
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const DraggingInfo info(drop->mimeData(), convertPointToView(pointFromQt(drop->position()), nullptr),
                            DraggingInfo::operationsFromQt(drop->possibleActions()),
                            dynamic_cast<View*>(drop->source()));
    if (!info.draggingPasteboard().availableTypeFromArray(draggedTypes_)) {
        drop->ignore();
        return true;
    }
    unsigned operation = 0;
    switch (event->type()) {
    case QEvent::DragEnter:
        // The answer is limited to what the source offers and kept in lastDragOperation_ for the
        // drop.
        lastDragOperation_ = operation = draggingEntered(info) & info.draggingSourceOperationMask();
        break;
    case QEvent::DragMove:
        lastDragOperation_ = operation = draggingUpdated(info) & info.draggingSourceOperationMask();
        break;
    case QEvent::Drop:
        // A drop carries out the last operation agreed on while hovering. If that was none, or if
        // preparing or performing fails, the view is told the drag has left and Qt sees the drop
        // ignored.
        operation = lastDragOperation_;
        lastDragOperation_ = 0;
        if (operation && prepareForDragOperation(info) && performDragOperation(info)) {
            concludeDragOperation(info);
        } else {
            operation = 0;
            draggingExited();
        }
        break;
    default:
        break;
    }
    if (operation) {
        drop->setDropAction(Qt::DropAction(DraggingInfo::qtActionFor(operation)));
        drop->accept();
    } else {
        drop->ignore();
    }
    return true;
}

bool View::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (draggedTypes_.empty())
            return QWidget::event(event);
        return handleDragEvent(event);
    // QWidget::window() is spelled out because View::window() gives the Window object rather than
    // the Qt top-level widget.
    case QEvent::MouseButtonPress: KeyboardNavigation::mousePressed(QWidget::window()); [[fallthrough]];
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
    case QEvent::KeyPress:
        if (KeyboardNavigation::handleKeyPress(this, static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        [[fallthrough]];
    case QEvent::KeyRelease:
        if (Window* w = window())
            w->handleQtEvent(event, this);
        else if (auto translated = Event::fromQt(event, this, nullptr))
            dispatch(*translated);
        // Accepted whether or not a responder used it, so Qt does not offer the event to the
        // parent widget as well; passing it up is the responder chain's work.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}
