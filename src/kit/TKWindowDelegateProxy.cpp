/*
 * Relays window messages to an optional second delegate and answers the sheet position itself. The
 * simple notifications share one macro body, so a new one needs a declaration in the header and a
 * line in the macro list.
 */
#include "kit/TKWindowDelegateProxy.h"

#include "kit/TKWindow.h"

std::optional<bool> TKWindowDelegateProxy::windowShouldClose(Window* window)
{
    // An empty optional means no answer was given, which is different from false, a refusal to
    // close.
    return secondaryDelegate_ ? secondaryDelegate_->windowShouldClose(window) : std::nullopt;
}

std::optional<Rect> TKWindowDelegateProxy::windowWillPositionSheetUsingRect(Window* window, Window*, const Rect& rect)
{
    // A window of another type counts as having no title bar. For a window 400 high with a bar of
    // 22, y becomes 378; x and the size stay as proposed.
    const auto* titled = dynamic_cast<TKWindow*>(window);
    const double barHeight = titled ? titled->titleBarHeight() : 0.0;
    Rect placed = rect;
    placed.origin.y = window->frame().size.height - barHeight;
    return placed;
}

#define KELVANE_FORWARD(method)                                                                                      \
    void TKWindowDelegateProxy::method(Window* window)                                                               \
    {                                                                                                                \
        if (secondaryDelegate_)                                                                                      \
            secondaryDelegate_->method(window);                                                                      \
    }

KELVANE_FORWARD(windowWillClose)
KELVANE_FORWARD(windowDidResize)
KELVANE_FORWARD(windowDidMove)
KELVANE_FORWARD(windowDidBecomeKey)
KELVANE_FORWARD(windowDidResignKey)
KELVANE_FORWARD(windowDidBecomeMain)
KELVANE_FORWARD(windowDidResignMain)
KELVANE_FORWARD(windowWillEnterFullScreen)
KELVANE_FORWARD(windowDidEnterFullScreen)
KELVANE_FORWARD(windowWillExitFullScreen)
KELVANE_FORWARD(windowDidExitFullScreen)
KELVANE_FORWARD(windowDidMiniaturize)
KELVANE_FORWARD(windowDidDeminiaturize)
KELVANE_FORWARD(windowDidEndSheet)

#undef KELVANE_FORWARD
