#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFileDevice>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace {

QVariant toVariant(const Value& value, bool* ok)
{
    switch (value.type()) {
    case Value::Type::Bool: return *value.boolean();
    case Value::Type::Integer: return qlonglong(*value.integer());
    case Value::Type::Double: return *value.number();
    case Value::Type::String: return *value.string();
    case Value::Type::Bytes: return *value.bytes();
    case Value::Type::Date: return *value.date();
    case Value::Type::Array: {
        QVariantList list;
        for (const Value& item : *value.arrayPointer())
            list.push_back(toVariant(item, ok));
        return list;
    }
    case Value::Type::Dictionary: {
        QVariantMap map;
        for (const auto& [key, item] : *value.dictionaryPointer())
            map.insert(QString::fromStdString(key), toVariant(item, ok));
        return map;
    }
    case Value::Type::Null:
    case Value::Type::Object: break;
    }
    *ok = false;
    return {};
}

Value fromVariant(const QVariant& variant)
{
    switch (variant.typeId()) {
    case QMetaType::Bool: return variant.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return std::int64_t(variant.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return variant.toDouble();
    case QMetaType::QString: return variant.toString();
    case QMetaType::QByteArray: return variant.toByteArray();
    case QMetaType::QDateTime: return variant.toDateTime();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Value::Array items;
        for (const QVariant& item : variant.toList())
            items.push_back(fromVariant(item));
        return items;
    }
    case QMetaType::QVariantMap: {
        Dictionary d;
        const QVariantMap map = variant.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            d.set(it.key().toStdString(), fromVariant(it.value()));
        return d;
    }
    default: return {};
    }
}

// Whether the settings path exists (through any link) as something other than a regular file:
// reading a pipe would block and a save would put a plain file in place of a device.
bool isSpecialFile(const QString& path)
{
    struct stat info{};
    return stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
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
bool readPlist(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QString error;
    auto root = PropertyList::read(data, &error);
    if (!root || !root->dictionaryPointer()) {
        QStringList problems;
        root = PropertyList::readSalvaging(data, &problems);
        if (root && !root->dictionaryPointer()) {
            problems.push_back(QStringLiteral("the root is not a dictionary"));
            root.reset();
        }
        const auto* file = qobject_cast<const QFileDevice*>(&device);
        const QString path = file ? file->fileName() : QString();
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
        if (!root)
            return true;
    }
    bool ok = true;
    for (const auto& [key, value] : *root->dictionaryPointer())
        map.insert(QString::fromStdString(key), toVariant(value, &ok));
    return true;
}

bool writePlist(QIODevice& device, const QSettings::SettingsMap& map)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device)) {
        UnreadableFiles& files = unreadableFiles();
        std::lock_guard lock(files.mutex);
        if (files.protectedPaths.count(file->fileName())) {
            qWarning("User defaults not written: %s could not be read nor copied aside", qPrintable(file->fileName()));
            return false;
        }
        // The save renames a new file over the old one: never over a device or a pipe.
        if (isSpecialFile(file->fileName())) {
            qWarning("User defaults not written: %s is not a regular file", qPrintable(file->fileName()));
            return false;
        }
    }
    Dictionary root;
    for (auto it = map.begin(); it != map.end(); ++it)
        root.set(it.key().toStdString(), fromVariant(it.value()));
    QString error;
    const QByteArray data = PropertyList::write(root, &error);
    if (data.isEmpty()) {
        qWarning("User defaults not written: %s", qPrintable(error));
        return false;
    }
    return device.write(data) == data.size();
}

QSettings::Format plistFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("plist"), readPlist, writePlist);
    return format;
}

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

QString standardPath()
{
    QSettings probe(plistFormat(), QSettings::UserScope, QStringLiteral("Kelvane"), QStringLiteral("Kelvane"));
    return probe.fileName();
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
    if (isSpecialFile(path)) {
        qWarning("User defaults file %s is not a regular file: settings are kept for this run only",
                 qPrintable(path));
        scratch_ = std::make_unique<QTemporaryDir>();
        settings_ = std::make_unique<QSettings>(scratch_->filePath(QStringLiteral("Kelvane.plist")), plistFormat());
        return;
    }
    settings_ = std::make_unique<QSettings>(path, plistFormat());
}

QString UserDefaults::filePath() const
{
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(mutex_);
    registered_.merge(defaults);
}

Value UserDefaults::lookup(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (!name.isEmpty()) {
        const QVariant stored = settings_->value(name);
        if (stored.isValid())
            return fromVariant(stored);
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
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    bool ok = true;
    const QVariant variant = toVariant(value, &ok);
    if (!ok || name.isEmpty()) {
        qWarning("User defaults: value for \"%s\" not stored (no property-list form or empty key)", qPrintable(name));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(name, variant);
    }
    NotificationCenter::defaultCenter().post(DidChangeNotification);
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (name.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        settings_->remove(name);
    }
    NotificationCenter::defaultCenter().post(DidChangeNotification);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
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
