/*
 * Finds the installed applications that can open a MIME type, from desktop entries and association
 * lists, and turns an entry's Exec line into a program with arguments. Locations holds the folders
 * in order of priority, and that order decides which entry, default or icon wins.
 * applicationsForType() reads the entries, walks the lists for defaults, additions and removals,
 * then keeps the applications for which commandForFiles() can build a command. Entries and lists
 * are read from disk again on each call, so newly installed applications show up without a
 * refresh.
 */
#include "platform/services/DesktopApplications.h"

#include "platform/foundation/DesktopHandOff.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Entries and association lists are small text files; anything larger is not one.
constexpr qint64 kMaxEntryBytes = 64 * 1024;
constexpr qint64 kMaxListBytes = 256 * 1024;
constexpr qint64 kMaxIconBytes = 4 * 1024 * 1024;
// Counts the files visited in one data folder, including those whose ID is already taken, so a
// huge tree cannot hold up the caller without end.
constexpr int kMaxEntriesPerFolder = 10000;

using Group = std::map<QString, QString>;
using Groups = std::map<QString, Group>;

// Groups of a desktop-entry style file ("[Group]" lines, "key=value" lines); unreadable or
// oversized files give none.
Groups readGroups(const QString& path, qint64 limit)
{
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return groups;
    // Asks for one byte more than allowed, so a file that grew after the size check, or whose size
    // is reported as 0, is still caught.
    const QByteArray content = file.read(limit + 1);
    if (content.size() > limit)
        return {};
    // Null means that lines are being skipped: before the first group and inside a repeated one.
    // The pointer stays valid while groups are added because std::map does not move its elements.
    Group* current = nullptr;
    for (const QByteArray& raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            // A group named twice keeps its first appearance.
            current = groups.count(name) ? nullptr : &groups[name];
            continue;
        }
        // Splits at the first '=', so "Exec=app --mode=x" gives the key "Exec" and the value "app
        // --mode=x". Lines without '=' or with nothing before it are dropped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first appearance of a key wins, as with groups.
        if (!current->count(key))
            (*current)[key] = line.mid(equals + 1).trimmed();
    }
    return groups;
}

// The escapes of string values: \s \n \t \r \\ (an unknown one keeps its backslash).
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Takes both characters of the pair in one step. Otherwise an escaped backslash followed
        // by "s" would be read a second time and turn into a space.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// A list value: entries separated by ';', empty ones dropped.
QStringList listValue(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(';')))
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    return items;
}

// Tries the languages in order, then the plain key. With de_DE and de, "Name[de_DE]" comes before
// "Name[de]" and that before "Name". Without any of them the result is empty.
QString localized(const Group& group, const QString& key, const QStringList& languages)
{
    for (const QString& language : languages)
        if (const auto found = group.find(key + QLatin1Char('[') + language + QLatin1Char(']')); found != group.end())
            return unescape(found->second);
    const auto plain = group.find(key);
    return plain == group.end() ? QString() : unescape(plain->second);
}

// Only the exact text "true" counts; "True", "1" or a missing key are false.
bool isTrue(const Group& group, const char* key)
{
    const auto found = group.find(QLatin1String(key));
    return found != group.end() && found->second == QLatin1String("true");
}

// One entry as read: an application to offer, or a hidden ID that masks later ones.
struct Entry
{
    bool hidden = false;
    DesktopApplication application;
    QStringList mimeTypes;
};

