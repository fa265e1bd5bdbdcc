#pragma once

#include "platform/appkit/WindowDelegate.h"

// Stands between a TKWindow and its real delegate: every message goes on to the secondary
// delegate (whose own defaults answer "not implemented"), except the sheet position, which
// the proxy answers itself so that sheets come out of the bottom of the custom title bar.
class TKWindowDelegateProxy : public WindowDelegate
{
public:
    WindowDelegate* secondaryDelegate() const { return secondaryDelegate_; }
    void setSecondaryDelegate(WindowDelegate* delegate) { secondaryDelegate_ = delegate; }

    std::optional<bool> windowShouldClose(Window* window) override;
    // The proposed rectangle with its y at the window's height minus the title-bar height.
    std::optional<Rect> windowWillPositionSheetUsingRect(Window* window, Window* sheet, const Rect& rect) override;

    void windowWillClose(Window* window) override;
    void windowDidResize(Window* window) override;
    void windowDidMove(Window* window) override;
    void windowDidBecomeKey(Window* window) override;
    void windowDidResignKey(Window* window) override;
    void windowDidBecomeMain(Window* window) override;
    void windowDidResignMain(Window* window) override;
    void windowWillEnterFullScreen(Window* window) override;
    void windowDidEnterFullScreen(Window* window) override;
    void windowWillExitFullScreen(Window* window) override;
    void windowDidExitFullScreen(Window* window) override;
    void windowDidMiniaturize(Window* window) override;
    void windowDidDeminiaturize(Window* window) override;
    void windowDidEndSheet(Window* window) override;

private:
    WindowDelegate* secondaryDelegate_ = nullptr; // not owned
};
