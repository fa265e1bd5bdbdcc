/*
 * Starts a program with posix_spawn and turns its early fate into one completion call. start()
 * finds the path, spawns, and arms two triggers on a shared Watch: one that notices the program's
 * end and a grace timer. Whichever comes first reports, and the other then finds the completion
 * empty. After a report by the grace timer the Watch lives on only to reap the program.
 */
#include "platform/foundation/DesktopHandOff.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ProcessDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

DesktopHandOff::Launcher& testLauncher()
{
    static DesktopHandOff::Launcher launcher;
    return launcher;
}

// The English sentence is itself the lookup key. It is read as UTF-8 because some keys contain
// curly quotes.
QString text(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

// An unnamed file for the program's standard error: nothing is left behind, whenever either
// side ends.
int openErrorFile()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    // Close-on-exec keeps this descriptor out of the program, which gets only the copy made on its
    // standard error.
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Not every file system supports O_TMPFILE. The fallback makes a named file and unlinks it at
    // once, so only the open descriptor still reaches it.
    QByteArray name = folder + "/kelvane-handoff-XXXXXX";
    fd = ::mkostemp(name.data(), O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    // May be -1. start() then leaves the program the standard error it inherits, and lastLine()
    // answers an empty string.
    return fd;
}

// The last line with text of what the program wrote, without control characters and bounded.
QString lastLine(int fd)
{
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= 0)
        return {};
    constexpr off_t kTail = 4096;
    // Only the end of a long file is read: with 10000 bytes, reading starts at offset 5904.
    const off_t from = info.st_size > kTail ? info.st_size - kTail : 0;
    QByteArray tail(int(info.st_size - from), '\0');
    const ssize_t got = ::pread(fd, tail.data(), std::size_t(tail.size()), from);
    if (got <= 0)
        return {};
    tail.truncate(int(got));
    const QList<QByteArray> lines = tail.split('\n');
    // Searched from the back, since output mostly ends in a newline: "no app\n\n" splits into "no
    // app" and two empty pieces, which are skipped.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        QString clean = QString::fromUtf8(*line);
        for (QChar& c : clean)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        clean = clean.simplified();
        if (!clean.isEmpty())
            return clean.left(300);
    }
    return {};
}

// One started program: reports once, and keeps watching until it ends so it is reaped.
struct Watch
{
    pid_t pid = 0;
    QString program;
    int errorFd = -1;
    // Stays open until the Watch is destroyed, because the notifier listens on it; the error file
    // is closed as soon as the outcome is reported.
    int processFd = -1;
    // Empty once the outcome has been reported, or from the start when the caller gave none. The
    // other code tests this to know whether a report is still due.
    DesktopHandOff::Completion completion;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::unique_ptr<QTimer> grace;

    ~Watch()
    {
        if (errorFd >= 0)
            ::close(errorFd);
        if (processFd >= 0)
            ::close(processFd);
    }

    // The completion is moved out before it is called, so a second report, even one made from
    // inside it, calls nothing. The error file is closed here, so its last line has to be read
    // before.
    void report(const std::optional<QString>& failure)
    {
        // May run inside the grace timer's own signal: it goes on a later turn.
        if (grace) {
            grace->stop();
            grace.release()->deleteLater();
        }
        if (errorFd >= 0) {
            ::close(errorFd);
            errorFd = -1;
        }
        if (DesktopHandOff::Completion done = std::exchange(completion, {}))
            done(failure);
    }
};

void watchEnded(const std::shared_ptr<Watch>& watch)
{
    int status = 0;
    // WNOHANG makes this return 0 while the program still runs, which is the usual answer when the
    // poll timer asks.
    const pid_t ended = ::waitpid(watch->pid, &status, WNOHANG);
    if (ended == 0)
        return;
    // If waitpid fails, the exit status cannot be known, and the hand-off counts as gone through.
    // A program ended by a signal has no exit code, so it gets a sentence of its own.
    if (watch->completion) {
        if (ended < 0)
            watch->report(std::nullopt);
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            watch->report(std::nullopt);
        else if (WIFEXITED(status))
            watch->report(DesktopHandOff::reasonForExit(watch->program, WEXITSTATUS(status), lastLine(watch->errorFd)));
        else
            watch->report(text("“%1” stopped unexpectedly.").arg(QFileInfo(watch->program).fileName()));
    }
    // The notifier and timers go on a later turn: this runs inside one of their signals.
    if (watch->notifier) {
        // Disabled first so that it cannot fire again before the deferred delete. That delete also
        // destroys the connected lambda and with it the reference that kept the Watch alive.
        watch->notifier->setEnabled(false);
        watch->notifier.release()->deleteLater();
    }
    if (watch->poll) {
        watch->poll->stop();
        watch->poll.release()->deleteLater();
    }
}

} // namespace

