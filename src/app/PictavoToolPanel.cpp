// The tool panel's side of the main window controller: making and placing the panel, and
// passing its requests on to the paint canvas.
#include "app/PictavoViewController.h"

#include "canvas/CIMicroPaintView.h"
#include "platform/appkit/Event.h"

unsigned long PictavoViewController::selectedDrawingToolbarTabIndex() const
{
    return 0;
}

PaintCanvasToolPanel* PictavoViewController::drawingToolbar()
{
    return nullptr;
}

void PictavoViewController::selectToolPanelTab(int)
{
}

PaintCanvasHistogram* PictavoViewController::toolPanelHistogram() const
{
    return nullptr;
}

void PictavoViewController::setToolPanelMoveImage(bool moveImage)
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setMoveImage(moveImage);
}

void PictavoViewController::attachToolPanel()
{
}

void PictavoViewController::detachToolPanel()
{
}

void PictavoViewController::layoutToolPanel()
{
}

void PictavoViewController::validateAllBrushes()
{
}

void PictavoViewController::activateCloneIfNeaded()
{
}

void PictavoViewController::validateMoveOfToolPanel()
{
}

void PictavoViewController::validateEraseButtonsOfToolPanel()
{
}

bool PictavoViewController::keyDown(const Event&)
{
    return false;
}
