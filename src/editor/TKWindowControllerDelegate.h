#pragma once

#include <QUrl>

class WindowController;

// What an auxiliary window (preferences, about, acknowledgements, help video, camera import)
// asks of its owner, the main window controller. Every method has a default.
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
};