// nullopt leaves the ID free, so a file in a lower folder may still supply it. A hidden entry is
// returned instead, because it has to occupy the ID and mask the lower ones.
std::optional<Entry> readEntry(const QString& path, const QString& id, const DesktopApplications::Locations& where)
{
    const Groups groups = readGroups(path, kMaxEntryBytes);
    const auto found = groups.find(QStringLiteral("Desktop Entry"));
    if (found == groups.end())
        return std::nullopt;
    const Group& group = found->second;
    Entry entry;
    entry.application.id = id;
    entry.application.file = path;
    // Tested before anything else, since an entry that only hides an ID may lack Type, Name and
    // Exec.
    if (isTrue(group, "Hidden")) {
        entry.hidden = true;
        return entry;
    }
    const auto type = group.find(QStringLiteral("Type"));
    if (type == group.end() || type->second != QLatin1String("Application") || isTrue(group, "NoDisplay")
        || isTrue(group, "Terminal"))
        return std::nullopt;
    // Shown only on some desktops, or not on some.
    const auto desktopListed = [&](const char* key) {
        const auto value = group.find(QLatin1String(key));
        if (value == group.end())
            return false;
        // The desktops in Locations are stored in lower case, so "GNOME" in the file has to be
        // lowered to match "gnome".
        for (const QString& desktop : listValue(value->second))
            if (where.desktops.contains(desktop.toLower()))
                return true;
        return false;
    };
    // The key's presence is tested apart from its content: an OnlyShowIn that is empty or names
    // other desktops rejects the entry, while a missing one rejects nothing.
    if (group.count(QStringLiteral("OnlyShowIn")) && !desktopListed("OnlyShowIn"))
        return std::nullopt;
    if (desktopListed("NotShowIn"))
        return std::nullopt;
    // An entry without TryExec passes; one that has it must name a program that can be found.
    if (const auto tryExec = group.find(QStringLiteral("TryExec"));
        tryExec != group.end() && DesktopHandOff::programPath(unescape(tryExec->second)).isEmpty())
        return std::nullopt;
    const auto exec = group.find(QStringLiteral("Exec"));
    entry.application.name = localized(group, QStringLiteral("Name"), where.languages);
    if (exec == group.end() || entry.application.name.isEmpty())
        return std::nullopt;
    // Only the string escapes are undone here; quoting is left to splitExec(). A backslash written
    // twice before "$" inside quotes becomes one here, and splitExec() then reduces that pair to a
    // plain "$".
    entry.application.exec = unescape(exec->second);
    entry.application.icon = localized(group, QStringLiteral("Icon"), where.languages);
    if (const auto workingDirectory = group.find(QStringLiteral("Path")); workingDirectory != group.end())
        entry.application.workingDirectory = unescape(workingDirectory->second);
    if (const auto types = group.find(QStringLiteral("MimeType")); types != group.end())
        entry.mimeTypes = listValue(types->second);
    if (const auto categories = group.find(QStringLiteral("Categories")); categories != group.end())
        entry.application.categories = listValue(categories->second);
    return entry;
}

// Every entry of the data folders by ID; an ID found earlier (a higher priority folder) wins,
// hidden or not.
std::map<QString, Entry> readEntries(const DesktopApplications::Locations& where)
{
    std::map<QString, Entry> entries;
    for (const QString& data : where.dataFolders) {
        const QString folder = QDir(data).filePath(QStringLiteral("applications"));
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                           QDirIterator::Subdirectories);
        for (int count = 0; files.hasNext() && count < kMaxEntriesPerFolder; ++count) {
            const QString path = files.next();
            // The ID is the path below the folder with '/' written as '-'.
            const QString id = QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            // Checked before reading, which saves opening masked files. It also settles clashes
            // inside one folder: "a/b.desktop" and "a-b.desktop" share the ID "a-b.desktop", and
            // the first one visited stays.
            if (entries.count(id))
                continue;
            if (auto entry = readEntry(path, id, where))
                entries.emplace(id, std::move(*entry));
        }
    }
    return entries;
}

