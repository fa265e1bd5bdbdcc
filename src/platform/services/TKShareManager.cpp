/*
 * Finds the desktop applications that can open an exported file, offers them as targets or menu
 * items, and starts the chosen one with the files. The helpers in the unnamed namespace work on
 * one shared ManagerState, and the static methods are the entry points to it. An export runs from
 * performExportWithExportItem through fileArguments and exportFiles, then to handOff for an
 * application or to openWithChooser for the desktop's chooser. The application list and the icons
 * are cached together and reread when the fingerprint of their sources changes. Menu actions take
 * the same export path, with start and end blocks that can be set after the menu is made.
 */
#include "platform/services/TKShareManager.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopHandOff.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kIconSize = 32;

// Everything the static methods keep between calls. Nothing here is locked, so calls must stay on
// the main thread.
struct ManagerState
{
    // Compared as whole strings, except that TKExportToKelvane also covers the application's own
    // desktop entry (isExcluded).
    std::vector<std::string> excluded;
    // std::less<> lets find and contains take a string_view without building a string. A stored
    // function is never empty, because setSharingService removes the name instead.
    std::map<std::string, TKShareManager::SharingService, std::less<>> services;
    TKShareManager::FailureHandler failureHandler;
    std::optional<DesktopApplications::Locations> locations;
    std::function<bool(const QString&)> chooser;
    // The applications read last, with what they were read from.
    QString cacheKey;
    std::vector<DesktopApplication> applications;
    // Pictures by item name, null ones included, so a target without an icon is not looked up
    // again until the applications are reread.
    std::map<std::string, PicturePtr, std::less<>> icons;
};

// Built on first use, so it is ready even for a call made while other static objects are still
// being set up.
ManagerState& state()
{
    static ManagerState shared;
    return shared;
}

QString text(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

// Worked out anew on each call. The folders become part of the key in fingerprint, so a different
// set of folders leads to a fresh read as well.
DesktopApplications::Locations locations()
{
    return state().locations ? *state().locations : DesktopApplications::Locations::fromEnvironment();
}

// What the desktop's lists were read from: a change to a folder of entries or a list of
// associations makes them read again.
QString fingerprint(const DesktopApplications::Locations& where, std::string_view type)
{
    // Starting with the type keeps the key from ever being empty, which setDesktopLocations relies
    // on. With a single data folder /a that has no applications folder, the key is
    // "image/tiff|/a/applications:-".
    QString key = QString::fromLatin1(type.data(), qsizetype(type.size()));
    // Adds a path with its time of last change, or "-" when it does not exist, so a folder or list
    // created later changes the key too.
    const auto add = [&key](const QString& path) {
        const QFileInfo info(path);
        key += QLatin1Char('|') + path + QLatin1Char(':')
            + (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) : QStringLiteral("-"));
    };
    for (const QString& data : where.dataFolders) {
        const QString folder = data + QStringLiteral("/applications");
        add(folder);
        // Adding an entry to a subfolder changes the time of that subfolder but not of its parent,
        // so each one is added by itself. QDir lists them by name, which keeps the key the same
        // while nothing changes.
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            add(folder + QLatin1Char('/') + sub);
    }
    for (const QString& config : where.configFolders)
        add(config + QStringLiteral("/mimeapps.list"));
    return key;
}

// Answers the cached list after checking that it is still current. The reference points into the
// shared state and a later call may refill it, so copy whatever must last longer, as
// applicationForItem does.
const std::vector<DesktopApplication>& exportApplications()
{
    ManagerState& s = state();
    const DesktopApplications::Locations where = locations();
    // The key is taken before the lists are read. If something changes during the read, the next
    // call sees a different key and reads again; a key taken afterwards would hide that change.
    const QString key = fingerprint(where, TKShareManager::kExportedType);
    if (key != s.cacheKey) {
        s.applications = DesktopApplications::applicationsForType(
            QString::fromLatin1(TKShareManager::kExportedType.data(), qsizetype(TKShareManager::kExportedType.size())),
            where);
        // Icons belong to the applications they were loaded for, so both are dropped together.
        s.icons.clear();
        s.cacheKey = key;
    }
    return s.applications;
}

// The application's own desktop entry, which never offers it to itself.
bool isOwnEntry(const QString& id)
{
    QString own = QGuiApplication::desktopFileName();
    if (own.isEmpty())
        own = QStringLiteral("kelvane");
    // The name may be set with or without its suffix: "kelvane" and "kelvane.desktop" both end up
    // as "kelvane.desktop", the form the entry IDs have.
    if (!own.endsWith(QLatin1String(".desktop")))
        own += QLatin1String(".desktop");
    return id == own;
}

