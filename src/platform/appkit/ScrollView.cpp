/*
 * Lays out a clip view with optional scrollers and keeps the scroll position and the knobs in
 * step. tile places the parts, then reflectScrolledClipView copies the clip view's position into
 * the scrollers. In the other direction, scrollerMoved and scrollWheel compute a new origin and
 * hand it to the clip view. The tiling_ flag stops these paths from re-entering each other during
 * layout.
 */
#include "platform/appkit/ScrollView.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"

#include <QPainter>

#include <algorithm>

ScrollView::ScrollView(const Rect& frame) : View(frame), clipView_(new ClipView)
{
    addSubview(clipView_);
    clipView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // Virtual calls in the base constructor do not reach this class's setFrame, so the first
    // layout has to be done here.
    tile();
}

bool ScrollView::shows(const Scroller* scroller, bool has, bool vertical) const
{
    if (!scroller || !has)
        return false;
    if (!autohidesScrollers_)
        return true;
    const View* document = documentView();
    if (!document)
        return false;
    // The document is compared with the whole area inside the border, not with the clip view. One
    // scroller appearing therefore does not change the answer for the other, and layout does not
    // flip back and forth.
    const Rect inner = bounds().insetBy(borderType_ == BorderType::NoBorder ? 0 : 1, borderType_ == BorderType::NoBorder ? 0 : 1);
    return vertical ? document->frame().height() > inner.height() : document->frame().width() > inner.width();
}

void ScrollView::tile()
{
    // Moving the clip view or the scrollers can lead back here; the inner call must not start a
    // second layout.
    if (tiling_)
        return;
    tiling_ = true;
    const double inset = borderType_ == BorderType::NoBorder ? 0.0 : 1.0;
    const Rect inner = bounds().insetBy(inset, inset);
    const bool vertical = shows(verticalScroller_, hasVerticalScroller_, true);
    const bool horizontal = shows(horizontalScroller_, hasHorizontalScroller_, false);
    // A hidden scroller counts as zero wide, so the clip view takes over its strip.
    const double v = vertical ? verticalScroller_->scrollerWidthForInstance() : 0.0;
    const double h = horizontal ? horizontalScroller_->scrollerWidthForInstance() : 0.0;
    // y up: the horizontal scroller lies along the bottom.
    clipView_->setFrame(Rect(inner.minX(), inner.minY() + h, std::max(0.0, inner.width() - v),
                             std::max(0.0, inner.height() - h)));
    if (verticalScroller_) {
        verticalScroller_->setHidden(!vertical);
        verticalScroller_->setFrame(Rect(inner.maxX() - v, inner.minY() + h, v, std::max(0.0, inner.height() - h)));
    }
    if (horizontalScroller_) {
        horizontalScroller_->setHidden(!horizontal);
        horizontalScroller_->setFrame(Rect(inner.minX(), inner.minY(), std::max(0.0, inner.width() - v), h));
    }
    tiling_ = false;
    // This must follow the reset of tiling_, since reflectScrolledClipView returns at once while
    // the flag is set.
    reflectScrolledClipView(clipView_);
}

void ScrollView::setFrame(const Rect& frame)
{
    View::setFrame(frame);
    tile();
}

// The slot is a reference to the member, so it is updated in place. The old scroller is detached
// and deleted: pointers to it are invalid afterwards. Null just removes it, and installing the
// same scroller again does nothing.
void ScrollView::install(Scroller*& slot, Scroller* scroller, bool vertical)
{
    if (slot == scroller)
        return;
    if (slot) {
        slot->removeFromSuperview();
        delete slot;
    }
    slot = scroller;
    if (scroller) {
        addSubview(scroller);
        scroller->setAction([this, vertical](Control* sender) { scrollerMoved(static_cast<Scroller*>(sender), vertical); });
    }
    tile();
}

void ScrollView::setVerticalScroller(Scroller* scroller)
{
    install(verticalScroller_, scroller, true);
}

void ScrollView::setHorizontalScroller(Scroller* scroller)
{
    install(horizontalScroller_, scroller, false);
}

void ScrollView::setHasVerticalScroller(bool has)
{
    hasVerticalScroller_ = has;
    // install already tiles, so tile is called only in the other branch. The length of 100 is
    // provisional, as tile sets the real frame. Turning the flag off keeps the scroller but hides
    // it.
    if (has && !verticalScroller_)
        setVerticalScroller(new Scroller(Rect(0, 0, Scroller::scrollerWidth(), 100)));
    else
        tile();
}

void ScrollView::setHasHorizontalScroller(bool has)
{
    hasHorizontalScroller_ = has;
    if (has && !horizontalScroller_)
        setHorizontalScroller(new Scroller(Rect(0, 0, 100, Scroller::scrollerWidth())));
    else
        tile();
}

void ScrollView::setAutohidesScrollers(bool autohides)
{
    autohidesScrollers_ = autohides;
    tile();
}

