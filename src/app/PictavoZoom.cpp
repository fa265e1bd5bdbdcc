/*
 * Sends zoom commands and wheel events to the canvas the current tool works on. Each command picks
 * the paint canvas for the Paint tool and the responder view otherwise, and skips the zoom when
 * that view is null. In either case it then has the controller update the move button and close
 * the additional view. The tool and the views are read from the state anew at each call.
 */
#include "app/PictavoZoom.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"

PictavoZoom::PictavoZoom(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
}

void PictavoZoom::afterCropCanvasZoom()
{
    // The visible crop area changed.
    if (state_.responderView)
        state_.responderView->validateCropButton();
}

void PictavoZoom::zoomIn()
{
    if (state_.tool == PictavoTool::Paint) {
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->zoomInWithScaleModifier(kZoomFactor);
    } else if (state_.responderView) {
        state_.responderView->zoomInAnimatedFactor(true, kZoomFactor);
        afterCropCanvasZoom();
    }
    // PictavoWindowSetup::validateMoveButton goes by which scrollers are hidden, so this belongs
    // after the zoom.
    controller_.validateMoveButton();
    controller_.closeAdditionalView();
}

void PictavoZoom::zoomOut()
{
    if (state_.tool == PictavoTool::Paint) {
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->zoomOutWithScaleModifier(kZoomFactor);
    } else if (state_.responderView) {
        state_.responderView->zoomOutAnimatedFactor(true, kZoomFactor);
        afterCropCanvasZoom();
    }
    controller_.validateMoveButton();
    controller_.closeAdditionalView();
}

void PictavoZoom::zoomToActualSize()
{
    if (state_.tool == PictavoTool::Paint) {
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->zoomToActualSize();
    } else if (state_.responderView) {
        state_.responderView->zoomToActualSizeAnimated(true);
        afterCropCanvasZoom();
    }
    controller_.validateMoveButton();
    controller_.closeAdditionalView();
}

void PictavoZoom::zoomToFit()
{
    if (state_.tool == PictavoTool::Paint) {
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->zoomToFitRectAnimated(Rect(), false);
    } else if (state_.responderView) {
        state_.responderView->zoomToFitAnimated(true);
        // Of the four commands only the fit also commits the view's changes, before the crop
        // button is checked.
        state_.responderView->commitChangesAnimated(true);
        afterCropCanvasZoom();
    }
    controller_.validateMoveButton();
    controller_.closeAdditionalView();
}

void PictavoZoom::scrollWheel(const Event& event)
{
    // The test is turned round here: a tool outside isCropCanvasTool scrolls the paint canvas.
    if (isCropCanvasTool(state_.tool)) {
        if (state_.responderView)
            state_.responderView->scrollWheel(event);
    } else if (CIMicroPaintView* canvas = state_.painterView) {
        canvas->scrollWheel(event);
    }
}
