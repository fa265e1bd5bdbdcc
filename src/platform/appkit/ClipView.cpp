/*
 * Shows part of a document view by moving its own bounds origin. Scrolling, frame changes and a
 * new document all go through scrollToPoint, which clamps the position and then informs an
 * enclosing ScrollView.
 */
#include "platform/appkit/ClipView.h"

#include "platform/appkit/ScrollView.h"

#include <algorithm>

ClipView::ClipView(const Rect& frame) : View(frame)
{
}

void ClipView::setDocumentView(View* view)
{
    // Without this, setting the same view again would delete the document being installed.
    if (view == documentView_)
        return;
    View* old = documentView_;
    documentView_ = view;
    if (old) {
        old->removeFromSuperview();
        delete old;
    }
    if (view)
        addSubview(view);
    scrollToPoint(view ? view->frame().origin : Point{});
}

bool ClipView::isFlipped() const
{
    return documentView_ && documentView_->isFlipped();
}

Point ClipView::constrainScrollPoint(Point point) const
{
    if (!documentView_)
        return point;
    const Rect document = documentView_->frame().standardized();
    const Size visible = bounds().size;
    auto clampAxis = [](double value, double low, double documentLength, double visibleLength) {
        // A document that fits stays at its low edge; this also keeps std::clamp's upper bound
        // from falling below its lower. A length of 500 with 200 visible allows 0 to 300.
        if (documentLength <= visibleLength)
            return low;
        return std::clamp(value, low, low + documentLength - visibleLength);
    };
    return {clampAxis(point.x, document.minX(), document.width(), visible.width),
            clampAxis(point.y, document.minY(), document.height(), visible.height)};
}

void ClipView::scrollToPoint(Point point)
{
    setBoundsOrigin(constrainScrollPoint(point));
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview()))
        scrollView->reflectScrolledClipView(this);
}

void ClipView::subviewFrameDidChange(View* view)
{
    // Scrolling to the current origin clamps it again after the document has moved or shrunk.
    if (view == documentView_)
        scrollToPoint(bounds().origin);
}

void ClipView::setFrame(const Rect& frame)
{
    View::setFrame(frame);
    scrollToPoint(bounds().origin);
}

Rect ClipView::documentVisibleRect() const
{
    if (!documentView_)
        return bounds();
    return documentView_->convertRectFromView(bounds().intersection(documentView_->frame()), this);
}
