#pragma once

#include <string_view>

// Notifications the paint canvas posts or observes, shared by poster and observer. Object none
// unless a line says otherwise.

// After every undo registration of the canvas and of the tool panel.
inline constexpr std::string_view UndoManagerStackChanged = "UndoManagerStackChanged";
// Background work on the canvas's states began and ended: undo and redo wait in between.
inline constexpr std::string_view kDisableUndoNotification = "disableUNDO";
inline constexpr std::string_view kEnableUndoNotification = "enableUNDO";
// A background full-size render has become the current state.
inline constexpr std::string_view CIMicroPaintImageDidFinishGeneratingInBackgroundNotification =
    "CIMicroPaintImageDidFinishGeneratingInBackgroundNotification";
// Erase results were added or removed (object: a boolean, whether the erase button is released)
// or an erase was refused or failed (no object).
inline constexpr std::string_view kUnselectMethodButtons = "kUnselectMethodButtons";
// The mask was inverted or cleared, a method button was clicked, or the retouch values were
// reset or applied.
inline constexpr std::string_view retouchApplyButtonsReseted = "retouchApplyButtonsReseted";
// After each retouch stroke, and when undo or redo brings back a retouch mask.
inline constexpr std::string_view StartDrawingRetouch = "StartDrawingRetouch";
