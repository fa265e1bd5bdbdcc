#include "app/UndoCacheFolder.h"

#include "platform/foundation/FileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <signal.h>

namespace {

const QString kFolderName = QStringLiteral("UndoCache");

// Removes the folders under `base` whose process has ended. A live process's folder, and any
// name that does not start with a process id, stay.
void sweepStaleIn(const QString& base)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const QString& name : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ownPid)
            continue;
        // A live process (or one we may not signal) keeps its folder.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        FileLocations::removeOwnedDirectory(base + QLatin1Char('/') + name);
    }
}

} // namespace

QString UndoCacheFolder::root()
{
    const QString caches = FileLocations::cachesDirectory();
    if (caches.isEmpty())
        return {};
    const QString path = caches + QLatin1Char('/') + kFolderName;
    if (!QDir().mkpath(path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString UndoCacheFolder::create()
{
    const QString base = root();
    if (base.isEmpty())
        return {};
    sweepStale();
    // mkdtemp: 0700 and an unpredictable name after the process id.
    QTemporaryDir folder(base + QStringLiteral("/%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!folder.isValid())
        return {};
    folder.setAutoRemove(false);
    return QDir::cleanPath(folder.path());
}

void UndoCacheFolder::sweepStale()
{
    const QString base = root();
    if (!base.isEmpty())
        sweepStaleIn(base);
    // Earlier versions kept the states in the data folder, which is backed up: what crashed
    // instances left there goes too, and the folder once it is empty.
    const QString support = FileLocations::applicationSupportDirectory();
    const QString earlier = support + QLatin1Char('/') + kFolderName;
    if (!support.isEmpty() && QFileInfo(earlier).isDir() && !QFileInfo(earlier).isSymLink()) {
        sweepStaleIn(earlier);
        QDir().rmdir(earlier);
    }
}

bool UndoCacheFolder::remove(const QString& folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    const QString base = QFileInfo(root()).canonicalFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty() || canonical.isEmpty() || !canonical.startsWith(base + QLatin1Char('/')))
        return false;
    return FileLocations::removeOwnedDirectory(canonical);
}
