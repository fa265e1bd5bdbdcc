/*
 * Finds the colour space for the screen and caches it with the name of its source. current() loads
 * on first use through reload(), which tries the file chosen in the settings, then systemProfile()
 * with the X11 root window, colord and finally sRGB. A native event filter on the root window
 * queues another reload() when the desktop changes its profile. The cache sits behind one mutex,
 * which is held only to read or swap the values, not while files, X11 or D-Bus are being read.
 * Printer profiles use the same colord lookup but are not cached.
 */
#include "platform/appkit/DisplayProfile.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ColorTransform.h"

#include <QAbstractNativeEventFilter>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// A monitor profile is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxProfileBytes = qint64(16) << 20;
// Bounds how long a blocking call on the interfaces below waits for colord's reply, since the
// first current() may run on a thread that cannot stall for long.
constexpr int kDBusTimeoutMs = 500;

// The cache. The mutex guards the three other fields together, so that space and source match;
// until loaded is set, the sRGB values are only placeholders.
struct State
{
    std::mutex mutex;
    ColorSpace space = ColorSpace::sRGB();
    std::string source = "sRGB";
    bool loaded = false;
};

State& state()
{
    static State s;
    return s;
}

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// Turns raw bytes into a colour space, or nothing when they are empty or outputProfileProblem()
// reports a reason against them, so that the caller can go on to its next source.
std::optional<ColorSpace> usable(std::vector<std::uint8_t> bytes)
{
    if (bytes.empty() || !ColorTransform::outputProfileProblem(bytes).empty())
        return std::nullopt;
    return ColorSpace::fromICCProfile(std::move(bytes));
}

// The _ICC_PROFILE property of the root window (the first screen's; "_ICC_PROFILE_n" names the others).
std::optional<ColorSpace> x11Profile()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return std::nullopt;
    const char name[] = "_ICC_PROFILE";
    // The 1 asks for the atom only if it already exists: if no client has ever named it, no
    // profile can be set. The length leaves out the terminating zero, giving 12. XCB replies are
    // allocated with malloc, hence std::free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    // The length is counted in 32-bit units, so 16 MiB is requested as 4194304.
    const auto cookie = xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                         std::uint32_t(kMaxProfileBytes / 4));
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing property comes back with format 0, and one larger than the limit leaves
    // bytes_after above zero. Both are refused, as a truncated profile would be useless.
    if (!reply || reply->format != 8 || reply->bytes_after > 0)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    if (length <= 0 || !bytes)
        return std::nullopt;
    // The value points into the reply, so the bytes are copied before the reply is freed.
    return usable(std::vector<std::uint8_t>(bytes, bytes + length));
}

// The desktop sets the root window's _ICC_PROFILE when the monitor is calibrated or another
// profile is assigned to it: the profile in force is read again.
class DesktopProfileWatch : public QAbstractNativeEventFilter
{
public:
    DesktopProfileWatch(xcb_window_t root, xcb_atom_t atom) : root_(root), atom_(atom) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client with SendEvent; masking it off lets
        // those match too.
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Reloading can block on files and D-Bus, so it is queued on the main queue and not run
        // inside Qt's event dispatch.
        if (change->window == root_ && change->atom == atom_)
            Dispatch::mainQueue().async([] { DisplayProfile::reload(); });
        // The event is only observed; false lets Qt go on handling it.
        return false;
    }

private:
    xcb_window_t root_;
    xcb_atom_t atom_;
};

void watchDesktopProfile()
{
    // Another thread leaves without marking the watch as installed, so a later reload() on the
    // main thread can still install it.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return;
    static bool installed = false; // main thread only
    if (installed)
        return;
    // Set before the X11 checks, so a platform without X11 is not tried again on each reload.
    installed = true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return;
    const xcb_window_t root = screens.data->root;
    const char name[] = "_ICC_PROFILE";
    // Here the 0 creates the atom if needed, unlike in x11Profile(): a profile may be assigned for
    // the first time later, and its atom must already be known to match.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr), &std::free);
    if (!atom || !attributes)
        return;
    // Our own event mask on the root window, with property changes added to what Qt asked for.
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This call replaces the client's whole event mask for the window. Sending the new bit alone
    // would cut off the root window events Qt relies on.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    // Qt does not take ownership of the filter; it stays installed for the rest of the process.
    qGuiApp->installNativeEventFilter(new DesktopProfileWatch(root, atom->atom));
}

