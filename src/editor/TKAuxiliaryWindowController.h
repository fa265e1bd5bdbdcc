#pragma once

#include "editor/TKWindowControllerDelegate.h"
#include "platform/appkit/WindowController.h"

// A small window the main window controller opens and releases again: its close control always
// closes it, and it then asks its owner (not owned) to release the controller. Main thread only.
class TKAuxiliaryWindowController : public WindowController
{
public:
    TKWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }

    std::optional<bool> windowShouldClose(Window*) override { return true; }

protected:
    // Hides the window and asks the owner to release this controller; `modal` when the window
    // ran modally.
    void orderOutAndRequestRelease(bool modal)
    {
        window()->orderOut();
        if (delegate_)
            delegate_->tkWindowControllerWantsReleaseFromModalRepresentation(this, modal);
    }

private:
    TKWindowControllerDelegate* delegate_ = nullptr;
};