QString DesktopHandOff::programPath(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    // A relative path with a slash, such as "bin/tool", is neither searched for nor resolved
    // against the working directory: it gives an empty result.
    const QFileInfo info(program);
    return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

QString DesktopHandOff::reasonForExit(const QString& program, int status, const QString& lastErrorLine)
{
    const QString name = QFileInfo(program).fileName();
    QString reason;
    // These codes are read this way only for names starting with "xdg-". Status 3 from xdg-open
    // gives the sentence about no program being set up; status 1 falls through to the general one
    // below.
    if (name.startsWith(QLatin1String("xdg-"))) {
        switch (status) {
        case 2: reason = text("The file to hand over was not found."); break;
        case 3: reason = text("No program on this computer is set up to take it."); break;
        case 4: reason = text("The program set up to take it failed."); break;
        case 5: reason = text("The file to hand over could not be read."); break;
        default: break;
        }
    }
    if (reason.isEmpty())
        reason = text("“%1” ended with status %2.").arg(name).arg(status);
    if (!lastErrorLine.isEmpty())
        reason += QLatin1Char(' ') + text("It said: %1").arg(lastErrorLine);
    return reason;
}

DesktopHandOff::Launcher DesktopHandOff::setLauncher(Launcher launcher)
{
    return std::exchange(testLauncher(), std::move(launcher));
}

void DesktopHandOff::start(const QString& program, const QStringList& arguments, Completion completion,
                           std::chrono::milliseconds grace)
{
    // A replacement launcher receives the program name as given: neither the path lookup nor the
    // grace period applies.
    if (const Launcher& launcher = testLauncher()) {
        launcher(program, arguments, std::move(completion));
        return;
    }
    const QString path = programPath(program);
    // Here, and when the spawn fails, the completion runs before start() returns, so callers must
    // be ready for that.
    if (path.isEmpty()) {
        if (completion)
            completion(text("The program “%1” is not installed.").arg(QFileInfo(program).fileName()));
        return;
    }

    auto watch = std::make_shared<Watch>();
    watch->program = path;
    watch->completion = std::move(completion);
    watch->errorFd = openErrorFile();

    const QByteArray file = QFile::encodeName(path);
    std::vector<QByteArray> encoded;
    encoded.reserve(std::size_t(arguments.size()));
    for (const QString& argument : arguments)
        encoded.push_back(argument.toUtf8());
    // argv points into `file` and `encoded`, so both must stay alive and unchanged until
    // posix_spawn returns. The first argument is the full path.
    std::vector<char*> argv{const_cast<char*>(file.constData())};
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (watch->errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, watch->errorFd, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, with every signal at its default and none blocked: the program is
    // the desktop's, not a part of this one.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number instead of setting errno, which is why strerror gets
    // `failed`.
    const int failed = ::posix_spawn(&watch->pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        watch->report(text("“%1” could not be started: %2")
                          .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(failed))));
        return;
    }

    watch->processFd = openProcessDescriptor(watch->pid);
    if (watch->processFd >= 0) {
        watch->notifier = std::make_unique<QSocketNotifier>(watch->processFd, QSocketNotifier::Read);
        // The lambda's shared pointer and the Watch's ownership of the notifier form a deliberate
        // cycle: it keeps the Watch alive after start() returns, until watchEnded() breaks it. The
        // poll timer below works the same way.
        QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, [watch] { watchEnded(watch); });
    } else {
        watch->poll = std::make_unique<QTimer>();
        watch->poll->setInterval(100);
        QObject::connect(watch->poll.get(), &QTimer::timeout, [watch] { watchEnded(watch); });
        watch->poll->start();
    }
    // This timer captures the Watch as a raw pointer. A shared one would make a second cycle,
    // which nothing would break when there is no completion, as report() is then not called.
    watch->grace = std::make_unique<QTimer>();
    watch->grace->setSingleShot(true);
    // Still running: the program took the hand-off. The watch itself stays until it ends.
    QObject::connect(watch->grace.get(), &QTimer::timeout, [raw = watch.get()] {
        if (raw->completion)
            raw->report(std::nullopt);
    });
    // With the default of 15 s, a program failing after 2 s is reported as failed; one failing
    // after 20 s has already been reported as handed over.
    watch->grace->start(grace);
}
