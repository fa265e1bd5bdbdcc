#pragma once

#include "platform/coreimage/Image.h"
#include "platform/graphics/Rect.h"

#include <QString>

// What the paint canvas's model asks of the view that shows it. Every call comes on the main
// thread. Methods with a body are OPTIONAL (they default to doing nothing).
class PaintCanvasModelDelegate
{
public:
    virtual ~PaintCanvasModelDelegate() = default;

    // REQUIRED. The composition changed inside rect (working-image pixels; the infinite
    // rectangle when everything may have changed): redraw that part.
    virtual void paintCanvasModelDidChange(const Rect& workingRect) = 0;
    // REQUIRED. Registers the undo step of a mask change, whose undo hands `mask` back to the
    // canvas (through the editor, so that it outlives this canvas).
    virtual void registerMaskUndoStep(const ci::Image& mask) = 0;

    // The small busy indicator, while a full-size render is pending.
    virtual void startSmallProgress() {}
    virtual void stopSmallProgress() {}
    // Adjust mode was left with its changes baked in: the tool panel's sliders go back to neutral.
    virtual void resetAdjustmentSliders() {}
    // The state now has another pixel size (not by undo or redo): the next layout fits it.
    virtual void imageSizeDidChange() {}
    // A state could not be written to the undo cache and is kept in memory; `reason` is the
    // disk's answer. Called once per run of failures, not for each state.
    virtual void undoCacheWriteFailed(const QString& reason) { (void)reason; }
};
