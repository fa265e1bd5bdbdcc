#pragma once

#include "canvas/model/AdjustmentTable.h"
#include "platform/graphics/Rect.h"

#include <functional>
#include <optional>

// What changed in the paint canvas's document, as its views and the tool panel hear it: which
// parts, where the composition changed, and which adjustment moved. Delivered on the main
// thread, after the change.
struct PaintDocumentChange
{
    enum Part : unsigned {
        Composition = 1u << 0, // the picture inside `workingRect` (working-image pixels)
        State = 1u << 1, // the applied image state (also its full-size image arriving)
        Mask = 1u << 2, // the selection
        Adjustment = 1u << 3, // the value of `adjustment`
        EraseResults = 1u << 4,
    };

    unsigned parts = 0;
    // The infinite rectangle when the whole picture may have changed.
    Rect workingRect;
    std::optional<AdjustmentId> adjustment;

    bool has(Part part) const { return (parts & part) != 0; }
};

using PaintDocumentObserver = std::function<void(const PaintDocumentChange&)>;
