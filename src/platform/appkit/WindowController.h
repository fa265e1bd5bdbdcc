#pragma once

#include "platform/appkit/Window.h"
#include "platform/appkit/WindowDelegate.h"

#include <memory>

// Loads a window on first use and drives it: the base of the application's auxiliary windows.
// The controller owns its window and is its delegate. Main thread only.
class WindowController : public WindowDelegate
{
public:
    WindowController() = default;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;
    ~WindowController() override
    {
        if (window_)
            window_->setDelegate(nullptr);
    }

    // Makes the window on the first call.
    Window* window()
    {
        if (!window_) {
            window_ = makeWindow();
            // A window made in code has no place of its own: it starts in the middle.
            window_->center();
            window_->setDelegate(this);
            windowDidLoad();
        }
        return window_.get();
    }
    bool isWindowLoaded() const { return window_ != nullptr; }
    // Loads the window when needed and brings it forward.
    void showWindow() { window()->makeKeyAndOrderFront(); }

protected:
    virtual std::unique_ptr<Window> makeWindow() = 0;
    // Once, after the window is made.
    virtual void windowDidLoad() {}

private:
    std::unique_ptr<Window> window_;
};
