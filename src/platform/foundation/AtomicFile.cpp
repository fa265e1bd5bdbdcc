/*
 * Replaces and reads whole regular files through POSIX calls, turning errno into messages. `write`
 * first asks `isReplaceableTarget`, then resolves a link, fills a fresh neighbouring file, flushes
 * it and renames it into place. From the moment that file exists, errors are gathered in one code,
 * so that closing and unlinking happen on every path. `readRegular` checks the file type both
 * before and after opening, and gives back at most the size seen once open.
 */
#include "platform/foundation/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only called for modes that are not regular files; the last return covers whatever the tests
// above do not name.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

bool AtomicFile::isReplaceableTarget(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link{};
    // lstat looks at the link itself, so links can be told apart and judged by their target below.
    if (lstat(name.constData(), &link) != 0) {
        // A path that does not exist yet is fine: the rename will create it. Other errors, such as
        // a folder that may not be searched, refuse the path.
        if (errno == ENOENT)
            return true;
        setError(error, path + QStringLiteral(" cannot be examined: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (S_ISREG(link.st_mode))
        return true;
    if (!S_ISLNK(link.st_mode)) {
        setError(error, path + QStringLiteral(" is ") + QLatin1String(kindOf(link.st_mode))
                            + QStringLiteral(", not a file that can be replaced"));
        return false;
    }
    struct stat target{};
    // stat follows the link, so from here the type tested is that of the file at its end.
    if (stat(name.constData(), &target) != 0) {
        setError(error, path + QStringLiteral(" is a link to a missing file"));
        return false;
    }
    if (!S_ISREG(target.st_mode)) {
        setError(error, path + QStringLiteral(" is a link to ") + QLatin1String(kindOf(target.st_mode))
                            + QStringLiteral(", not a file that can be replaced"));
        return false;
    }
    return true;
}

bool AtomicFile::write(const QString& path, const QByteArray& data, QString* error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("No file to write to"));
        return false;
    }
    QString why;
    if (!isReplaceableTarget(path, &why)) {
        setError(error, QStringLiteral("Cannot write ") + why);
        return false;
    }
    // Takes the error number as an argument because later calls, such as close and unlink, may
    // overwrite errno.
    const auto failed = [&](int code) {
        setError(error, QStringLiteral("Cannot write ") + path + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    // A link is written through: the new file replaces the file the link names.
    const QFileInfo info(path);
    // Renaming over the link's own path would replace the link and leave its target unchanged,
    // hence the resolved path.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QFileInfo targetInfo(target);
    struct stat existing{};
    const bool replacing = stat(QFile::encodeName(target).constData(), &existing) == 0;

    // The temporary file is made new (never through a link) next to the target, so the rename
    // stays within one file system.
    QByteArray temporary;
    int fd = -1;
    // Only a name that is already taken leads to another try, up to 16 in all; any other error
    // ends the write at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                                      + QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate(), 36)
                                      + QStringLiteral(".tmp"));
        // O_EXCL makes creation fail if the name exists, so nobody else's file is overwritten. The
        // umask narrows 0666 for a new target.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    int code = 0;
    // Carries the old file's mode over, since the rename brings in a new inode: a 0600 file stays
    // 0600 instead of taking the umask's default.
    if (replacing && fchmod(fd, existing.st_mode & 07777) != 0)
        code = errno;
    for (qsizetype done = 0; code == 0 && done < data.size();) {
        // A write may take only part of the data, so `done` advances by what was accepted. An
        // interrupted call matches neither branch below and is simply repeated.
        const ssize_t n = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0 && errno != EINTR)
            code = errno;
        else if (n > 0)
            done += n;
    }
    // Flushed before the rename, so that the target's name does not come to stand for data that
    // has not reached the disk.
    if (code == 0 && fsync(fd) != 0)
        code = errno;
    // Closed even after an error, but a failure here is recorded only when there is no earlier one
    // to report.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return failed(code);
    }
    return true;
}

std::optional<QByteArray> AtomicFile::readRegular(const QString& path, qint64 maxBytes, QString* error, bool* missing)
{
    if (missing)
        *missing = false;
    // Looked at before it is opened (opening a device can act on it), and again once open.
    const QByteArray name = QFile::encodeName(path);
    struct stat before
    {};
    // A failing stat is passed over here; the open below meets the same path and reports the
    // error.
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        setError(error, path + QStringLiteral(": it is ") + QLatin1String(kindOf(before.st_mode)));
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting for a pipe's writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Also true for a link whose target is gone, as open follows links. errno has to be read
        // before the message is built.
        if (missing)
            *missing = errno == ENOENT;
        setError(error, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // Every refusal after the open goes through here, so the descriptor is closed exactly once.
    // The reason is built by the caller before close can change errno.
    const auto refuse = [&](const QString& why) {
        ::close(fd);
        setError(error, path + QStringLiteral(": ") + why);
        return std::nullopt;
    };
    struct stat info{};
    // Asks the descriptor, not the path, so the answer concerns the very file that will be read.
    if (fstat(fd, &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("it is ") + QLatin1String(kindOf(info.st_mode)));
    // A file of exactly maxBytes is accepted. The test comes before the allocation, which the
    // limit thereby bounds.
    if (info.st_size > maxBytes)
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    QByteArray data(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // A file that grows meanwhile is read up to the size it had.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        // End of file before the expected size: the file shrank after fstat.
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    // Cuts off the tail that was never filled, as the buffer starts uninitialised.
    data.truncate(done);
    return data;
}
