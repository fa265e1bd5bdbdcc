#include "platform/appkit/ScrollView.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"

#include <QPainter>

ScrollView::ScrollView(const Rect& frame) : View(frame), clipView_(new ClipView)
{
    addSubview(clipView_);
    clipView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    tile();
}

void ScrollView::tile()
{
    const double inset = borderType_ == BorderType::NoBorder ? 0.0 : 1.0;
    const Rect b = bounds();
    clipView_->setFrame(Rect(b.minX() + inset, b.minY() + inset, std::max(0.0, b.width() - 2 * inset),
                             std::max(0.0, b.height() - 2 * inset)));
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
        View::scrollWheel(event);
        return;
    }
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
        context->painter().setPen(QPen(Color::grayColor().qColor(), 1.0));
        context->strokeRect(bounds().insetBy(0.5, 0.5));
    }
}
