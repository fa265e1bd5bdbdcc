/*
 * Turns an identifier into an executable path, starts that executable and reports when a watched
 * process ends. The path from the lookup can go to the launch, and the pid it returns to
 * watchProcess; launching alone watches nothing. A watch is either a socket notifier on a process
 * descriptor or a 100 ms timer, and both lead to processEnded, which drops the entry before
 * calling the handler. Both need a running event loop in the watching thread.
 */
#include "platform/ipc/Workspace.h"

#include "platform/foundation/ProcessDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Shared by every Workspace in the process, but read only when a watch starts, so changing it
// leaves existing watches as they are.
bool processDescriptorsUsable = true;

// Whether `pid` has ended: reaped when it is a child of this process, else no longer there.
bool hasEnded(pid_t pid)
{
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid)
        return true;
    if (reaped == 0)
        return false;
    // ECHILD means waitpid has no such child to report on, so signal 0 probes for existence
    // without sending anything. The order matters: kill overwrites the errno left by waitpid. A
    // failure with EPERM still means the process exists.
    return errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH;
}

QString executableNameForIdentifier(const QString& identifier)
{
    const QString last = identifier.section(QLatin1Char('.'), -1).toLower();
    // The name becomes a file name: nothing that could lead out of the folder.
    if (last.isEmpty() || last == QLatin1String("..") || last.contains(QLatin1Char('/')))
        return {};
    return last;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

Workspace::Workspace() = default;

Workspace::~Workspace()
{
    // Watchers go first, so no notifier is left on a closed descriptor and no callback can reach
    // the destroyed object. The processes themselves keep running.
    for (auto& [pid, entry] : watched_) {
        delete entry.watcher;
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
}

void Workspace::setProcessDescriptorsUsable(bool usable)
{
    processDescriptorsUsable = usable;
}

QString Workspace::applicationPathForIdentifier(const QString& identifier, const QStringList& searchFolders)
{
    const QString name = executableNameForIdentifier(identifier);
    if (name.isEmpty())
        return {};
    QStringList folders;
    const QString overrideDir = qEnvironmentVariable(kApplicationDirVariable);
    if (!overrideDir.isEmpty())
        folders << overrideDir;
    folders << searchFolders;
    for (const QString& folder : folders) {
        // QDir would take an empty name as the current directory.
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).absoluteFilePath(name);
        if (isExecutableFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

pid_t Workspace::launchApplication(const QString& path, const QStringList& arguments, QString* error)
{
    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& argument : arguments)
        encoded.push_back(argument.toUtf8());
    // These pointers borrow from `program` and `encoded`, which must stay unchanged until the
    // spawn returns. Two arguments give four entries: path, both arguments, null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int status = ::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), environ);
    if (status != 0) {
        // posix_spawn returns the error number itself, so errno is not consulted.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(status));
        return 0;
    }
    return pid;
}

bool Workspace::watchProcess(pid_t pid)
{
    // Zero is what a failed launch returns; a second watch on the same pid is refused and the
    // first stays.
    if (pid <= 0 || watched_.count(pid))
        return false;
    const int fd = processDescriptorsUsable ? openProcessDescriptor(pid) : -1;
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        watched_[pid] = {fd, notifier};
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, pid] { processEnded(pid); });
        return true;
    }
    // Nothing is there to look at (a child that has ended but is not reaped still is).
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    auto* timer = new QTimer;
    timer->setInterval(100);
    watched_[pid] = {-1, timer};
    QObject::connect(timer, &QTimer::timeout, timer, [this, pid] {
        if (hasEnded(pid))
            processEnded(pid);
    });
    timer->start();
    return true;
}

void Workspace::processEnded(pid_t pid)
{
    const auto found = watched_.find(pid);
    if (found == watched_.end())
        return;
    if (auto* notifier = qobject_cast<QSocketNotifier*>(found->second.watcher))
        notifier->setEnabled(false);
    else if (auto* timer = qobject_cast<QTimer*>(found->second.watcher))
        timer->stop();
    // Deletion is deferred because this runs inside the watcher's own signal.
    found->second.watcher->deleteLater();
    if (found->second.fd >= 0)
        ::close(found->second.fd);
    watched_.erase(found);
    // Reap our own child so it does not linger; a process we did not start is left alone.
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
    if (terminationHandler_)
        terminationHandler_(pid);
}
