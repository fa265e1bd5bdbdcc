/*
 * Records a file's use in an XBEL bookmark list by loading the whole XML document, editing one
 * bookmark in memory and writing it all back. The helpers find an element or create it, so the
 * same path serves a new list, a new bookmark and a repeated use. The size, parsing and namespace
 * checks come before the first bookmark edit, and the disk is touched only by the final atomic
 * write, so a refusal leaves the list as it was.
 */
#include "platform/foundation/RecentlyUsedFiles.h"

#include "platform/foundation/AtomicFile.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kBookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

void fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// Converts to UTC first, so a local 14:30 at UTC+2 is written with the time part 12:30:00.000Z.
QString stamp(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The child `tag` of `parent` whose `attribute` is `value`, made (with that attribute) when there
// is none.
QDomElement childWith(QDomDocument& document, QDomElement parent, const QString& tag, const QString& attribute,
                      const QString& value, bool* made = nullptr)
{
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        if (e.attribute(attribute) == value) {
            if (made)
                *made = false;
            return e;
        }
    }
    QDomElement e = parent.appendChild(document.createElement(tag)).toElement();
    e.setAttribute(attribute, value);
    if (made)
        *made = true;
    return e;
}

// Matches on the tag alone, so it suits elements expected once under their parent; with several,
// the first is used.
QDomElement child(QDomDocument& document, QDomElement parent, const QString& tag)
{
    QDomElement element = parent.firstChildElement(tag);
    if (element.isNull())
        element = parent.appendChild(document.createElement(tag)).toElement();
    return element;
}

// The namespace declarations are set as ordinary attributes, which is the form add() looks for on
// the root of a list it has loaded.
QDomDocument emptyList()
{
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("xbel"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNamespace);
    root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNamespace);
    document.appendChild(root);
    return document;
}

} // namespace

QString RecentlyUsedFiles::defaultListPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/recently-used.xbel");
}

bool RecentlyUsedFiles::add(const QString& listPath, const QString& file, const QString& applicationName,
                            const QString& exec, const QDateTime& now, QString* error)
{
    // A relative path would depend on the working directory and mean nothing to other readers of
    // the list. An empty list path is what defaultListPath() gives when there is no data folder.
    if (listPath.isEmpty() || !QFileInfo(file).isAbsolute()) {
        fail(error, QStringLiteral("No list or no absolute file"));
        return false;
    }
    QDomDocument document;
    const QFileInfo listInfo(listPath);
    const bool existed = listInfo.exists();
    if (existed) {
        if (listInfo.size() > kMaximumBytes) {
            fail(error, QStringLiteral("%1 is larger than %2 bytes; left alone").arg(listPath).arg(kMaximumBytes));
            return false;
        }
        QFile list(listPath);
        if (!list.open(QIODevice::ReadOnly)) {
            fail(error, QStringLiteral("Cannot read %1: %2").arg(listPath, list.errorString()));
            return false;
        }
        // The size checked above can be out of date by now, so one byte past the limit is
        // requested: getting 4194305 bytes shows that the file grew, without reading more of it.
        const QByteArray bytes = list.read(kMaximumBytes + 1);
        if (bytes.size() > kMaximumBytes) {
            fail(error, QStringLiteral("%1 grew past %2 bytes; left alone").arg(listPath).arg(kMaximumBytes));
            return false;
        }
        QString why;
        // A parse failure fills `why`; well-formed XML with another root leaves it empty, and the
        // message then says that the xbel element is missing.
        if (!document.setContent(bytes, &why) || document.documentElement().tagName() != QLatin1String("xbel")) {
            fail(error,
                 QStringLiteral("%1 is not a bookmark list (%2); left alone")
                     .arg(listPath, why.isEmpty() ? QStringLiteral("no xbel element") : why));
            return false;
        }
    } else {
        document = emptyList();
    }

    QDomElement root = document.documentElement();
    // The prefixes this code writes must mean the desktop's namespaces.
    for (const auto& [prefix, uri] : {std::pair{QStringLiteral("bookmark"), kBookmarkNamespace},
                                      std::pair{QStringLiteral("mime"), kMimeNamespace}}) {
        // Namespace processing is not requested from setContent, so tag names are compared as
        // written, prefix included. A missing declaration is added; one bound to another URI stops
        // the update, because our elements would take on that other meaning.
        const QString attribute = QStringLiteral("xmlns:") + prefix;
        if (!root.hasAttribute(attribute))
            root.setAttribute(attribute, uri);
        else if (root.attribute(attribute) != uri) {
            fail(error, QStringLiteral("%1 uses another meaning of \"%2:\"; left alone").arg(listPath, prefix));
            return false;
        }
    }

    const QString href = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    const QString time = stamp(now);
    bool made = false;
    QDomElement bookmark = childWith(document, root, QStringLiteral("bookmark"), QStringLiteral("href"), href, &made);
    // Only a bookmark made just now gets `added`; a repeated use keeps its first time and moves
    // `modified` and `visited`.
    if (made)
        bookmark.setAttribute(QStringLiteral("added"), time);
    bookmark.setAttribute(QStringLiteral("modified"), time);
    bookmark.setAttribute(QStringLiteral("visited"), time);

    QDomElement info = child(document, bookmark, QStringLiteral("info"));
    // Metadata is selected by owner, so blocks that other owners keep in the same bookmark are not
    // touched.
    QDomElement metadata = childWith(document, info, QStringLiteral("metadata"), QStringLiteral("owner"),
                                     QStringLiteral("http://freedesktop.org"));
    QDomElement mime = child(document, metadata, QStringLiteral("mime:mime-type"));
    mime.setAttribute(QStringLiteral("type"), QMimeDatabase().mimeTypeForFile(file).name());
    QDomElement applications = child(document, metadata, QStringLiteral("bookmark:applications"));
    QDomElement application = childWith(document, applications, QStringLiteral("bookmark:application"),
                                        QStringLiteral("name"), applicationName);
    application.setAttribute(QStringLiteral("exec"), exec);
    application.setAttribute(QStringLiteral("modified"), time);
    // A missing or unreadable count converts to 0 and a negative one is raised to 0, so all of
    // these become 1, while "7" becomes "8".
    const int count = application.attribute(QStringLiteral("count")).toInt();
    application.setAttribute(QStringLiteral("count"), QString::number(std::max(0, count) + 1));

    QString why;
    if (!AtomicFile::write(listPath, document.toByteArray(2), &why)) {
        fail(error, why);
        return false;
    }
    // A new list is the user's private history.
    if (!existed)
        QFile::setPermissions(listPath, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
