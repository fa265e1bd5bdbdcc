/*
 * Runs a drag from start to finish: it translates the operation mask to Qt's actions, blocks in
 * Qt's drag loop and translates the result back.
 */
#include "platform/appkit/DragSession.h"

#include "platform/appkit/View.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>

unsigned DragSession::begin(View* source, const Pasteboard& pasteboard, const PicturePtr& image,
                           unsigned operationMask)
{
    if (!source)
        return DragOperationNone;
    auto* drag = new QDrag(source);
    // The drag takes ownership of the released data.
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
    // Qt's copy action maps back to both Copy and Generic; masking with operationMask drops the
    // one the source did not offer.
    return DraggingInfo::operationsFromQt(drag->exec(actions)) & operationMask;
}