bool isExcluded(std::string_view item)
{
    const auto& excluded = state().excluded;
    if (std::find(excluded.begin(), excluded.end(), item) != excluded.end())
        return true;
    // Excluding TKExportToKelvane must also hide the application's desktop entry, which
    // exportItems meets under its file ID and not under that name.
    const bool selfExcluded = std::find(excluded.begin(), excluded.end(), TKExportToKelvane) != excluded.end();
    return selfExcluded && isOwnEntry(QString::fromUtf8(item.data(), qsizetype(item.size())));
}

// The desktop application an item names: an application by its ID, or the photo manager.
std::optional<DesktopApplication> applicationForItem(std::string_view item)
{
    if (item == TKExportToIPhoto || item == TKExportToAperture) {
        // The photo manager is chosen among the applications for JPEG, not from the cached list
        // for the exported type, so this list is read on each call.
        const auto photos = DesktopApplications::applicationsForType(QStringLiteral("image/jpeg"), locations());
        for (const DesktopApplication& application : photos)
            if (application.categories.contains(QStringLiteral("Photography")))
                return application;
        return photos.empty() ? std::nullopt : std::optional(photos.front());
    }
    const QString id = QString::fromUtf8(item.data(), qsizetype(item.size()));
    for (const DesktopApplication& application : exportApplications())
        if (application.id == id)
            return application;
    // An application that opens the file without listing its type.
    if (id.endsWith(QLatin1String(".desktop")))
        return DesktopApplications::applicationWithId(id, locations());
    return std::nullopt;
}

void reportFailure(const std::string& title, const QString& reason)
{
    if (const TKShareManager::FailureHandler& handler = state().failureHandler)
        handler(title, reason);
    else
        std::fprintf(stderr, "%s: %s\n", title.c_str(), qPrintable(reason));
}

// Only absolute paths of existing files: a relative name or one starting with '-' could be
// read by the program as an option.
QStringList fileArguments(const std::vector<TKShareManager::ShareItem>& items)
{
    QStringList files;
    for (const TKShareManager::ShareItem& item : items) {
        // An image item has no path to put on a command line and is skipped. The result can
        // therefore be shorter than the items, or empty, which exportFiles answers with false.
        const auto* path = std::get_if<std::string>(&item);
        if (!path)
            continue;
        const QString file = QString::fromStdString(*path);
        // The path is also put in its plain form: "/tmp/a//b.tif" becomes "/tmp/a/b.tif".
        if (QDir::isAbsolutePath(file) && QFileInfo(file).isFile())
            files << QDir::cleanPath(file);
    }
    return files;
}

// The callback holds its own copy of the title, because it may run after this function and its
// caller have returned. A call without a failure text means success and reports nothing.
void handOff(const std::string& title, const QString& program, const QStringList& arguments)
{
    DesktopHandOff::start(program, arguments, [title](const std::optional<QString>& failure) {
        if (failure)
            reportFailure(title, *failure);
    });
}

// The desktop's own default application for the file, when there is no chooser.
void openWithDefaultApplication(const std::string& title, const QString& file)
{
    handOff(title, QStringLiteral("xdg-open"), {file});
}

// The desktop portal's chooser of applications; its default application where there is no
// portal or the portal refuses.
bool openWithChooser(const QString& file)
{
    const std::string title = TKShareManager::titleForExportItem(TKExportToOtherApplication);
    // A replacement chooser comes before any use of the bus, and its answer is passed on as it is.
    if (const auto& chooser = state().chooser)
        return chooser(file);
    static const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Stays null without a session bus, which makes the portal count as unavailable below.
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // A portal that is not running yet still counts when the bus can start it on demand.
    const bool available = names
        && (names->isServiceRegistered(portal).value() || names->activatableServiceNames().value().contains(portal));
    // The portal is given an open descriptor, not a path. -1 stands both for no portal and for a
    // file that cannot be opened, and both go to the default application.
    const int fd = available ? ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        openWithDefaultApplication(title, file);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenFile"));
    // The arguments of OpenFile in order: no parent window, the descriptor and the options, where
    // "ask" requests the choice of an application even if a default exists.
    // QDBusUnixFileDescriptor duplicates the descriptor, so ours must be closed here or it would
    // leak with every export.
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd))
         << QVariantMap{{QStringLiteral("ask"), true}};
    ::close(fd);
    // The call does not block. The watcher has no parent, so it has to delete itself once the
    // reply is in.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, title, file] {
        if (watcher->isError())
            openWithDefaultApplication(title, file);
        watcher->deleteLater();
    });
    // True means that the request is on its way. A refusal arrives later and is handled by the
    // watcher.
    return true;
}

