/*
 * Finds the supported hosts and puts a symbolic link to the plug-in program into each host's own
 * plug-in folder. find() works out where the link belongs, pluginProgram() what it should lead to,
 * and state() and install() take both results and work on the file system afresh at each call. The
 * one thing kept between calls is the override path that pluginProgram() consults first.
 */
#include "platform/services/PluginHosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kGimpProgram[] = "gimp-2.10";
constexpr char kPluginName[] = "kelvane-gimp";

QString& pluginProgramOverride()
{
    static QString path;
    return path;
}

// The user's GIMP 2.10 folder, as GIMP itself chooses it.
QString gimpUserFolder()
{
    // A relative GIMP2_DIRECTORY is resolved against the home folder: "g" gives ~/g. It is taken
    // whole, with no "GIMP/2.10" appended as happens below.
    const QString chosen = qEnvironmentVariable("GIMP2_DIRECTORY");
    if (!chosen.isEmpty())
        return QDir::isAbsolutePath(chosen) ? chosen : QDir::home().filePath(chosen);
    // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask, so
    // ~/.config is used.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return config + QStringLiteral("/GIMP/2.10");
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Call it straight after the failed system call: any later call may overwrite errno.
QString errnoText(const QString& path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::vector<PluginHost> PluginHosts::find()
{
    std::vector<PluginHost> hosts;
    if (!QStandardPaths::findExecutable(QString::fromLatin1(kGimpProgram)).isEmpty())
        hosts.push_back({QStringLiteral("GIMP 2.10"), gimpUserFolder() + QStringLiteral("/plug-ins/") +
                                                          QLatin1String(kPluginName) + '/' + QLatin1String(kPluginName)});
    return hosts;
}

QString PluginHosts::pluginProgram()
{
    // An override replaces the search completely: if it is not an executable file the result is
    // empty, with no fallback to the application's own folders.
    if (!pluginProgramOverride().isEmpty())
        return isExecutableFile(pluginProgramOverride()) ? QFileInfo(pluginProgramOverride()).absoluteFilePath()
                                                         : QString();
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {folder + '/' + QLatin1String(kPluginName),
          folder + '/' + QStringLiteral(KELVANE_PLUGIN_DIR_FROM_BINDIR) + '/' + QLatin1String(kPluginName)}) {
        if (isExecutableFile(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

void PluginHosts::setPluginProgram(const QString& path)
{
    pluginProgramOverride() = path;
}

PluginHosts::State PluginHosts::state(const PluginHost& host, const QString& program)
{
    // exists() follows links, so a dangling link reports false there; isSymLink() still sees it
    // and the answer becomes Stale, not NotInstalled.
    const QFileInfo installed(host.installedPath);
    if (!installed.exists() && !installed.isSymLink())
        return State::NotInstalled;
    // The canonical path of a dangling link is empty. Without the isEmpty() test it would equal
    // that of a missing program and pass for Current.
    const QString target = installed.canonicalFilePath();
    return installed.isSymLink() && !target.isEmpty() && target == QFileInfo(program).canonicalFilePath()
        ? State::Current
        : State::Stale;
}

// `error` must not be null; it is written only on failure.
bool PluginHosts::install(const PluginHost& host, const QString& program, QString* error)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    if (target.isEmpty() || !isExecutableFile(target)) {
        *error = QStringLiteral("%1 is not a program that can be installed.").arg(program);
        return false;
    }
    const QFileInfo installed(host.installedPath);
    const QString folder = installed.absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1 cannot be made.").arg(folder);
        return false;
    }
    // isDir() follows links too, so a link to a folder passes this check and is replaced; a real
    // folder is refused.
    if (installed.isDir() && !installed.isSymLink()) {
        *error = QStringLiteral("%1 is a folder; it is left as it is.").arg(host.installedPath);
        return false;
    }
    // The new link goes in whole or not at all: a host starting meanwhile finds the old one or
    // the new one, never none.
    const QString temporary = QStringLiteral("%1.new-%2").arg(host.installedPath).arg(::getpid());
    // The temporary name stands beside the final one, so rename() stays within one file system. A
    // leftover of the same name is removed first, because symlink() fails on an existing path.
    const QByteArray temporaryName = QFile::encodeName(temporary);
    ::unlink(temporaryName.constData());
    if (::symlink(QFile::encodeName(target).constData(), temporaryName.constData()) != 0) {
        *error = errnoText(temporary);
        return false;
    }
    // rename() replaces the old link in one step. The reason is read from errno before the
    // clean-up unlink() can change it.
    if (::rename(temporaryName.constData(), QFile::encodeName(host.installedPath).constData()) != 0) {
        *error = errnoText(host.installedPath);
        ::unlink(temporaryName.constData());
        return false;
    }
    return true;
}
