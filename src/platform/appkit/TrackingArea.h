#pragma once

#include "platform/foundation/Value.h"
#include "platform/graphics/Rect.h"

#include <cstdint>

class Responder;
class View;

// A rectangle of a view that reports the pointer entering and leaving it (and, on request,
// moving inside it) to its owner. The owner is not owned.
class TrackingArea
{
public:
    enum Option : std::uint32_t {
        MouseEnteredAndExited = 0x01,
        MouseMoved = 0x02,
        CursorUpdate = 0x04,
        ActiveWhenFirstResponder = 0x10,
        ActiveInKeyWindow = 0x20,
        ActiveInActiveApp = 0x40,
        ActiveAlways = 0x80,
        AssumeInside = 0x100,
        InVisibleRect = 0x200,
        EnabledDuringMouseDrag = 0x400,
    };

    // `rect` is in the view's coordinates; ignored with InVisibleRect, which follows the view.
    TrackingArea(const Rect& rect, std::uint32_t options, Responder* owner, Value userInfo = {});

    Rect rect() const { return rect_; }
    std::uint32_t options() const { return options_; }
    Responder* owner() const { return owner_; }
    const Value& userInfo() const { return userInfo_; }
    View* view() const { return view_; }

    // Tracking state, kept by the window.
    bool isInside() const { return inside_; }
    void setInside(bool inside) { inside_ = inside; }

private:
    friend class View;

    Rect rect_;
    std::uint32_t options_ = 0;
    Responder* owner_ = nullptr;
    Value userInfo_;
    View* view_ = nullptr;
    bool inside_ = false;
};
