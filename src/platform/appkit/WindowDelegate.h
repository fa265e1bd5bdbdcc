#pragma once

#include "platform/graphics/Rect.h"

#include <optional>

class Window;

// What a window asks and tells its delegate. Every method has a default; the questions answer
// std::nullopt by default so that "not implemented" stays observable.
class WindowDelegate
{
public:
    virtual ~WindowDelegate() = default;

    virtual std::optional<bool> windowShouldClose(Window*) { return std::nullopt; }
    virtual std::optional<Rect> windowWillPositionSheetUsingRect(Window*, Window* /*sheet*/, const Rect&)
    {
        return std::nullopt;
    }

    virtual void windowWillClose(Window*) {}
    virtual void windowDidResize(Window*) {}
    virtual void windowDidMove(Window*) {}
    virtual void windowDidBecomeKey(Window*) {}
    virtual void windowDidResignKey(Window*) {}
    virtual void windowDidBecomeMain(Window*) {}
    virtual void windowDidResignMain(Window*) {}
    virtual void windowWillEnterFullScreen(Window*) {}
    virtual void windowDidEnterFullScreen(Window*) {}
    virtual void windowWillExitFullScreen(Window*) {}
    virtual void windowDidExitFullScreen(Window*) {}
    virtual void windowDidMiniaturize(Window*) {}
    virtual void windowDidDeminiaturize(Window*) {}
    virtual void windowDidEndSheet(Window*) {}
};
