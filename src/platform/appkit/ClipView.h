#pragma once

#include "platform/appkit/View.h"

// The view a scroll view looks through: its bounds origin is the scroll position over the
// document view, kept inside the document. Flipped when the document is.
class ClipView : public View
{
public:
    explicit ClipView(const Rect& frame = Rect());

    View* documentView() const { return documentView_; }
    // Installs the document (owned); the previous one is deleted.
    void setDocumentView(View* view);

    bool isFlipped() const override;
    // Moves the visible area's origin to `point` (document coordinates), kept inside the document.
    void scrollToPoint(Point point);
    Point constrainScrollPoint(Point point) const;
    Rect documentVisibleRect() const;
    void subviewFrameDidChange(View* view) override;
    void setFrame(const Rect& frame) override;

private:
    View* documentView_ = nullptr;
};
