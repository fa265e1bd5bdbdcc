#pragma once

#include "platform/appkit/EventMonitor.h"

#include <QPointer>
#include <string_view>

class Window;

// Posted with the mouse-down event (a std::shared_ptr<const Event> object) when the user
// presses the left button anywhere while a window's first responder is a text being edited;
// the styled text views end editing on it.
inline constexpr std::string_view kResignFirstResponderFromNotification = "resignFirstResponderFromNotification";

// An application-wide left-mouse-down monitor on behalf of one window: it posts the
// notification above before the click is delivered and passes every event on unchanged.
// The monitor goes away with this object.
class ResignFirstResponderMonitor
{
public:
    explicit ResignFirstResponderMonitor(Window* window);
    ~ResignFirstResponderMonitor();
    ResignFirstResponderMonitor(const ResignFirstResponderMonitor&) = delete;
    ResignFirstResponderMonitor& operator=(const ResignFirstResponderMonitor&) = delete;

    // True when the window's first responder is a text view, or a text field with its editor
    // open (the field editor of the system is a text view).
    static bool firstResponderIsText(const Window* window);

private:
    EventMonitor::Token token_ = 0;
};
