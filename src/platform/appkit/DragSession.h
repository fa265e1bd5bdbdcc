#pragma once

#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Picture.h"

class View;

// Dragging from a view: the pasteboard's contents under the pointer with an image.
class DragSession
{
public:
    // Starts the drag from `source` with `image` centred under the pointer, runs Qt's drag loop
    // and answers the operation performed (a DragOperation bit within `operationMask`).
    static unsigned begin(View* source, const Pasteboard& pasteboard, const PicturePtr& image,
                          unsigned operationMask = DragOperationCopy);
};
