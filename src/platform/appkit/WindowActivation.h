#pragma once

#include <QString>

#include <optional>

class QWidget;

// Brings a top-level window to the front on behalf of another process's start, with the proof of
// the user's action that start carried, so the window manager does not refuse it as focus
// stealing:
// - X11: the launcher's startup id ("…_TIME<server time>"). Its launch feedback is ended
//   ("remove" message) and _NET_ACTIVE_WINDOW is sent with its time.
// - Wayland: the launcher's xdg-activation token, offered as XDG_ACTIVATION_TOKEN while the
//   window asks to be activated. Qt 6.4 does not read it (later versions do) and asks the
//   compositor with its own last input instead, which a compositor may answer by only marking
//   the window as wanting attention.
// Without either, the toolkit's own activation. A minimised window is restored first.
// Main thread only.
class WindowActivation
{
public:
    struct Tokens
    {
        QString startupId; // DESKTOP_STARTUP_ID
        QString activationToken; // XDG_ACTIVATION_TOKEN
    };

    // This process's tokens, read from its environment. Call before the toolkit starts: it
    // takes DESKTOP_STARTUP_ID out of the environment.
    static Tokens fromEnvironment();

    static void bringToFront(QWidget* window, const Tokens& tokens);

    // A token as it may travel between processes: 1 to 256 printable ASCII characters without
    // blanks, quotes or backslashes.
    static bool isWellFormed(const QString& token);
    // The X server time in a startup id ("…_TIME1234"), if it has one.
    static std::optional<quint32> startupIdTime(const QString& startupId);
};
