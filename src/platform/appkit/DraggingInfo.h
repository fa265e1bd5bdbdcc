#pragma once

#include "platform/appkit/Pasteboard.h"
#include "platform/graphics/Point.h"

#include <memory>

class QMimeData;
class View;

enum DragOperation : unsigned {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = ~0u,
};

// What a drag destination learns about a drag over it.
class DraggingInfo
{
public:
    DraggingInfo(const QMimeData* data, Point locationInWindow, unsigned sourceOperationMask, View* source = nullptr);

    Pasteboard& draggingPasteboard() const { return *pasteboard_; }
    // In the window's coordinates, y up.
    Point draggingLocation() const { return location_; }
    unsigned draggingSourceOperationMask() const { return sourceMask_; }
    // The view the drag started from, when it is one of this application's.
    View* draggingSource() const { return source_; }

    static unsigned operationsFromQt(int qtActions);
    static int qtActionFor(unsigned operation);

private:
    std::unique_ptr<Pasteboard> pasteboard_;
    Point location_;
    unsigned sourceMask_ = DragOperationNone;
    View* source_ = nullptr;
};
