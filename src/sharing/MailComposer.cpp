#include "sharing/MailComposer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

struct ComposerState
{
    QString program;
    MailComposer::Launcher launcher;
};

ComposerState& state()
{
    static ComposerState shared;
    return shared;
}

QString resolveProgram(const QString& program)
{
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

} // namespace

QString MailComposer::composerProgram()
{
    const QString& chosen = state().program;
    return resolveProgram(chosen.isEmpty() ? QStringLiteral("xdg-email") : chosen);
}

bool MailComposer::isAttachablePath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool MailComposer::composeMessage(const QString& subject, const QString& body, const QString& attachmentPath)
{
    if (!isAttachablePath(attachmentPath))
        return false;
    const QString program = composerProgram();
    if (program.isEmpty())
        return false;
    // Every value follows its option, so none can be read as an option itself; an empty value
    // would be refused by the composer, so the fields are never empty.
    const QStringList arguments = {
        QStringLiteral("--utf8"),
        QStringLiteral("--subject"),
        subject.isEmpty() ? QStringLiteral(" ") : subject,
        QStringLiteral("--body"),
        body.isEmpty() ? QStringLiteral(" ") : body,
        QStringLiteral("--attach"),
        QDir::cleanPath(attachmentPath),
    };
    const Launcher& launcher = state().launcher;
    return launcher ? launcher(program, arguments) : QProcess::startDetached(program, arguments);
}

QString MailComposer::setProgram(const QString& program)
{
    return std::exchange(state().program, program);
}

MailComposer::Launcher MailComposer::setLauncher(Launcher launcher)
{
    return std::exchange(state().launcher, std::move(launcher));
}