// Reads one property of a colord object. A failed call gives an invalid QVariant, which the caller
// sees as an empty list or an empty string.
QVariant dbusProperty(const QString& path, const QString& interface, const QString& name)
{
    QDBusInterface properties("org.freedesktop.ColorManager", path, "org.freedesktop.DBus.Properties",
                              QDBusConnection::systemBus());
    properties.setTimeout(kDBusTimeoutMs);
    const QDBusReply<QDBusVariant> reply = properties.call("Get", interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

// colord's default profile of a device, found by a method and its arguments.
std::optional<ColorSpace> colordProfile(const QString& method, const QVariantList& arguments)
{
    if (!QDBusConnection::systemBus().isConnected())
        return std::nullopt;
    QDBusInterface manager("org.freedesktop.ColorManager", "/org/freedesktop/ColorManager",
                           "org.freedesktop.ColorManager", QDBusConnection::systemBus());
    manager.setTimeout(kDBusTimeoutMs);
    if (!manager.isValid())
        return std::nullopt;
    const QDBusReply<QDBusObjectPath> device = manager.callWithArgumentList(QDBus::Block, method, arguments);
    if (!device.isValid())
        return std::nullopt;
    const QVariant profiles =
        dbusProperty(device.value().path(), "org.freedesktop.ColorManager.Device", "Profiles");
    QList<QDBusObjectPath> paths;
    // The list of object paths may arrive still marshalled or already converted by Qt; both forms
    // end up in paths.
    if (profiles.canConvert<QDBusArgument>())
        profiles.value<QDBusArgument>() >> paths;
    else
        paths = profiles.value<QList<QDBusObjectPath>>();
    if (paths.isEmpty())
        return std::nullopt;
    // Only the first profile in the device's list is used, as the default one.
    const QString file =
        dbusProperty(paths.front().path(), "org.freedesktop.ColorManager.Profile", "Filename").toString();
    if (file.isEmpty())
        return std::nullopt;
    const ColorSpace space = DisplayProfile::profileFromFile(file);
    // profileFromFile() reports failure through a null iccProfile, which becomes an empty optional
    // here.
    return space.iccProfile ? std::optional<ColorSpace>(space) : std::nullopt;
}

} // namespace

ColorSpace DisplayProfile::current()
{
    {
        std::lock_guard lock(state().mutex);
        if (state().loaded)
            return state().space;
    }
    // The lock must be released by now: reload() takes the same mutex, which is not recursive. Two
    // threads that arrive before the first load may both do the work.
    reload();
    std::lock_guard lock(state().mutex);
    return state().space;
}

std::string DisplayProfile::source()
{
    // Called only for its effect of loading the cache, so that the source is filled in.
    current();
    std::lock_guard lock(state().mutex);
    return state().source;
}

ColorSpace DisplayProfile::systemProfile(std::string* source)
{
    // The order matters: the X11 property is the profile the desktop has put in force, and colord
    // is asked only when that is absent or unusable.
    if (auto space = x11Profile()) {
        if (source)
            *source = "X11";
        return *space;
    }
    QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (auto space = screen ? colordProfile("FindDeviceByProperty", {"XRANDR_name", screen->name()}) : std::nullopt) {
        if (source)
            *source = "colord";
        return *space;
    }
    if (source)
        *source = "sRGB";
    return ColorSpace::sRGB();
}

ColorSpace DisplayProfile::profileFromFile(const QString& path, std::string* error)
{
    QFile file(path);
    // Only a plain file: a pipe or a device named in the settings must not hold up the start.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        setError(error, "The profile file cannot be opened");
        return ColorSpace{"", nullptr};
    }
    if (file.size() > kMaxProfileBytes) {
        setError(error, "The file is too large for a colour profile");
        return ColorSpace{"", nullptr};
    }
    // The read is bounded as well as the size check, so a file that grows in between cannot
    // exhaust memory.
    const QByteArray data = file.read(kMaxProfileBytes + 1);
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    if (const std::string problem = ColorTransform::outputProfileProblem(bytes); !problem.empty()) {
        setError(error, problem);
        return ColorSpace{"", nullptr};
    }
    return ColorSpace::fromICCProfile(std::move(bytes));
}

void DisplayProfile::reload()
{
    // Watching starts before the profile is read, so that a change made during the read still
    // triggers another reload.
    watchDesktopProfile();
    ColorSpace space = ColorSpace::sRGB();
    std::string from;
    const QString chosen = UserDefaults::standardUserDefaults().stringForKey(kKelvaneMonitorProfileKey).value_or("");
    std::string ignored;
    // The assignment in the condition overwrites space even on failure, but the else branch then
    // replaces it. An unreadable chosen file thus falls back to the desktop's profile, and its
    // error text is dropped.
    if (!chosen.isEmpty() && (space = profileFromFile(chosen, &ignored)).iccProfile)
        from = chosen.toStdString();
    else
        space = systemProfile(&from);
    bool changed = false;
    {
        std::lock_guard lock(state().mutex);
        // Compared before the old space is overwritten. The first load does not count as a change,
        // since nobody has been given an earlier space.
        changed = state().loaded && !ColorTransform::sameSpace(state().space, space);
        state().space = std::move(space);
        state().source = std::move(from);
        state().loaded = true;
    }
    // Posted after the lock is released, because an observer that calls current() would otherwise
    // deadlock.
    if (changed)
        NotificationCenter::defaultCenter().post(kKelvaneDisplayProfileDidChangeNotification);
}

ColorSpace DisplayProfile::printerProfile(const QString& printerName)
{
    if (printerName.isEmpty())
        return ColorSpace::sRGB();
    // The device id is the printer's name with a prefix: "Office" is looked up as "cups-Office".
    return colordProfile("FindDeviceById", {"cups-" + printerName}).value_or(ColorSpace::sRGB());
}

void DisplayProfile::setCurrentForTesting(const ColorSpace& space)
{
    std::lock_guard lock(state().mutex);
    state().space = space;
    state().source = "test";
    // Marks the cache as filled, so that current() does not replace the test's space with the
    // desktop's.
    state().loaded = true;
}
