#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// Whether the value can be written to a property list (no null, no opaque object inside).
bool hasPropertyListForm(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
    case Value::Type::Object: return false;
    case Value::Type::Array:
        for (const Value& item : *value.arrayPointer())
            if (!hasPropertyListForm(item))
                return false;
        return true;
    case Value::Type::Dictionary:
        for (const auto& [key, item] : *value.dictionaryPointer())
            if (!hasPropertyListForm(item))
                return false;
        return true;
    default: return true;
    }
}

// Settings files that could not be read and could not be kept aside either: never written
// over while this process runs, so the settings in them can still be recovered by hand.
struct UnreadableFiles
{
    std::mutex mutex;
    std::set<QString> protectedPaths;
    std::set<std::pair<QString, std::size_t>> keptAside; // path and a hash of the bytes copied aside
};

UnreadableFiles& unreadableFiles()
{
    static UnreadableFiles files;
    return files;
}

bool isProtected(const QString& path)
{
    UnreadableFiles& files = unreadableFiles();
    std::lock_guard lock(files.mutex);
    return files.protectedPaths.count(path) != 0;
}

// Copies damaged settings next to the file as "<name>.unreadable-<time>"; the copy's path,
// or an empty string when it could not be made.
QString keepAside(const QString& path, const QByteArray& data)
{
    UnreadableFiles& files = unreadableFiles();
    std::lock_guard lock(files.mutex);
    const std::size_t hash = qHash(data);
    if (files.keptAside.count({path, hash}))
        return QStringLiteral("(kept aside earlier)");
    const QString stem = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        QFile file(aside);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            break;
        }
        if (file.write(data) == data.size() && file.flush()) {
            file.close();
            files.keptAside.insert({path, hash});
            return aside;
        }
        file.close();
        file.remove();
        break;
    }
    files.protectedPaths.insert(path);
    return {};
}

// The settings file is a property list holding one dictionary. A file that cannot be read
// whole is never lost: it is copied aside, what can be read of it is used, and the next write
// replaces it with those settings and the new ones. When even the copy fails the file is
// never written over.
Dictionary parseSettings(const QString& path, const QByteArray& data)
{
    if (data.trimmed().isEmpty())
        return {};
    QString error;
    auto root = PropertyList::read(data, &error);
    if (root && root->dictionaryPointer())
        return *root->dictionaryPointer();
    QStringList problems;
    root = PropertyList::readSalvaging(data, &problems);
    if (root && !root->dictionaryPointer()) {
        problems.push_back(QStringLiteral("the root is not a dictionary"));
        root.reset();
    }
    const QString aside = keepAside(path, data);
    const int recovered = root ? int(root->dictionaryPointer()->size()) : 0;
    if (aside.isEmpty())
        qWarning("User defaults file %s could not be read (%s) nor copied aside: it will not be written "
                 "over; %d settings were recovered for this run",
                 qPrintable(path), qPrintable(problems.join(QStringLiteral("; "))), recovered);
    else
        qWarning("User defaults file %s could not be read (%s); the file is kept as %s and the %d settings "
                 "that could be read are used",
                 qPrintable(path), qPrintable(problems.join(QStringLiteral("; "))), qPrintable(aside), recovered);
    return root ? *root->dictionaryPointer() : Dictionary();
}

// What tells one version of the file from another without reading it.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; // nanoseconds

    static FileStamp of(const QString& path)
    {
        struct stat info{};
        FileStamp stamp;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return stamp;
        stamp = {true, info.st_dev, info.st_ino, info.st_size,
                 std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
        return stamp;
    }
    bool operator==(const FileStamp&) const = default;
};


} // namespace

// The values of one settings file, the changes not yet written and the file's last seen
// stamp. Reading never opens anything but a regular file (a pipe would block the reader for
// ever); writing replaces the file at once and never puts a file in place of anything else.
struct UserDefaults::Store
{
    QString path;
    bool usable = true; // false: the path is no regular file; values live for the run only
    Dictionary values;
    std::map<std::string, std::optional<Value>> pending; // set (a value) or removed (nullopt)
    FileStamp stamp;
    bool writeRequested = false;

    // The file's values, or nullopt (with a warning) when it cannot be read: then it is
    // neither read again nor written over in this run.
    std::optional<Dictionary> readFile()
    {
        bool missing = false;
        QString error;
        const FileStamp before = FileStamp::of(path);
        const auto data = AtomicFile::readRegular(path, PropertyList::kMaximumFileBytes, &error, &missing);
        if (!data && !missing) {
            qWarning("User defaults file %s cannot be used (%s): settings are kept for this run only",
                     qPrintable(path), qPrintable(error));
            usable = false;
            return std::nullopt;
        }
        stamp = before;
        return data ? parseSettings(path, *data) : Dictionary();
    }

    void load()
    {
        if (auto read = readFile())
            values = std::move(*read);
    }

    // Writes the pending changes over what the file holds now (another process may have
    // changed it), or takes that file's values when nothing is pending.
    bool sync()
    {
        const bool unchanged = FileStamp::of(path) == stamp;
        if (pending.empty() && (unchanged || !usable))
            return usable;
        auto current = unchanged || !usable ? std::optional<Dictionary>(values) : readFile();
        if (!current)
            current = values;
        for (const auto& [key, value] : pending) {
            if (value)
                current->set(key, *value);
            else
                current->remove(key);
        }
        values = std::move(*current);
        if (pending.empty() || !usable) {
            pending.clear();
            return usable;
        }
        pending.clear();
        if (isProtected(path)) {
            qWarning("User defaults not written: %s could not be read nor copied aside", qPrintable(path));
            return false;
        }
        QString error;
        const QByteArray data = PropertyList::write(values, &error);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (data.isEmpty() || !AtomicFile::write(path, data, &error)) {
            qWarning("User defaults not written: %s", qPrintable(error));
            return false;
        }
        stamp = FileStamp::of(path);
        return true;
    }
};

