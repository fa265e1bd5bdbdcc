#pragma once

#include "platform/coreimage/Image.h"
#include "platform/graphics/Rect.h"

#include <QString>

// What the paint canvas's model asks of the view that shows it (what changed reaches it
// through the model's change signal). Every call comes on the main thread. Every method is
// OPTIONAL (they default to doing nothing).
class PaintCanvasModelDelegate
{
public:
    virtual ~PaintCanvasModelDelegate() = default;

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
    // A full-size render of the composition failed (no memory): the state before it is back.
    virtual void fullSizeRenderFailed() {}
};
