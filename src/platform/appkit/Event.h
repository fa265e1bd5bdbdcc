#pragma once

#include "platform/graphics/Point.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QEvent;
class QWidget;
class TrackingArea;
class Window;

enum class EventType {
    LeftMouseDown,
    LeftMouseUp,
    RightMouseDown,
    RightMouseUp,
    OtherMouseDown,
    OtherMouseUp,
    MouseMoved,
    LeftMouseDragged,
    RightMouseDragged,
    OtherMouseDragged,
    MouseEntered,
    MouseExited,
    CursorUpdate,
    KeyDown,
    KeyUp,
    FlagsChanged,
    ScrollWheel,
    Magnify,
    Rotate,
    BeginGesture,
    EndGesture,
};

// Masks of event types for monitors: bit n stands for the type with value n.
using EventMask = std::uint64_t;
constexpr EventMask eventMaskFor(EventType type) { return EventMask(1) << int(type); }
inline constexpr EventMask kAnyEventMask = ~EventMask(0);

// Modifier bits as the system defines them. Qt's Control key plays the Command role (it is the
// shortcut key here, as Qt itself maps it), the Meta key the Control role.
enum ModifierFlag : std::uint64_t {
    AlphaShiftKeyMask = 0x10000,
    ShiftKeyMask = 0x20000,
    ControlKeyMask = 0x40000,
    AlternateKeyMask = 0x80000,
    CommandKeyMask = 0x100000,
    NumericPadKeyMask = 0x200000,
    FunctionKeyMask = 0x800000,
    DeviceIndependentModifierFlagsMask = 0xffff0000,
};

// The characters function keys carry (F1 is the first, F35 the last), as the system gives them.
inline constexpr char16_t kF1FunctionKey = 0xF704;
inline constexpr int kFunctionKeyCount = 35;
// The key-equivalent text of function key n (1 to 35).
std::string functionKeyCharacters(int n);
// n for the key-equivalent text of function key n; 0 for any other text.
int functionKeyNumber(const std::string& characters);

// Phases of a scroll or gesture sequence (precise trackpad scrolling).
enum class EventPhase { None, Began, Changed, Ended, Cancelled };

// One input event: immutable once made. Locations are in the window's coordinates (points,
// origin at the bottom left, y up).
class Event
{
public:
    static Event mouseEvent(EventType type, Point locationInWindow, std::uint64_t modifierFlags = 0,
                            int clickCount = 1, Window* window = nullptr);
    static Event keyEvent(EventType type, std::string characters, std::string charactersIgnoringModifiers,
                          std::uint16_t keyCode, std::uint64_t modifierFlags = 0, bool isARepeat = false,
                          Window* window = nullptr);
    static Event scrollEvent(Point locationInWindow, double deltaX, double deltaY, bool hasPreciseDeltas = false,
                             std::uint64_t modifierFlags = 0, EventPhase phase = EventPhase::None,
                             Window* window = nullptr);
    // Magnify (magnification: 0.1 is 10 % larger), Rotate (degrees, counter-clockwise positive),
    // BeginGesture, EndGesture.
    static Event gestureEvent(EventType type, Point locationInWindow, double amount = 0.0,
                              std::uint64_t modifierFlags = 0, Window* window = nullptr);
    static Event trackingEvent(EventType type, Point locationInWindow, TrackingArea* area, Window* window);

    // Translates a Qt input event received by `receiver` into an event of `window` (whose frame
    // view is the coordinate reference). Answers nothing for events this layer does not model.
    // A pen's tablet events become mouse events with the pen's pressure.
    static std::optional<Event> fromQt(const QEvent* event, const QWidget* receiver, Window* window);
    static std::uint64_t modifierFlagsFromQt(int qtModifiers);
    // Forgets earlier presses, so the next press counts as a first click.
    static void resetClickCount();
    // The system's virtual key code for a Qt key (0xFFFF when there is none).
    static std::uint16_t keyCodeFromQt(int qtKey);
    // The same from an XKB key code (the Linux input code + 8): the key's position, whatever the
    // layout. Key events use it when the window system reports one.
    static std::uint16_t keyCodeFromScanCode(std::uint32_t xkbKeycode);

    EventType type() const { return type_; }
    Point locationInWindow() const { return location_; }
    std::uint64_t modifierFlags() const { return modifierFlags_; }
    int clickCount() const { return clickCount_; }
    Window* window() const { return window_; }
    double timestamp() const { return timestamp_; }

    const std::string& characters() const { return characters_; }
    const std::string& charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
    std::uint16_t keyCode() const { return keyCode_; }
    bool isARepeat() const { return isARepeat_; }

    // Lines (or points with precise deltas); positive y scrolls up, positive x scrolls left.
    double deltaX() const { return deltaX_; }
    double deltaY() const { return deltaY_; }
    double scrollingDeltaX() const { return deltaX_; }
    double scrollingDeltaY() const { return deltaY_; }
    bool hasPreciseScrollingDeltas() const { return precise_; }
    EventPhase phase() const { return phase_; }

    double magnification() const { return type_ == EventType::Magnify ? amount_ : 0.0; }
    double rotation() const { return type_ == EventType::Rotate ? amount_ : 0.0; }

    TrackingArea* trackingArea() const { return trackingArea_; }

    // How hard a pen presses, 0..1; 1 for a mouse button and for every other event.
    double pressure() const { return pressure_; }

    bool isMouseDown() const;
    bool isMouseUp() const;
    bool isMouseDragged() const;

    Event withLocation(Point locationInWindow) const;
    Event withType(EventType type) const;
    Event withPressure(double pressure) const;

private:
    Event() = default;

    EventType type_ = EventType::MouseMoved;
    Point location_;
    std::uint64_t modifierFlags_ = 0;
    int clickCount_ = 0;
    Window* window_ = nullptr;
    double timestamp_ = 0.0;
    std::string characters_;
    std::string charactersIgnoringModifiers_;
    std::uint16_t keyCode_ = 0xFFFF;
    bool isARepeat_ = false;
    double deltaX_ = 0.0;
    double deltaY_ = 0.0;
    bool precise_ = false;
    EventPhase phase_ = EventPhase::None;
    double amount_ = 0.0;
    double pressure_ = 1.0;
    TrackingArea* trackingArea_ = nullptr;
};