// Starts the target with files already filtered by fileArguments. Without files it answers false
// and reports nothing; once a command is handed off it answers true, and later trouble reaches the
// failure handler only.
bool exportFiles(std::string_view item, const QStringList& files)
{
    if (files.isEmpty())
        return false;
    // The chooser takes a single file, so of several only the first is opened.
    if (item == TKExportToOtherApplication)
        return openWithChooser(files.first());
    const auto application = applicationForItem(item);
    const std::string title = TKShareManager::titleForExportItem(item);
    // Empty both when no application is found and when its entry yields no command; the two cases
    // share one report.
    const auto command = application ? DesktopApplications::commandForFiles(*application, files) : std::nullopt;
    if (!command) {
        reportFailure(title, text("Its desktop entry gives no command that can open the photo."));
        return false;
    }
    // The working directory of an entry is left to the program's own start: it runs from here.
    handOff(title, command->program, command->arguments);
    return true;
}

// One instance is shared by all actions of a submenu. It starts with empty blocks, which
// performExportWithExportItem skips, and configureMenuBlocks fills it later.
struct MenuBlocks
{
    TKShareManager::Block didStart;
    TKShareManager::Block didEnd;
};

// The blocks of each menu item made here; the submenu's actions own them, so an entry
// expires with its item.
std::vector<std::pair<const MenuItem*, std::weak_ptr<MenuBlocks>>>& menuBlocks()
{
    static std::vector<std::pair<const MenuItem*, std::weak_ptr<MenuBlocks>>> entries;
    return entries;
}

void registerMenuBlocks(const MenuItem* item, const std::shared_ptr<MenuBlocks>& blocks)
{
    auto& entries = menuBlocks();
    // A new item can get the address of a destroyed one. Clearing expired entries first keeps the
    // old entry from being found in its place, since configureMenuBlocks stops at the first match.
    std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
    entries.emplace_back(item, blocks);
}

// Replaces both blocks of a registered item; an unknown item is ignored. The item pointer is only
// compared, never followed.
void configureMenuBlocks(MenuItem* item, TKShareManager::Block didStart, TKShareManager::Block didEnd)
{
    for (auto& [owner, weak] : menuBlocks()) {
        if (owner != item)
            continue;
        // The lock fails when no action holds the blocks any more, and then there is nothing to
        // wrap.
        if (const auto blocks = weak.lock()) {
            blocks->didStart = std::move(didStart);
            blocks->didEnd = std::move(didEnd);
        }
        return;
    }
}

} // namespace

void TKShareManager::excludeExportItems(const std::vector<std::string>& items)
{
    state().excluded = items;
}

const std::vector<std::string>& TKShareManager::excludedExportItems()
{
    return state().excluded;
}

std::vector<std::string> TKShareManager::exportItems()
{
    std::vector<std::string> items;
    for (const DesktopApplication& application : exportApplications())
        if (const std::string id = application.id.toStdString(); !isExcluded(id))
            items.push_back(id);
    // The chooser can be excluded like any other target. It has to stay last, because the export
    // menu puts a separator in front of it.
    if (!isExcluded(TKExportToOtherApplication))
        items.emplace_back(TKExportToOtherApplication);
    return items;
}

std::string TKShareManager::titleForExportItem(std::string_view item)
{
    if (item == TKExportToOtherApplication)
        return text("Other Application...").toStdString();
    // No desktop entry goes by this name, so the title is fixed here and not looked up.
    if (item == TKExportToKelvane)
        return "Kelvane";
    const auto application = applicationForItem(item);
    return application ? application->name.toStdString() : std::string();
}

