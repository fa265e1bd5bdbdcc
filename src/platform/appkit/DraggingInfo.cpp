/*
 * Translates between Qt's drop actions and the DragOperation bits, and bundles what a destination
 * is told about a drag.
 */
#include "platform/appkit/DraggingInfo.h"

#include <QMimeData>

DraggingInfo::DraggingInfo(const QMimeData* data, Point locationInWindow, unsigned sourceOperationMask, View* source)
    : pasteboard_(std::make_unique<Pasteboard>(data)), location_(locationInWindow), sourceMask_(sourceOperationMask),
      source_(source)
{
}

unsigned DraggingInfo::operationsFromQt(int qtActions)
{
    unsigned operations = DragOperationNone;
    // One Qt action stands for two bits, so a copy alone gives 1 | 4 = 5.
    if (qtActions & Qt::CopyAction)
        operations |= DragOperationCopy | DragOperationGeneric;
    if (qtActions & Qt::MoveAction)
        operations |= DragOperationMove;
    if (qtActions & Qt::LinkAction)
        operations |= DragOperationLink;
    return operations;
}

int DraggingInfo::qtActionFor(unsigned operation)
{
    // The first match wins: copy, then move, then link. Move | Link (18) gives MoveAction; Private
    // or Delete alone gives IgnoreAction.
    if (operation & (DragOperationCopy | DragOperationGeneric))
        return Qt::CopyAction;
    if (operation & DragOperationMove)
        return Qt::MoveAction;
    if (operation & DragOperationLink)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}
