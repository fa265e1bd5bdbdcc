/*
 * Starts the desktop's mail composer with a subject, a text and one attached file. composeMessage
 * checks the attachment, then looks the program up, and after that builds the argument list and
 * gives it to DesktopHandOff::start; a failed check reports its reason through the caller's
 * completion and stops there. The program's name is process-wide state that setProgram replaces.
 */
#include "sharing/MailComposer.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

// Empty until setProgram stores a name, and programName reads empty as "xdg-email"; storing an
// empty string therefore restores the usual lookup.
QString& chosenProgram()
{
    static QString program;
    return program;
}

QString programName()
{
    return chosenProgram().isEmpty() ? QStringLiteral("xdg-email") : chosenProgram();
}

QString text(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

} // namespace

QString MailComposer::composerProgram()
{
    return DesktopHandOff::programPath(programName());
}

QString MailComposer::unavailableReason()
{
    if (isAvailable())
        return {};
    return text("“%1” is not installed, so no mail program can be started (it comes with xdg-utils).")
        .arg(QFileInfo(programName()).fileName());
}

bool MailComposer::isAttachablePath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Other_Control covers newline, tab and NUL, so "/tmp/a\nb.jpg" is refused before the file
    // system is asked.
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    const QFileInfo info(path);
    // isFile() follows a link to its target, so a link to a regular file passes it and needs the
    // second test to be refused.
    return info.isFile() && !info.isSymLink();
}

void MailComposer::composeMessage(const QString& subject, const QString& body, const QString& attachmentPath,
                                  DesktopHandOff::Completion done)
{
    if (!isAttachablePath(attachmentPath)) {
        if (done)
            done(text("The photo to attach is not an ordinary file."));
        return;
    }
    const QString program = composerProgram();
    if (program.isEmpty()) {
        if (done)
            done(unavailableReason());
        return;
    }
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
    DesktopHandOff::start(program, arguments, std::move(done));
}

QString MailComposer::setProgram(const QString& program)
{
    return std::exchange(chosenProgram(), program);
}