PicturePtr TKShareManager::iconForExportItem(std::string_view item)
{
    if (item == TKExportToOtherApplication)
        return Picture::imageNamed("share_openwith");
    ManagerState& s = state();
    // Called for its effect: it empties the icon cache if the desktop's lists have changed, so the
    // lookup below cannot return an outdated picture.
    exportApplications();
    if (const auto cached = s.icons.find(item); cached != s.icons.end())
        return cached->second;
    PicturePtr icon;
    if (const auto application = applicationForItem(item)) {
        // Whatever size comes back is fitted into the square with its proportions kept: 64 by 48
        // becomes 32 by 24. A null image leaves the icon null.
        const QImage image = DesktopApplications::iconImage(*application, kIconSize, locations());
        if (!image.isNull())
            icon = Picture::fromQImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    s.icons.emplace(std::string(item), icon);
    return icon;
}

bool TKShareManager::canPerformExportWithExportItem(std::string_view item)
{
    if (isExcluded(item))
        return false;
    if (item == TKExportToOtherApplication)
        return true;
    const auto application = applicationForItem(item);
    // Asking for a command without files tests whether the entry can be started at all, before any
    // file exists.
    return application && DesktopApplications::commandForFiles(*application, {});
}

bool TKShareManager::canPerformSharingWithSharingServiceType(std::string_view serviceName)
{
    return state().services.contains(serviceName);
}

void TKShareManager::setSharingService(std::string_view serviceName, SharingService service)
{
    if (service)
        state().services[std::string(serviceName)] = std::move(service);
    else if (const auto found = state().services.find(serviceName); found != state().services.end())
        state().services.erase(found);
}

bool TKShareManager::performExportWithExportItem(std::string_view item, const PathsBlock& pathsToShare,
                                                 const ValidationBlock& preactionValidation, const Block& didStart,
                                                 const Block& didEnd)
{
    if (preactionValidation && !preactionValidation())
        return false;
    if (didStart)
        didStart();
    bool started = false;
    // The target is checked before pathsToShare is called, so a block that writes files on demand
    // does no work for a missing application. The start block has already run by then, and the end
    // block follows in either case.
    if (canPerformExportWithExportItem(item))
        started = exportFiles(item, fileArguments(pathsToShare ? pathsToShare() : std::vector<ShareItem>()));
    else
        reportFailure(titleForExportItem(item), text("This application is not installed."));
    // This marks the end of the hand-over, not of the started program, which may still be running.
    if (didEnd)
        didEnd();
    return started;
}

bool TKShareManager::performSharingWithSharingServiceType(std::string_view serviceName,
                                                          const PathsBlock& pathsToShare,
                                                          const ValidationBlock& preactionValidation,
                                                          const Block& didStart, const Block& didEnd)
{
    if (preactionValidation && !preactionValidation())
        return false;
    if (didStart)
        didStart();
    // Stays false for an unregistered name or an empty list of items. Both blocks still run, and
    // nothing goes to the failure handler.
    bool shared = false;
    // A copy: the service may replace itself while it runs.
    if (const auto found = state().services.find(serviceName); found != state().services.end()) {
        const SharingService service = found->second;
        const std::vector<ShareItem> items = pathsToShare ? pathsToShare() : std::vector<ShareItem>();
        shared = !items.empty() && service(items);
    }
    if (didEnd)
        didEnd();
    return shared;
}

std::unique_ptr<MenuItem> TKShareManager::exportMenuItemWithImagesPaths(PathsBlock pathsToShare,
                                                                        ValidationBlock preactionValidation,
                                                                        ValidationBlock validationHandler)
{
    auto item = std::make_unique<MenuItem>(text("Open in...").toStdString());
    auto submenu = std::make_unique<Menu>(text("Open in...").toStdString());
    auto blocks = std::make_shared<MenuBlocks>();
    // The handler is asked once and its answer holds for the item and all its entries; without a
    // handler they are enabled.
    const bool enabled = !validationHandler || validationHandler();
    for (const std::string& target : exportItems()) {
        if (target == TKExportToOtherApplication)
            submenu->addItem(MenuItem::separatorItem());
        MenuItem* entry = submenu->addItemWithTitle(titleForExportItem(target));
        entry->setRepresentedObject(Value(target));
        entry->setImage(iconForExportItem(target));
        entry->setEnabled(enabled);
        // The action owns copies of all it needs, as it runs long after this function has
        // returned. The blocks are read when the entry is chosen, so those set later still apply,
        // and the target is checked again at that moment.
        entry->setAction([target, pathsToShare, preactionValidation, blocks](MenuItem*) {
            performExportWithExportItem(target, pathsToShare, preactionValidation, blocks->didStart, blocks->didEnd);
        });
    }
    item->setSubmenu(std::move(submenu));
    item->setEnabled(enabled);
    // Registered by address, which stays the same when the unique_ptr moves to the caller.
    registerMenuBlocks(item.get(), blocks);
    return item;
}

std::unique_ptr<MenuItem> TKShareManager::shareMenuItemWithImagesPaths(PathsBlock, ValidationBlock,
                                                                       ValidationBlock validationHandler)
{
    auto item = std::make_unique<MenuItem>(text("Share to...").toStdString());
    item->setSubmenu(std::make_unique<Menu>(text("Share to...").toStdString()));
    item->setEnabled(!validationHandler || validationHandler());
    return item;
}

void TKShareManager::configureExportMenuItemWithDidStartHandler(MenuItem* item, Block didStart, Block didEnd)
{
    configureMenuBlocks(item, std::move(didStart), std::move(didEnd));
}

void TKShareManager::configureShareMenuItemWithDidStartHandler(MenuItem*, Block, Block)
{
    // Sharing services do not exist on this desktop: no submenu action to wrap.
}

void TKShareManager::setFailureHandler(FailureHandler handler)
{
    state().failureHandler = std::move(handler);
}

void TKShareManager::setDesktopLocations(std::optional<DesktopApplications::Locations> locations)
{
    ManagerState& s = state();
    s.locations = std::move(locations);
    // An empty key matches no fingerprint, so the next lookup rereads the applications and drops
    // the icons of the former locations.
    s.cacheKey.clear();
}

void TKShareManager::setChooser(std::function<bool(const QString& file)> chooser)
{
    state().chooser = std::move(chooser);
}
