#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class Event;
class QKeyEvent;

// The character a key types on the ASCII-capable (US) layout without modifiers, so that a
// shortcut keyed on a letter stays on the same physical key whatever layout is active and
// whatever modifiers are held. Keys are identified by position: the system's virtual key code
// or the keyboard scan code; keys that type nothing (modifiers, function keys) answer nullopt.
class EventKeyEquivalent
{
public:
    // From the event's key code; nullopt for events of keys that type nothing.
    static std::optional<QString> keyEquivalent(const Event& event);
    // From the event's native scan code; nullopt without one.
    static std::optional<QString> keyEquivalent(const QKeyEvent& event);
    // From an XKB key code (the Linux input scan code + 8), as the window system reports it.
    static std::optional<QString> keyEquivalentForScanCode(std::uint32_t xkbKeycode);
    // From the system's positional virtual key code (0 is the key left of S).
    static std::optional<QString> keyEquivalentForKeyCode(std::uint16_t keyCode);
};
