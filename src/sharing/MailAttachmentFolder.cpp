#include "sharing/MailAttachmentFolder.h"

#include "kit/ServiceUtils.h"
#include "platform/foundation/FileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFolderName = QStringLiteral("MailAttachments");
const QString kExportedImageBaseName = QStringLiteral("KelvaneExportedImage");
// A write in progress: ".writing-<pid>-<random>", a folder of the writing process.
const QString kWritingPrefix = QStringLiteral(".writing-");

bool processHasEnded(qint64 pid)
{
    // A live process, or one we may not signal, is running.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The file's own time, not that of what a symbolic link names.
std::optional<QDateTime> modified(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
}

bool outlived(const QString& path, const QDateTime& now)
{
    const auto time = modified(path);
    if (!time)
        return false;
    const qint64 age = time->secsTo(now);
    const qint64 lifetime = std::chrono::seconds(MailAttachmentFolder::kLifetime).count();
    return age > lifetime || age < -lifetime;
}

// Gives the finished JPEG the first free name in the folder; link() never replaces a file.
QString moveUnderFreeName(const QString& written, const QString& folder)
{
    const QByteArray from = QFile::encodeName(written);
    for (long counter = 1; counter < 100000; ++counter) {
        const QString name = counter == 1 ? kExportedImageBaseName + QStringLiteral(".jpg")
                                          : QStringLiteral("%1 %2.jpg").arg(kExportedImageBaseName).arg(counter);
        const QString target = folder + u'/' + name;
        if (::link(from.constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool isInside(const QString& file, const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() == canonical;
}

// Where the folder is or would be; empty when something else stands there.
QString unmadePath()
{
    const QString caches = FileLocations::cachesDirectory();
    if (caches.isEmpty())
        return {};
    const QString folder = caches + u'/' + kFolderName;
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return {};
    return folder;
}

} // namespace

QString MailAttachmentFolder::path()
{
    const QString folder = unmadePath();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    // Copies of the user's photos: the folder is the user's alone.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString MailAttachmentFolder::writeAttachment(const AppImage& image, const Dictionary& imageProperties)
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    // mkdtemp: 0700, named after this process so that a sweep knows when it has ended.
    QTemporaryDir writing(folder + u'/' + kWritingPrefix
                          + QStringLiteral("%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!writing.isValid())
        return {};
    const QString written = ServiceUtils::preparedImagePathInFolderToExportImageImageProperties(writing.path(), nullptr,
                                                                                                image, imageProperties);
    return written.isEmpty() ? QString() : moveUnderFreeName(written, folder);
}

bool MailAttachmentFolder::removeAttachment(const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.isSymLink() || !isInside(file, unmadePath()))
        return false;
    return QFile::remove(file);
}

void MailAttachmentFolder::sweep(const QDateTime& now)
{
    const QString folder = unmadePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const qint64 ownPid = QCoreApplication::applicationPid();
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString entry = dir.filePath(name);
        const QFileInfo info(entry);
        if (info.isDir() && !info.isSymLink()) {
            if (!name.startsWith(kWritingPrefix))
                continue;
            bool ok = false;
            const qint64 pid = name.mid(kWritingPrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
            // A write takes seconds: a day-old folder of a running process belongs to an
            // earlier process of the same number.
            if (ok && pid != ownPid && (processHasEnded(pid) || outlived(entry, now)))
                FileLocations::removeOwnedDirectory(entry);
            continue;
        }
        if (outlived(entry, now))
            QFile::remove(entry);
    }
}
