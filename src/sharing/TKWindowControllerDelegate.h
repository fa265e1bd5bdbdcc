#pragma once

#include "platform/foundation/Dictionary.h"

#include <optional>

class NGDialog;

// What the sharing window asks of the main window controller that shows it.
class TKWindowControllerDelegate
{
public:
    virtual ~TKWindowControllerDelegate() = default;

    // The open image's image-properties dictionary; nullopt when there is none.
    virtual std::optional<Dictionary> sharedImageProperties() = 0;
    // Closes the sharing dialog and releases the sharing window (after Log Out, and after a
    // mail hand-off from full screen). `dialog` is null when the window asks.
    virtual void destructiveButtonClickInDialog(NGDialog* dialog) = 0;
    // Whether the main window is in the application's own full-screen mode, and leaving it.
    virtual bool fullScreen() const { return false; }
    virtual void enterFullScreenMode(bool) {}
};
