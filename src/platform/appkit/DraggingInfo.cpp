#include "platform/appkit/DraggingInfo.h"

#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>

DraggingInfo::DraggingInfo(const QMimeData* data, Point locationInWindow, unsigned sourceOperationMask, View* source)
    : pasteboard_(std::make_unique<Pasteboard>(data)), location_(locationInWindow), sourceMask_(sourceOperationMask),
      source_(source)
{
}

unsigned DraggingInfo::operationsFromQt(int qtActions)
{
    unsigned operations = DragOperationNone;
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
    if (operation & (DragOperationCopy | DragOperationGeneric))
        return Qt::CopyAction;
    if (operation & DragOperationMove)
        return Qt::MoveAction;
    if (operation & DragOperationLink)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

unsigned beginDraggingSession(View* source, const Pasteboard& pasteboard, const PicturePtr& image,
                              unsigned operationMask)
{
    if (!source)
        return DragOperationNone;
    auto* drag = new QDrag(source);
    drag->setMimeData(pasteboard.copyMimeData().release());
    if (image && image->isValid()) {
        QPixmap pixmap = QPixmap::fromImage(image->representationForScale(2.0));
        pixmap.setDevicePixelRatio(image->scaleOfRepresentation(image->representationForScale(2.0)));
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(int(image->size().width / 2), int(image->size().height / 2)));
    }
    Qt::DropActions actions;
    if (operationMask & (DragOperationCopy | DragOperationGeneric))
        actions |= Qt::CopyAction;
    if (operationMask & DragOperationMove)
        actions |= Qt::MoveAction;
    if (operationMask & DragOperationLink)
        actions |= Qt::LinkAction;
    return DraggingInfo::operationsFromQt(drag->exec(actions)) & operationMask;
}