namespace {

Dictionary builtInGlobalDomain()
{
    Dictionary global{{"AppleMiniaturizeOnDoubleClick", true}};
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                QStringLiteral("Kelvane/GlobalPreferences.plist"));
    if (file.isEmpty())
        return global;
    QString error;
    if (auto domain = PropertyList::readDictionaryFile(file, &error))
        global.merge(*domain);
    else
        qWarning("Global preferences ignored: %s", qPrintable(error));
    return global;
}

// The settings file's path, found without touching the file: organisation and application
// "Kelvane" in the user's configuration folder.
QString standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kelvane/Kelvane.plist");
}

std::optional<std::int64_t> leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    while (end < t.size() && t[end].isDigit())
        ++end;
    bool ok = false;
    const qlonglong n = t.left(end).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Never destroyed: used until exit. Pending changes are written when the process exits.
    static auto* defaults = [] {
        auto* created = new UserDefaults(standardPath());
        std::atexit([] { standardUserDefaults().synchronize(); });
        return created;
    }();
    return *defaults;
}

void UserDefaults::useTemporaryStoreForTesting()
{
    static QTemporaryDir* folder = nullptr;
    delete folder;
    folder = new QTemporaryDir;
    UserDefaults& defaults = standardUserDefaults();
    // Registered after the standard defaults' own handler, so it runs first: what is pending is
    // written, then the folder goes; a test run leaves nothing in the temporary folder.
    static const bool removedAtExit = [] {
        std::atexit([] {
            standardUserDefaults().synchronize();
            delete folder;
            folder = nullptr;
        });
        return true;
    }();
    (void)removedAtExit;
    std::lock_guard lock(defaults.mutex_);
    defaults.open(folder->filePath(QStringLiteral("Kelvane.plist")));
    defaults.registered_ = Dictionary();
    defaults.global_ = Dictionary{{"AppleMiniaturizeOnDoubleClick", true}};
}

UserDefaults::UserDefaults(const QString& path) : global_(builtInGlobalDomain())
{
    open(path);
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::open(const QString& path)
{
    store_ = std::make_shared<Store>();
    store_->path = path;
    store_->load();
}

QString UserDefaults::filePath() const
{
    std::lock_guard lock(mutex_);
    return store_->path;
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(mutex_);
    registered_.merge(defaults);
}

Value UserDefaults::lookup(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const std::string name(key);
    if (const auto change = store_->pending.find(name); change != store_->pending.end()) {
        if (change->second)
            return *change->second;
    } else if (auto value = store_->values.find(key)) {
        return *value;
    }
    if (auto value = global_.find(key))
        return *value;
    return registered_.value(key);
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    return lookup(key);
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    const Value value = lookup(key);
    if (auto b = value.boolean())
        return *b;
    if (auto s = value.string()) {
        const QString t = s->trimmed();
        if (t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return leadingInteger(t).value_or(0) != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    const Value value = lookup(key);
    if (auto n = value.integer())
        return *n;
    if (auto s = value.string())
        return leadingInteger(*s).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    const Value value = lookup(key);
    if (auto d = value.number())
        return *d;
    if (auto s = value.string()) {
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

std::optional<QString> UserDefaults::stringForKey(std::string_view key) const
{
    const Value value = lookup(key);
    switch (value.type()) {
    case Value::Type::String: return value.string();
    case Value::Type::Bool:
    case Value::Type::Integer: return QString::number(*value.integer());
    case Value::Type::Double: return QString::number(*value.number(), 'g', QLocale::FloatingPointShortest);
    default: return std::nullopt;
    }
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const
{
    return lookup(key).array();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    return lookup(key).dictionary();
}

void UserDefaults::setObjectForKey(const Value& value, std::string_view key)
{
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    if (!hasPropertyListForm(value) || key.empty()) {
        qWarning("User defaults: value for \"%.*s\" not stored (no property-list form or empty key)", int(key.size()),
                 key.data());
        return;
    }
    change(key, value);
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    if (!key.empty())
        change(key, std::nullopt);
}

void UserDefaults::change(std::string_view key, std::optional<Value> value)
{
    {
        std::lock_guard lock(mutex_);
        store_->pending[std::string(key)] = std::move(value);
        // Written on the main thread's next turn, as a batch with the changes made meanwhile.
        if (!store_->writeRequested && QCoreApplication::instance()) {
            store_->writeRequested = true;
            Dispatch::mainQueue().async([this, weak = std::weak_ptr<Store>(store_)] {
                if (const auto alive = weak.lock())
                    synchronize();
            });
        }
    }
    NotificationCenter::defaultCenter().post(DidChangeNotification);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    store_->writeRequested = false;
    return store_->sync();
}

Dictionary UserDefaults::globalDomain() const
{
    std::lock_guard lock(mutex_);
    return global_;
}

void UserDefaults::setGlobalDomainForTesting(const Dictionary& domain)
{
    std::lock_guard lock(mutex_);
    global_ = domain;
}
