#pragma once

#include <QDateTime>
#include <QString>

// The desktop's list of recently used files ("recently-used.xbel" in the user's data folder,
// the XML bookmark file that file choosers and "Recent" places read). Adding a file updates its
// entry, or makes one, with this application's name and command; every other entry and every
// other application's record stays as it was. A list that cannot be read (unreadable, malformed,
// larger than kMaximumBytes) is left alone, never written over. Reentrant; the file is read and
// written whole, so call it off the main thread.
class RecentlyUsedFiles
{
public:
    static constexpr qint64 kMaximumBytes = 4 * 1024 * 1024;

    // "<XDG data home>/recently-used.xbel"; empty when there is no data folder.
    static QString defaultListPath();

    // Records `file` (an absolute path) as used now by `applicationName`, started with `exec`
    // (the desktop's form: "'kelvane %u'"). False with `error` set when the list was left alone.
    static bool add(const QString& listPath, const QString& file, const QString& applicationName, const QString& exec,
                    const QDateTime& now, QString* error = nullptr);
};
