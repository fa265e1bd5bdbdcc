#include "platform/services/TKShareManager.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <utility>

namespace {

struct ExportTarget
{
    std::string_view item;
    std::string_view title;
    // Usual program names on this desktop, tried in order.
    std::vector<QString> programs;
};

const std::vector<ExportTarget>& exportTargets()
{
    static const std::vector<ExportTarget> targets = {
        {TKExportToIPhoto, "iPhoto", {QStringLiteral("shotwell")}},
        {TKExportToAperture, "Aperture", {QStringLiteral("digikam")}},
        {TKExportToPhotoshop, "Photoshop", {QStringLiteral("gimp")}},
        {TKExportToPhotoshopElements, "Photoshop Elements", {QStringLiteral("gimp")}},
        {TKExportToLightroom, "Lightroom", {QStringLiteral("darktable")}},
        {TKExportToKelvane, "Kelvane", {}},
        {TKExportToGraymarsh, "Graymarsh", {QStringLiteral("graymarsh")}},
        {TKExportToVividon, "Vividon", {QStringLiteral("vividon")}},
        {TKExportToLenscroft, "Lenscroft 2", {QStringLiteral("lenscroft")}},
        {TKExportToNovaglass, "Novaglass", {QStringLiteral("novaglass")}},
    };
    return targets;
}

const ExportTarget* findTarget(std::string_view item)
{
    for (const ExportTarget& target : exportTargets())
        if (target.item == item)
            return &target;
    return nullptr;
}

struct ManagerState
{
    std::vector<std::string> excluded;
    std::map<std::string, QString, std::less<>> programs;
    std::map<std::string, TKShareManager::SharingService, std::less<>> services;
    TKShareManager::Launcher launcher;
};

ManagerState& state()
{
    static ManagerState shared;
    return shared;
}

bool launchDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

// A name without a slash is looked up on the search path; a path must be an executable file.
QString resolveProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// Only absolute paths of existing files: a relative name or one starting with '-' could be
// read by the program as an option.
QStringList fileArguments(const std::vector<TKShareManager::ShareItem>& items)
{
    QStringList arguments;
    for (const TKShareManager::ShareItem& item : items) {
        const auto* path = std::get_if<std::string>(&item);
        if (!path)
            continue;
        const QString file = QString::fromStdString(*path);
        if (QDir::isAbsolutePath(file) && QFileInfo(file).isFile())
            arguments << QDir::cleanPath(file);
    }
    return arguments;
}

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
    std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
    entries.emplace_back(item, blocks);
}

void configureMenuBlocks(MenuItem* item, TKShareManager::Block didStart, TKShareManager::Block didEnd)
{
    for (auto& [owner, weak] : menuBlocks()) {
        if (owner != item)
            continue;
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

const std::vector<std::string>& TKShareManager::exportItems()
{
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list;
        for (const ExportTarget& target : exportTargets())
            list.emplace_back(target.item);
        return list;
    }();
    return items;
}

std::string TKShareManager::titleForExportItem(std::string_view item)
{
    const ExportTarget* target = findTarget(item);
    return target ? std::string(target->title) : std::string();
}

QString TKShareManager::applicationForExportItem(std::string_view item)
{
    const ExportTarget* target = findTarget(item);
    if (!target)
        return {};
    const auto chosen = state().programs.find(item);
    if (chosen != state().programs.end())
        return resolveProgram(chosen->second);
    if (item == TKExportToKelvane && QCoreApplication::instance())
        return resolveProgram(QCoreApplication::applicationFilePath());
    for (const QString& program : target->programs)
        if (const QString found = resolveProgram(program); !found.isEmpty())
            return found;
    return {};
}

void TKShareManager::setApplicationForExportItem(std::string_view item, const QString& program)
{
    if (program.isEmpty())
        state().programs.erase(std::string(item));
    else
        state().programs[std::string(item)] = program;
}

bool TKShareManager::canPerformExportWithExportItem(std::string_view item)
{
    const auto& excluded = state().excluded;
    if (std::find(excluded.begin(), excluded.end(), item) != excluded.end())
        return false;
    return !applicationForExportItem(item).isEmpty();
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
    if (canPerformExportWithExportItem(item)) {
        const QStringList files = fileArguments(pathsToShare ? pathsToShare() : std::vector<ShareItem>());
        if (!files.isEmpty()) {
            const Launcher& launcher = state().launcher;
            const QString program = applicationForExportItem(item);
            started = launcher ? launcher(program, files) : launchDetached(program, files);
        }
    }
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
    auto item = std::make_unique<MenuItem>("Open in...");
    auto submenu = std::make_unique<Menu>("Open in...");
    auto blocks = std::make_shared<MenuBlocks>();
    const bool enabled = !validationHandler || validationHandler();
    for (const ExportTarget& target : exportTargets()) {
        if (!canPerformExportWithExportItem(target.item))
            continue;
        MenuItem* entry = submenu->addItemWithTitle(std::string(target.title));
        entry->setRepresentedObject(Value(std::string(target.item)));
        entry->setEnabled(enabled);
        entry->setAction([item = target.item, pathsToShare, preactionValidation, blocks](MenuItem*) {
            performExportWithExportItem(item, pathsToShare, preactionValidation, blocks->didStart, blocks->didEnd);
        });
    }
    item->setSubmenu(std::move(submenu));
    item->setEnabled(enabled);
    registerMenuBlocks(item.get(), blocks);
    return item;
}

std::unique_ptr<MenuItem> TKShareManager::shareMenuItemWithImagesPaths(PathsBlock, ValidationBlock,
                                                                       ValidationBlock validationHandler)
{
    auto item = std::make_unique<MenuItem>("Share to...");
    item->setSubmenu(std::make_unique<Menu>("Share to..."));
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

TKShareManager::Launcher TKShareManager::setLauncher(Launcher launcher)
{
    return std::exchange(state().launcher, std::move(launcher));
}