bool listsType(const Entry& entry, const QString& mimeType)
{
    const QString family = mimeType.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/*");
    return entry.mimeTypes.contains(mimeType, Qt::CaseInsensitive) || entry.mimeTypes.contains(family, Qt::CaseInsensitive);
}

// The association lists, highest priority first.
QStringList associationFiles(const DesktopApplications::Locations& where)
{
    // The folder outranks the desktop name. For the desktop "gnome" and the folders A and B the
    // order is A/gnome-mimeapps.list, A/mimeapps.list, B/gnome-mimeapps.list, B/mimeapps.list. The
    // files need not exist; readGroups() gives nothing for those.
    QStringList names;
    for (const QString& desktop : where.desktops)
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList files;
    for (const QString& folder : where.configFolders)
        for (const QString& name : names)
            files << QDir(folder).filePath(name);
    for (const QString& folder : where.dataFolders)
        for (const QString& name : names)
            files << QDir(folder).filePath(QStringLiteral("applications/") + name);
    // The older list of defaults comes last.
    for (const QString& folder : where.dataFolders)
        files << QDir(folder).filePath(QStringLiteral("applications/defaults.list"));
    return files;
}

QStringList listedFor(const Groups& groups, const char* group, const QString& mimeType)
{
    const auto found = groups.find(QLatin1String(group));
    if (found == groups.end())
        return {};
    const auto value = found->second.find(mimeType);
    return value == found->second.end() ? QStringList() : listValue(value->second);
}

QStringList fieldCodeArguments(const QString& code, const DesktopApplication& application, const QStringList& files)
{
    if (code == QLatin1String("%f"))
        return files.isEmpty() ? QStringList() : QStringList{files.first()};
    if (code == QLatin1String("%F"))
        return files;
    QStringList urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    if (code == QLatin1String("%u"))
        return urls.isEmpty() ? QStringList() : QStringList{urls.first()};
    if (code == QLatin1String("%U"))
        return urls;
    if (code == QLatin1String("%i"))
        return application.icon.isEmpty() ? QStringList() : QStringList{QStringLiteral("--icon"), application.icon};
    if (code == QLatin1String("%c"))
        return {application.name};
    if (code == QLatin1String("%k"))
        return {application.file};
    return {};
}

// The codes that put files on the command line. commandForFiles() uses this to know whether the
// files still have to be appended.
bool isFileCode(QChar code)
{
    return code == QLatin1Char('f') || code == QLatin1Char('F') || code == QLatin1Char('u') || code == QLatin1Char('U');
}

} // namespace

DesktopApplications::Locations DesktopApplications::Locations::fromEnvironment()
{
    Locations where;
    const QString home = QDir::homePath();
    // Relative folders are dropped, and the fallback steps in when nothing usable is left.
    // XDG_DATA_HOME set to "share" therefore gives ~/.local/share.
    const auto folders = [](const char* variable, const QString& fallback) {
        QStringList list;
        for (const QString& folder : qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (QDir::isAbsolutePath(folder))
                list << folder;
        if (list.isEmpty() && !fallback.isEmpty())
            list << fallback.split(QLatin1Char(':'));
        return list;
    };
    where.dataFolders = folders("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    // Taken before the system folders are added, while the first element is still the user's own
    // data folder.
    const QString dataHome = where.dataFolders.value(0);
    where.dataFolders << folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // Flatpak's exported entries, also when its profile did not add them to XDG_DATA_DIRS.
    for (const QString& exports : {dataHome + QStringLiteral("/flatpak/exports/share"),
                                   QStringLiteral("/var/lib/flatpak/exports/share")})
        if (!where.dataFolders.contains(exports))
            where.dataFolders << exports;
    where.configFolders = folders("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    where.configFolders << folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // Kept in the order given, since earlier desktops have priority. Lower case suits both the
    // names of the association lists and the comparison in readEntry().
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        where.desktops << desktop.toLower();
    const QString language = QLocale().name();
    where.languages << language;
    // "de_DE" gives the list "de_DE", "de", so an exact translation is preferred to the general
    // one. A name without '_' stands alone.
    if (language.contains(QLatin1Char('_')))
        where.languages << language.section(QLatin1Char('_'), 0, 0);
    return where;
}

// The result starts with the default application, continues with added associations in the order
// of the lists, and ends with the other applications that declare the type, sorted by name.
std::vector<DesktopApplication> DesktopApplications::applicationsForType(const QString& mimeType,
                                                                         const Locations& locations)
{
    const std::map<QString, Entry> entries = readEntries(locations);
    // Gives a pointer into `entries`, or null for an unknown or hidden ID. The map is const and
    // outlives the pointers, so they stay valid throughout.
    const auto installed = [&](const QString& id) {
        const auto found = entries.find(id);
        return found != entries.end() && !found->second.hidden ? &found->second : nullptr;
    };

    QStringList order;
    std::set<QString> removed;
    std::optional<QString> chosenDefault;
    for (const QString& list : associationFiles(locations)) {
        const Groups groups = readGroups(list, kMaxListBytes);
        if (groups.empty())
            continue;
        // The first installed ID wins. If the highest list names only applications that are not
        // installed, the next list gets its turn, and once a default is found lower lists cannot
        // change it.
        if (!chosenDefault)
            for (const QString& id : listedFor(groups, "Default Applications", mimeType))
                if (installed(id)) {
                    chosenDefault = id;
                    break;
                }
        // A removal in a file hides the association in that file and every lower one.
        const QStringList removedHere = listedFor(groups, "Removed Associations", mimeType);
        for (const QString& id : listedFor(groups, "Added Associations", mimeType))
            if (!removed.count(id) && !removedHere.contains(id) && installed(id) && !order.contains(id))
                order << id;
        // Merged only after this file's additions are handled. An application added by a higher
        // list is already in `order`, so a removal here does not take it out again.
        removed.insert(removedHere.begin(), removedHere.end());
    }
    // Collects the applications that claim the type in their own entry. Those already ordered are
    // left out to avoid duplicates, and those removed by any list stay out.
    std::vector<const Entry*> listing;
    for (const auto& [id, entry] : entries)
        if (!entry.hidden && listsType(entry, mimeType) && !removed.count(id) && !order.contains(id))
            listing.push_back(&entry);
    // The entries arrive sorted by ID and the stable sort keeps that order among equal names, so
    // the result is the same each time.
    std::stable_sort(listing.begin(), listing.end(), [](const Entry* a, const Entry* b) {
        return QString::localeAwareCompare(a->application.name, b->application.name) < 0;
    });
    for (const Entry* entry : listing)
        order << entry->application.id;
    if (chosenDefault) {
        // The default may already be in the list, so it is taken out before being put in front;
        // otherwise it would be offered twice.
        order.removeAll(*chosenDefault);
        order.prepend(*chosenDefault);
    }

    std::vector<DesktopApplication> applications;
    // A trial run without files: it drops applications whose Exec line cannot be used or whose
    // program is not found. The command itself is thrown away.
    for (const QString& id : order)
        if (const Entry* entry = installed(id); entry && commandForFiles(entry->application, {}))
            applications.push_back(entry->application);
    return applications;
}

// Follows the same masking rules as the listing but does not try the Exec line, so a caller must
// still expect commandForFiles() to fail for the result.
std::optional<DesktopApplication> DesktopApplications::applicationWithId(const QString& id, const Locations& locations)
{
    const std::map<QString, Entry> entries = readEntries(locations);
    const auto found = entries.find(id);
    if (found == entries.end() || found->second.hidden)
        return std::nullopt;
    return found->second.application;
}

// Splits an Exec line without expanding codes. `quoted` may be null; on success it gets one flag
// per argument, and on failure it is left alone. For the line app "a b"c %f the arguments are
// "app", "a bc" and "%f", with the flags false, true, false. An empty line gives an empty list,
// not a failure.
std::optional<QStringList> DesktopApplications::splitExec(const QString& exec, std::vector<bool>* quoted)
{
    QStringList arguments;
    std::vector<bool> marks;
    QString current;
    // inArgument is separate from the text so far, because a pair of quotes with nothing between
    // them is still an argument, though an empty one.
    bool inArgument = false, inQuotes = false, wasQuoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == exec.size())
                    return std::nullopt;
                const QChar next = exec[++i];
                // Inside quotes a backslash may only precede a double quote, a backtick, a dollar
                // sign or another backslash. Anything else makes the whole line invalid.
                if (next != QLatin1Char('"') && next != QLatin1Char('`') && next != QLatin1Char('$')
                    && next != QLatin1Char('\\'))
                    return std::nullopt;
                current += next;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument) {
                arguments << current;
                marks.push_back(wasQuoted);
                current.clear();
                inArgument = wasQuoted = false;
            }
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"')) {
            inQuotes = wasQuoted = true;
            continue;
        }
        // Outside quotes a backslash has no special meaning and lands here like any other
        // character.
        current += c;
    }
    // The line ended inside an open quote, so the last argument's extent is unknown.
    if (inQuotes)
        return std::nullopt;
    if (inArgument) {
        arguments << current;
        marks.push_back(wasQuoted);
    }
    if (quoted)
        *quoted = std::move(marks);
    return arguments;
}

// Splits the Exec line, puts the files in place of its codes, then checks that the program exists.
// "app --new %F" with /a.png and /b.png becomes "app" with the arguments "--new", "/a.png" and
// "/b.png". Each file stays a separate argument, so spaces in names need no quoting. nullopt means
// that the line cannot be used.
std::optional<DesktopApplications::Command> DesktopApplications::commandForFiles(const DesktopApplication& application,
                                                                                 const QStringList& files)
{
    std::vector<bool> quoted;
    const auto words = splitExec(application.exec, &quoted);
    if (!words || words->isEmpty())
        return std::nullopt;
    QStringList expanded;
    bool filesPlaced = false;
    for (qsizetype w = 0; w < words->size(); ++w) {
        const QString& word = (*words)[w];
        // A file name inside a quoted argument may reach a shell as code: such a line is refused.
        if (quoted[std::size_t(w)]) {
            for (qsizetype i = 0; i + 1 < word.size(); ++i)
                if (word[i] == QLatin1Char('%') && isFileCode(word[i + 1]))
                    return std::nullopt;
        }
        // A code standing alone may become several arguments, or none.
        if (word.size() == 2 && word[0] == QLatin1Char('%') && word[1] != QLatin1Char('%') && !quoted[std::size_t(w)]) {
            // The first word names the program. A code standing alone there could give no word at
            // all, or a file in place of the program.
            if (w == 0)
                return std::nullopt;
            filesPlaced |= isFileCode(word[1]);
            expanded << fieldCodeArguments(word, application, files);
            continue;
        }
        QString argument;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A '%' at the end of a word has no code after it and is kept as text.
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                argument += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == QLatin1Char('%')) {
                argument += QLatin1Char('%');
            } else if (code == QLatin1Char('f') || code == QLatin1Char('u')) {
                if (w == 0)
                    return std::nullopt;
                filesPlaced = true;
                // value(0) gives an empty string when there are no files, so "--file=%f" becomes
                // "--file=" in a trial run and "--file=/a.png" with a file.
                argument += fieldCodeArguments(QStringLiteral("%") + code, application, files).value(0);
            } else if (code == QLatin1Char('c')) {
                argument += application.name;
            } else if (code == QLatin1Char('k')) {
                argument += application.file;
            }
            // %F %U %i inside a word and the deprecated codes are dropped.
        }
        // Added even when empty, so an argument written as empty quotes keeps its position.
        expanded << argument;
    }
    // A line without a file code still gets the files, at its end: "app -n" with /a.png runs as
    // "app -n /a.png".
    if (!filesPlaced)
        expanded << files;
    Command command;
    // The list cannot be empty here: the first word either added an argument or ended the call.
    command.program = expanded.takeFirst();
    if (DesktopHandOff::programPath(command.program).isEmpty())
        return std::nullopt;
    command.arguments = expanded;
    command.workingDirectory = application.workingDirectory;
    return command;
}

// Returns a null image when nothing suitable is found. `size` is the box the picture should fit,
// but a small bitmap is returned at its own size.
QImage DesktopApplications::iconImage(const DesktopApplication& application, int size, const Locations& locations)
{
    const QString name = application.icon;
    if (name.isEmpty())
        return {};
    // A missing, oversized or unreadable file gives a null image, which lets the search below go
    // on to the next candidate.
    const auto load = [size](const QString& path) -> QImage {
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > kMaxIconBytes)
            return {};
        QImageReader reader(path);
        // Drawn at the size asked: a vector icon renders there, a large bitmap is reduced.
        const QSize own = reader.size();
        // A bitmap is scaled only when it is wider than asked, so small ones are not blown up,
        // while an SVG is always drawn to fit. At size 64, a bitmap of 512 by 256 becomes 64 by
        // 32. When the reader cannot tell a size beforehand, a square is requested.
        if (own.isValid() && (own.width() > size || reader.format() == "svg"))
            reader.setScaledSize(own.scaled(size, size, Qt::KeepAspectRatio));
        else if (!own.isValid())
            reader.setScaledSize(QSize(size, size));
        return reader.read();
    };
    // An absolute path names one file; if that fails to load, no search by name follows.
    if (QDir::isAbsolutePath(name))
        return load(name);
    // The name is inserted into folder paths below, where a slash could lead the search out of the
    // icon folders.
    if (name.contains(QLatin1Char('/')))
        return {};
    // The exact size comes first, then vector icons, then bitmaps from large to small, because
    // reducing a big one looks better than using a tiny one.
    const QStringList sizes{QStringLiteral("%1x%1").arg(size), QStringLiteral("scalable"), QStringLiteral("256x256"),
                            QStringLiteral("128x128"), QStringLiteral("64x64"), QStringLiteral("48x48"),
                            QStringLiteral("32x32")};
    const QStringList suffixes{QStringLiteral(".svg"), QStringLiteral(".png"), QStringLiteral(".xpm")};
    // Folder priority outranks the fit: a 32x32 icon in the first data folder is taken before an
    // exact match in the second.
    for (const QString& data : locations.dataFolders) {
        for (const QString& folder : sizes)
            for (const QString& suffix : suffixes)
                if (QImage image = load(QStringLiteral("%1/icons/hicolor/%2/apps/%3%4").arg(data, folder, name, suffix));
                    !image.isNull())
                    return image;
        for (const QString& suffix : suffixes)
            if (QImage image = load(QStringLiteral("%1/pixmaps/%2%3").arg(data, name, suffix)); !image.isNull())
                return image;
    }
    // The desktop's icon theme.
    const QIcon themed = QIcon::fromTheme(name);
    // This path goes through QPixmap, which Qt ties to the GUI application, unlike the QImage
    // loading above.
    return themed.isNull() ? QImage() : themed.pixmap(size, size).toImage();
}
