#pragma once

#include "canvas/model/AdjustmentTable.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Size.h"

#include <QString>

#include <memory>
#include <vector>

class Control;
class Cursor;
class DrawingToolbarController;

// What the tool panel asks of the editor window controller, which forwards most of it to the
// paint canvas; the panel itself never calls the canvas. Methods that name the sender first
// get the panel that sends them, so an implementer can ignore panels other than its own.
//
// Every method has a default that does nothing and answers NO or null, so an implementer
// overrides only what it carries out; the panel calls all of them unconditionally. Main thread
// only.
class DrawingToolbarControllerDelegate
{
public:
    virtual ~DrawingToolbarControllerDelegate() = default;

    // ---- Tool and mode ----------------------------------------------------------------------
    // The editor's tool: always 5 (paint) from the panel, sent before every mode.
    virtual void drawingToolbarControllerSetTool(DrawingToolbarController* /*sender*/, int /*tool*/) {}
    // The paint canvas's mode: 0 erase mask, 1 clone, 2 retouch, 3 adjust.
    virtual void drawingToolbarControllerSetMode(DrawingToolbarController* /*sender*/, int /*mode*/) {}

    // ---- Mask tools -------------------------------------------------------------------------
    // The brush removes from the mask (true) or paints it (false).
    virtual void drawingToolbarControllerEraseMask(DrawingToolbarController* /*sender*/, bool /*eraseMask*/) {}
    // The hand tool moves the image.
    virtual void drawingToolbarControllerMoveImage(DrawingToolbarController* /*sender*/, bool /*moveImage*/) {}
    // Free-hand lasso on or off (off also ends a polygonal lasso).
    virtual void drawingToolbarControllerLassoStateChange(DrawingToolbarController* /*sender*/, bool /*state*/) {}
    // Polygonal lasso on; the panel only ever sends true.
    virtual void drawingToolbarControllerPoligonalLassoStateChange(DrawingToolbarController* /*sender*/,
                                                                   bool /*state*/)
    {
    }
    virtual void drawingToolbarControllerShowMask(DrawingToolbarController* /*sender*/, bool /*show*/) {}
    virtual void invertMaskForDrawingToolbarController(DrawingToolbarController* /*sender*/) {}
    virtual void clearMaskForDrawingToolbarController(DrawingToolbarController* /*sender*/) {}
    // No mask drawn and none stored with cached erase results.
    virtual bool isMaskClear() { return false; }
    // No mask drawn.
    virtual bool isMaskCleared() { return false; }

    // ---- Brush ------------------------------------------------------------------------------
    virtual void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* /*sender*/, double /*size*/) {}
    virtual void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* /*sender*/, double /*softness*/)
    {
    }
    virtual void drawingToolbarControllerOpacityDidChange(DrawingToolbarController* /*sender*/, double /*opacity*/) {}
    // The cursor a brush slider shows while it is held; null keeps the slider's own.
    virtual std::shared_ptr<Cursor> brushCursorForDrawingToolbarController(DrawingToolbarController* /*sender*/)
    {
        return nullptr;
    }
    // A brush preview picture; null when there is no canvas.
    virtual std::shared_ptr<AppImage> previewImageForDrawingToolbarControllerWithSizeBrushSizeBrushSoftnessBrushOpacity(
        DrawingToolbarController* /*sender*/, Size /*size*/, double /*brushSize*/, double /*brushSoftness*/,
        double /*brushOpacity*/)
    {
        return nullptr;
    }

    // ---- Adjustments ------------------------------------------------------------------------
    // One value moved, as the canvas takes it (temperature in kelvin), and how it joins the undo
    // history: the first value of a slider's drag makes a step, the others continue it.
    virtual void drawingToolbarControllerAdjustmentDidChange(DrawingToolbarController* /*sender*/, AdjustmentId,
                                                             double /*value*/, AdjustmentUndo)
    {
    }
    // The named form of each (drawingToolbarControllerExposureDidChange ...): one step each.
#define KELVANE_DELEGATE_ADJUSTMENT(Id, value, Value)                                                                  \
    void drawingToolbarController##Id##DidChange(DrawingToolbarController* sender, double v)                           \
    {                                                                                                                  \
        drawingToolbarControllerAdjustmentDidChange(sender, AdjustmentId::Id, v, AdjustmentUndo::Step);                \
    }
    KELVANE_ADJUSTMENTS(KELVANE_DELEGATE_ADJUSTMENT)
#undef KELVANE_DELEGATE_ADJUSTMENT
    // Sent before an adjustment value changes, so the undo and redo buttons follow the stack.
    virtual void validateUndoRedoButtonsState() {}
    // Commit the pending retouch.
    virtual void applyRetouchClickDrawingToolbarController(DrawingToolbarController* /*sender*/) {}

    // ---- Erase ------------------------------------------------------------------------------
    // Erase the marked area with method 0 ("wormhole"), 1 ("shapeshift") or 2 ("twister").
    virtual void applyEraseDrawingToolbarControllerWithMethod(DrawingToolbarController* /*sender*/, int /*method*/) {}
    // The engine's quality for the next erase: 0.0, 0.5 or 1.0.
    virtual void drawingToolbarControllerEraseQualityDidChange(DrawingToolbarController* /*sender*/,
                                                               double /*quality*/)
    {
    }
    // Ask the user for an extra source image.
    virtual void addImageForErasingDrawingToolbarController(DrawingToolbarController* /*sender*/) {}

    // ---- Help, compare, canvas hand-over ----------------------------------------------------
    // Show the help callouts of the panel's current tab.
    virtual void fastHelpClick(const std::vector<Dictionary>& /*callouts*/) {}
    virtual void compareDidClickInDrawingToolbarController(DrawingToolbarController* /*sender*/) {}
    virtual void showAdvancedCompareDidClickInDrawingToolbarController(DrawingToolbarController* /*sender*/) {}
    virtual void hideAdvancedCompareDidClickInDrawingToolbarController(DrawingToolbarController* /*sender*/) {}
    virtual void drawingToolbarControllerApplyMask(DrawingToolbarController* /*sender*/, const ci::Image& /*mask*/) {}
    virtual void drawingToolbarControllerApplyNewImage(DrawingToolbarController* /*sender*/,
                                                       const std::shared_ptr<AppImage>& /*image*/)
    {
    }
    // A null name shows nothing.
    virtual void drawingToolbarControllerShowHelpVideoWithName(DrawingToolbarController* /*sender*/,
                                                               const QString& /*name*/)
    {
    }

    // ---- Crop and rotate --------------------------------------------------------------------
    virtual void applyCropClick(Control* /*sender*/) {}
    virtual void cancelCropButtonClick() {}
    virtual void lockProportionsClick(Control* /*sender*/) {}
    virtual void proportionsComboBoxDidChange(Control* /*sender*/) {}
    virtual void validateCropButton() {}
    virtual void resetCropProportions() {}
};
