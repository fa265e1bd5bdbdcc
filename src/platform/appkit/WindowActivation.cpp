/*
 * Restores, shows and raises a widget's window, then asks for focus by the strongest means its
 * platform and tokens allow. Tokens read from the environment are kept only if well formed and are
 * later handed to bringToFront. On X11 the startup id yields both the message ending the launch
 * feedback and the time for the activation request; on Wayland the token is put in the environment
 * around Qt's own request. Whatever cannot be done that way falls through to activateWindow.
 */
#include "platform/appkit/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define KELVANE_HAS_XCB 1
#endif

#include <cstring>

namespace {

#ifdef KELVANE_HAS_XCB
// Waits for the server's answer, creating the atom if it does not exist yet. A failed request
// gives XCB_ATOM_NONE. The reply is allocated by xcb and must be freed here.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Asks the server instead of assuming the default screen, so the messages reach the root the
// window really belongs to.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : XCB_WINDOW_NONE;
    std::free(geometry);
    return root;
}

// Ends the launch feedback of `startupId`: "remove: ID=…" in 20-byte pieces to the root window.
void sendStartupRemove(xcb_connection_t* connection, xcb_window_t root, const QString& startupId)
{
    const QByteArray message = "remove: ID=" + startupId.toLatin1();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = root;
    event.type = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    // QByteArray keeps a zero after its data, so reading one byte past size() is valid. A
    // 30-character id gives 11 + 30 + 1 = 42 bytes, sent as pieces of 20, 20 and 2.
    const int length = int(message.size()) + 1; // with the closing zero
    for (int sent = 0; sent < length; sent += 20) {
        // Only the first piece carries the BEGIN type; the receiver uses it to tell where a
        // message starts.
        if (sent > 0)
            event.type = more;
        // Clears the previous piece, so a short last one is padded with zeros and not with old
        // text.
        std::memset(event.data.data8, 0, sizeof event.data.data8);
        std::memcpy(event.data.data8, message.constData() + sent, std::size_t(std::min(20, length - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

// _NET_ACTIVE_WINDOW from an application, with the time of the user's action that asked for it.
void sendActiveWindow(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, quint32 time)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // source: an application
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_WINDOW_NONE;
    // The event names the window to activate but goes to the root with the substructure masks,
    // which is where a window manager listens.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// True when the X11 way was taken.
bool bringToFrontOnX11(QWidget* window, const QString& startupId)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || startupId.isEmpty())
        return false;
    const auto xid = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection, xid);
    if (root == XCB_WINDOW_NONE)
        return false;
    sendStartupRemove(connection, root, startupId);
    const std::optional<quint32> time = WindowActivation::startupIdTime(startupId);
    // An id without a usable time still ends the launch feedback, but the false result lets the
    // caller activate the window through Qt.
    if (time)
        sendActiveWindow(connection, root, xid, *time);
    // xcb buffers requests; without the flush these could wait until something else is sent.
    xcb_flush(connection);
    return time.has_value();
}
#endif

} // namespace

WindowActivation::Tokens WindowActivation::fromEnvironment()
{
    Tokens tokens;
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (isWellFormed(startupId))
        tokens.startupId = startupId;
    if (isWellFormed(activationToken))
        tokens.activationToken = activationToken;
    return tokens;
}

bool WindowActivation::isWellFormed(const QString& token)
{
    if (token.isEmpty() || token.size() > 256)
        return false;
    // Excluding everything outside 0x21 to 0x7e also makes the later toLatin1 conversions
    // lossless.
    for (QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    return true;
}

std::optional<quint32> WindowActivation::startupIdTime(const QString& startupId)
{
    // The last match counts, since the text before it may contain "_TIME" too. "a_TIME1234"
    // matches at 1, and the digits start at 1 + 5 = 6.
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    // Parsing in 64 bits lets a value beyond 32 bits be rejected and not cut short. Zero is
    // refused because X11 reads it as "current time", not a real timestamp.
    if (!ok || time == 0 || time > 0xffffffffULL)
        return std::nullopt;
    return quint32(time);
}

void WindowActivation::bringToFront(QWidget* window, const Tokens& tokens)
{
    if (!window)
        return;
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    const QString platform = QGuiApplication::platformName();
#ifdef KELVANE_HAS_XCB
    if (platform == QLatin1String("xcb") && bringToFrontOnX11(window, tokens.startupId))
        return;
#endif
    if (platform.startsWith(QLatin1String("wayland")) && !tokens.activationToken.isEmpty() && window->windowHandle()) {
        // Offered only for this request: a program started later must not inherit it.
        qputenv("XDG_ACTIVATION_TOKEN", tokens.activationToken.toLatin1());
        window->windowHandle()->requestActivate();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return;
    }
    window->activateWindow();
}
