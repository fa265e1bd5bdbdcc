#include "kit/NGDropView.h"

#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/DraggingInfo.h"

bool NGDropView::delegateCanRead(const DraggingInfo& info) const
{
    return delegate_ && delegate_->canReadDataFromPasteboard(info.draggingPasteboard()).value_or(false);
}

unsigned NGDropView::draggingEntered(const DraggingInfo& info)
{
    if (delegateCanRead(info) && (info.draggingSourceOperationMask() & DragOperationCopy))
        return DragOperationCopy;
    return DragOperationNone;
}

bool NGDropView::prepareForDragOperation(const DraggingInfo& info)
{
    return delegateCanRead(info);
}

bool NGDropView::performDragOperation(const DraggingInfo& info)
{
    // A delegate that can read but does not implement the read answers false: the drop fails.
    return delegateCanRead(info) && delegate_->readDataFromPasteboard(info.draggingPasteboard());
}
