#pragma once

#include <cstdint>

// What the paint canvas edits: the selection for content-aware erase, clone strokes, in-mask
// adjustments, global adjustments, or nothing while the crop tool works on its own canvas.
enum PaintMode : std::int32_t {
    PaintModeErase = 0,
    PaintModeClone = 1,
    PaintModeRetouch = 2,
    PaintModeAdjust = 3,
    PaintModeCrop = 4,
};
