#pragma once

#include "kit/NGView.h"

class TKImageViewDelegate;

// A background that accepts dropped files and images for its delegate. The owner registers
// the pasteboard types; the delegate decides what it can read and reads it. Main thread only.
class NGDropView : public NGView
{
public:
    using NGView::NGView;

    // Not owned; must outlive the view or be reset first.
    TKImageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TKImageViewDelegate* delegate) { delegate_ = delegate; }

    unsigned draggingEntered(const DraggingInfo& info) override;
    bool prepareForDragOperation(const DraggingInfo& info) override;
    bool performDragOperation(const DraggingInfo& info) override;

private:
    bool delegateCanRead(const DraggingInfo& info) const;

    TKImageViewDelegate* delegate_ = nullptr;
};
