/*
 * Finds the resources folder and answers lookups of files, bundle information and translated text
 * in it. The main bundle is made on first use; its folder is searched relative to the executable.
 * Preferred localizations are matched against the "*.lproj" folders, and both file and text
 * lookups build on that list. Results are cached under `mutex_`, which is not recursive: methods
 * that lock it must not be called while it is held, so they gather what they need from each other
 * first.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QtDebug>

#ifndef KELVANE_VERSION
#define KELVANE_VERSION "0.0.0"
#endif
#ifndef KELVANE_BUILD_VERSION
#define KELVANE_BUILD_VERSION "0"
#endif
#ifndef KELVANE_BUNDLE_FROM_BINDIR
#define KELVANE_BUNDLE_FROM_BINDIR "../share/kelvane"
#endif

namespace {

QString executableFolder()
{
    // applicationDirPath needs an application object; without one the link Linux keeps to the
    // running program gives the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString findResources()
{
    const QString folder = executableFolder();
    // The first folder that exists wins, so a "resources" folder beside the executable hides an
    // installed one.
    for (const QString& candidate :
         {folder + QStringLiteral("/resources"), folder + QStringLiteral("/" KELVANE_BUNDLE_FROM_BINDIR)}) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).canonicalPath();
    }
    qWarning("No resources folder next to %s", qPrintable(folder));
    return {};
}

// Compares whole path components: "a/../b" is refused while "a..b" passes. This looks at the text
// alone and does not resolve links.
bool staysInside(const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Guards only the creation of the main instance; what a bundle holds is guarded by its own
// `mutex_`.
std::mutex mainMutex;
Bundle* mainInstance = nullptr;

} // namespace

Bundle& Bundle::mainBundle()
{
    std::lock_guard lock(mainMutex);
    if (!mainInstance)
        mainInstance = new Bundle(findResources()); // never destroyed: used until exit
    return *mainInstance;
}

void Bundle::setMainBundleForTesting(const QString& resourcePath, const QStringList& languages)
{
    // The instance is changed in place rather than replaced, so references already handed out by
    // `mainBundle` stay valid.
    Bundle& bundle = mainBundle();
    std::lock_guard lock(bundle.mutex_);
    bundle.root_ = resourcePath.isEmpty() ? QString() : QDir(resourcePath).absolutePath();
    bundle.languages_ = languages;
    // All three caches depend on the folder or the languages, so they are dropped together under
    // the same lock.
    bundle.info_.reset();
    bundle.preferred_.reset();
    bundle.tables_.clear();
}

Bundle::Bundle(QString resourcePath) : root_(std::move(resourcePath)) {}

QString Bundle::resourcePath() const
{
    std::lock_guard lock(mutex_);
    return root_;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString root = resourcePath();
    // With an empty root the paths built below would start at the file system's root.
    if (root.isEmpty() || !staysInside(file))
        return {};
    // The folder itself comes first, so an unlocalised file wins over one of the same name in a
    // localization.
    QStringList folders{root};
    for (const QString& localization : preferredLocalizations())
        folders << root + QLatin1Char('/') + localization + QStringLiteral(".lproj");
    for (const QString& folder : folders) {
        const QFileInfo info(folder + QLatin1Char('/') + file);
        if (info.exists())
            return info.absoluteFilePath();
    }
    return {};
}

Dictionary Bundle::infoDictionary() const
{
    std::lock_guard lock(mutex_);
    if (!info_) {
        Dictionary info{
            {"CFBundleName", "Kelvane"},
            {"CFBundleShortVersionString", KELVANE_VERSION},
            {"CFBundleVersion", KELVANE_BUILD_VERSION},
            {"CFBundleDevelopmentRegion", developmentLocalization()},
        };
        const QString path = root_ + QStringLiteral("/Info.plist");
        if (!root_.isEmpty() && QFileInfo::exists(path)) {
            QString error;
            if (auto plist = PropertyList::readDictionaryFile(path, &error))
                info.merge(*plist);
            else
                qWarning("Info.plist ignored: %s", qPrintable(error));
        }
        // Stored even when the plist was missing or unreadable, so the file is not read again and
        // its warning is not repeated until the cache is reset.
        info_ = info;
    }
    return *info_;
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return infoDictionary().value(key);
}

QStringList Bundle::localizations() const
{
    const QString root = resourcePath();
    if (root.isEmpty())
        return {};
    QStringList result;
    // Six is the length of ".lproj": "de.lproj" gives "de".
    for (const QString& folder : QDir(root).entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name))
        result << folder.chopped(6);
    return result;
}

QStringList Bundle::preferredLocalizations() const
{
    QStringList languages;
    {
        // The lock covers just the cache check and the copy of `languages_`; `localizations` below
        // locks the same mutex through `resourcePath`. Two threads may therefore both compute the
        // list, and the later one stores its result last.
        std::lock_guard lock(mutex_);
        if (preferred_)
            return *preferred_;
        languages = languages_;
    }
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    const QStringList available = localizations();
    QStringList result;
    for (QString language : languages) {
        // Brings "de_DE" and "de-DE" to one form, so that the part before the first hyphen is the
        // bare language.
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        // "de-DE" matches a "de-DE" folder, else "de".
        for (const QString& candidate : {language, language.section(QLatin1Char('-'), 0, 0)}) {
            // Case is ignored, but the folder's own spelling goes into the result, as paths are
            // built from it.
            const auto match = std::find_if(available.begin(), available.end(), [&](const QString& a) {
                return a.compare(candidate, Qt::CaseInsensitive) == 0;
            });
            // With folders "de" and "en" and languages "de_DE", "de", the first finds no "de-DE"
            // and adds "de"; the second finds "de" already listed and adds nothing. The result is
            // just "de".
            if (match != available.end() && !result.contains(*match)) {
                result << *match;
                break;
            }
        }
    }
    if (result.isEmpty() && available.contains(developmentLocalization()))
        result << developmentLocalization();
    // Asked for every text shown: worked out once.
    std::lock_guard lock(mutex_);
    preferred_ = result;
    return result;
}

// Loads a table on first use and keeps it. The reference points into `tables_`, whose entries stay
// put when others are added but go when the cache is cleared, so it may only be used while the
// lock is held.
const StringsFile::Table& Bundle::table(const QString& localization, const QString& name) const
{
    // Caller holds mutex_.
    const QString id = localization + QLatin1Char('/') + name;
    auto it = tables_.find(id);
    if (it != tables_.end())
        return it->second;
    StringsFile::Table loaded;
    const QString path = root_ + QLatin1Char('/') + localization + QStringLiteral(".lproj/") + name + QStringLiteral(".strings");
    if (!root_.isEmpty() && QFileInfo::exists(path)) {
        QString error;
        if (auto parsed = StringsFile::readFile(path, &error))
            loaded = std::move(*parsed);
        else
            qWarning("String table ignored: %s", qPrintable(error));
    }
    // A missing or malformed table is kept as an empty one, so later lookups do not touch the disk
    // again.
    return tables_.emplace(id, std::move(loaded)).first->second;
}

QString Bundle::localizedString(const QString& key, const QString& tableName) const
{
    // The table name becomes part of a path, so it has to pass the same check as a resource name.
    if (!staysInside(tableName + QStringLiteral(".strings")))
        return key;
    // Fetched before locking, since `preferredLocalizations` takes the mutex itself.
    const QStringList preferred = preferredLocalizations();
    QStringList order;
    // Only the best match is consulted before the development localization: with "fr", "de"
    // preferred, the order is "fr", "en", and "de" is not tried.
    if (!preferred.isEmpty())
        order << preferred.first();
    if (!order.contains(developmentLocalization()))
        order << developmentLocalization();
    std::lock_guard lock(mutex_);
    for (const QString& localization : order) {
        const StringsFile::Table& strings = table(localization, tableName);
        auto it = strings.find(key);
        // The text is copied into the return value while the lock still protects the table.
        if (it != strings.end())
            return it.value();
    }
    return key;
}
