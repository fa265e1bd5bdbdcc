/*
 * Creates the application's folders under the platform's standard data and cache locations and
 * deletes folders only inside them. The two permanent folders are looked up, made and restricted
 * again on each call, while the per-process temporary folder is kept in a file-level pointer
 * guarded by a mutex. Making that folder first sweeps out those of dead processes, and the sweep
 * deletes through the same ownership check that outside callers use.
 */
#include "platform/foundation/FileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <cerrno>
#include <signal.h>
#include <sys/stat.h>

namespace {

const QString applicationFolderName = QStringLiteral("Kelvane");

// mkpath also succeeds for an existing folder, so the 0700 mode is set again on each call, not
// just at creation.
QString makePrivateFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return {};
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString underStandardLocation(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return {};
    return makePrivateFolder(base + QLatin1Char('/') + applicationFolderName);
}

std::mutex temporaryMutex;
std::unique_ptr<QTemporaryDir> temporaryFolder; // destroyed, and so removed, at exit

// The added slash keeps siblings out: for root /c/K, /c/K2/x fails and /c/K/x passes. The size
// test refuses /c/K/ itself, whose 5 characters are not more than 4 + 1. An empty root, from a
// folder that could not be made, contains nothing.
bool isStrictlyInside(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    return path.startsWith(root + QLatin1Char('/')) && path.size() > root.size() + 1;
}

} // namespace

QString FileLocations::applicationSupportDirectory()
{
    return underStandardLocation(QStandardPaths::GenericDataLocation);
}

QString FileLocations::cachesDirectory()
{
    return underStandardLocation(QStandardPaths::GenericCacheLocation);
}

QString FileLocations::temporaryDirectory()
{
    // Held through the sweep and the creation, so two threads cannot each make a folder. The mutex
    // is not recursive: nothing called from here may call temporaryDirectory() or
    // removeTemporaryDirectory().
    std::lock_guard lock(temporaryMutex);
    // A folder deleted by something else during the run is replaced instead of being returned.
    if (temporaryFolder && temporaryFolder->isValid() && QFileInfo::exists(temporaryFolder->path()))
        return temporaryFolder->path();
    const QString caches = cachesDirectory();
    if (caches.isEmpty())
        return {};
    removeStaleTemporaryDirectories();
    // mkdtemp makes the folder 0700 with an unpredictable name.
    auto folder = std::make_unique<QTemporaryDir>(
        caches + QStringLiteral("/tmp-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!folder->isValid())
        return {};
    temporaryFolder = std::move(folder);
    return QDir::cleanPath(temporaryFolder->path());
}

void FileLocations::removeTemporaryDirectory()
{
    std::lock_guard lock(temporaryMutex);
    temporaryFolder.reset();
}

void FileLocations::removeStaleTemporaryDirectories()
{
    const QString caches = cachesDirectory();
    if (caches.isEmpty())
        return;
    const qint64 ownPid = QCoreApplication::applicationPid();
    const QStringList folders = QDir(caches).entryList({QStringLiteral("tmp-*-*")}, QDir::Dirs | QDir::NoSymLinks);
    for (const QString& name : folders) {
        bool ok = false;
        // In "tmp-1234-AbCdEf" section 1 is "1234". Zero and negative numbers are skipped below
        // because kill() takes them as process groups.
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ownPid)
            continue;
        // A live process (or one we may not signal) keeps its folder.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        removeOwnedDirectory(caches + QLatin1Char('/') + name);
    }
}

bool FileLocations::removeOwnedDirectory(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // A path that is itself a link is refused, even when its target lies inside a root.
    QFileInfo info(path);
    if (!info.exists() || !info.isDir() || info.isSymLink())
        return false;
    // Resolve "..", symbolic links and the like before comparing with our roots.
    const QString canonical = info.canonicalFilePath();
    const QString roots[] = {
        QFileInfo(applicationSupportDirectory()).canonicalFilePath(),
        QFileInfo(cachesDirectory()).canonicalFilePath(),
    };
    bool owned = false;
    for (const QString& root : roots)
        owned = owned || isStrictlyInside(canonical, root);
    if (!owned)
        return false;
    return QDir(canonical).removeRecursively();
}
