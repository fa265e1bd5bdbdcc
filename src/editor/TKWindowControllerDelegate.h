#pragma once

#include "platform/foundation/Dictionary.h"

#include <QUrl>

#include <optional>

class NGDialog;
class WindowController;

// What an auxiliary window (preferences, about, acknowledgements, tutorial video, camera
// import, sharing) asks of its owner, the main window controller. Every method has a default.
class TKWindowControllerDelegate
{
public:
    virtual ~TKWindowControllerDelegate() = default;

    // Opens a file the window hands over (a photo downloaded from a camera). Answers whether
    // the owner takes files at all: false by default, and the file is then left where it is.
    virtual bool openImageWithUrlWithWindowController(const QUrl& /*url*/, WindowController* /*controller*/)
    {
        return false;
    }
    // The window has closed and its controller may go. `modal` says the window ran modally, so
    // its modal run must stop. The controller is still on the call stack: release it on a later
    // turn of the event loop, never inside this call.
    virtual void tkWindowControllerWantsReleaseFromModalRepresentation(WindowController* /*controller*/,
                                                                       bool /*modal*/)
    {
    }

    // The open image's image-properties dictionary; nullopt when there is none.
    virtual std::optional<Dictionary> sharedImageProperties() { return std::nullopt; }
    // Closes the sharing dialog and releases the sharing window (after Log Out, and after a
    // mail hand-off from full screen). `dialog` is null when the window asks.
    virtual void destructiveButtonClickInDialog(NGDialog* /*dialog*/) {}
    // Whether the main window is in the application's own full-screen mode, and leaving it.
    virtual bool fullScreen() const { return false; }
    virtual void enterFullScreenMode(bool /*enter*/) {}
};