void ScrollView::reflectScrolledClipView(ClipView* clipView)
{
    if (clipView != clipView_ || tiling_)
        return;
    const View* document = documentView();
    const Rect visible = clipView_->bounds();
    const Rect whole = document ? document->frame().standardized() : visible;
    auto reflect = [](Scroller* scroller, double visibleLength, double wholeLength, double offset) {
        if (!scroller)
            return;
        // With 250 of 1000 points visible, the knob fills 0.25 of the track and the range is 750;
        // an offset of 375 gives the value 0.5. A document that fits has no range and reads 0.
        const double range = wholeLength - visibleLength;
        scroller->setKnobProportion(wholeLength > 0 ? std::min(1.0, visibleLength / wholeLength) : 1.0);
        scroller->setDoubleValue(range > 0 ? offset / range : 0.0);
    };
    reflect(horizontalScroller_, visible.width(), whole.width(), visible.minX() - whole.minX());
    // The vertical scroller reads 0 at the top of the document.
    const double fromTop = clipView_->isFlipped() ? visible.minY() - whole.minY() : whole.maxY() - visible.maxY();
    reflect(verticalScroller_, visible.height(), whole.height(), fromTop);
    if (autohidesScrollers_ && !tiling_) {
        const bool vertical = shows(verticalScroller_, hasVerticalScroller_, true);
        const bool horizontal = shows(horizontalScroller_, hasHorizontalScroller_, false);
        // isHidden() equal to the wanted visibility means the scroller is in the wrong state, as
        // when the document has grown past the view. Tiling corrects it and comes back here with
        // both states matching.
        if ((verticalScroller_ && verticalScroller_->isHidden() == vertical)
            || (horizontalScroller_ && horizontalScroller_->isHidden() == horizontal))
            tile();
    }
}

void ScrollView::scrollerMoved(Scroller* scroller, bool vertical)
{
    const View* document = documentView();
    if (!document)
        return;
    const Rect visible = clipView_->bounds();
    const Rect whole = document->frame().standardized();
    Point origin = visible.origin;
    // A page is one line step short of the visible length, so a strip of the old content stays in
    // view.
    const double page = (vertical ? visible.height() : visible.width()) - kLineScroll;
    const double range = vertical ? whole.height() - visible.height() : whole.width() - visible.width();
    // Offsets counted from the top (vertical) or the left, as the scroller counts.
    double offset = scroller->doubleValue() * std::max(0.0, range);
    // Page clicks move relative to the current position; the scroller's value is used only for the
    // other parts.
    if (scroller->hitPart() == ScrollerPart::DecrementPage || scroller->hitPart() == ScrollerPart::IncrementPage) {
        const double current = vertical ? (clipView_->isFlipped() ? visible.minY() - whole.minY()
                                                                  : whole.maxY() - visible.maxY())
                                        : visible.minX() - whole.minX();
        offset = current + (scroller->hitPart() == ScrollerPart::IncrementPage ? page : -page);
    }
    // This inverts the offset formula of reflectScrolledClipView. In a y-up document from 0 to
    // 1000 with 250 visible, offset 100 gives y = 1000 - 250 - 100 = 650, whose top edge at 900 is
    // again 100 from the top.
    if (vertical)
        origin.y = clipView_->isFlipped() ? whole.minY() + offset : whole.maxY() - visible.height() - offset;
    else
        origin.x = whole.minX() + offset;
    clipView_->scrollToPoint(origin);
}

void ScrollView::setBorderType(BorderType type)
{
    borderType_ = type;
    tile();
    setNeedsDisplay(true);
}

void ScrollView::setBackgroundColor(const Color& color)
{
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void ScrollView::setDrawsBackground(bool draws)
{
    drawsBackground_ = draws;
    setNeedsDisplay(true);
}

void ScrollView::scrollWheel(const Event& event)
{
    View* document = documentView();
    if (!document) {
        // With nothing to scroll, the event goes to the base class instead of being swallowed.
        View::scrollWheel(event);
        return;
    }
    // Precise deltas are used as points; others count steps and are multiplied by the line height.
    const double scale = event.hasPreciseScrollingDeltas() ? 1.0 : kLineScroll;
    const double dx = -event.scrollingDeltaX() * scale;
    // Wheel up shows what lies above: up in y-up documents, towards the top in flipped ones.
    const double dy = (clipView_->isFlipped() ? -1.0 : 1.0) * event.scrollingDeltaY() * scale;
    const Point origin = clipView_->bounds().origin;
    clipView_->scrollToPoint({origin.x + dx, origin.y + dy});
}

void ScrollView::drawRect(const Rect&)
{
    if (drawsBackground_)
        backgroundColor_.fillRect(bounds());
    if (borderType_ != BorderType::NoBorder) {
        GraphicsContext* context = GraphicsContext::current();
        if (!context)
            return;
        // The pen is 1 point wide and centred half a point inside, so it covers exactly the outer
        // point that tile leaves free around the clip view.
        context->painter().setPen(QPen(Color::grayColor().qColor(), 1.0));
        context->strokeRect(bounds().insetBy(0.5, 0.5));
    }
}
