#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Hands a photo to the user's mail program as a new, unaddressed message with a subject, a
// text and the photo attached; the user addresses and sends it there. The desktop's
// "xdg-email" starts whichever mail program the user chose. It is started with an argument
// list, never through a shell, and is not waited for. Main thread only.
class MailComposer
{
public:
    // Starts a program with arguments, detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    // The composer: the program set, else "xdg-email" on the search path; empty when none is
    // installed.
    static QString composerProgram();
    static bool isAvailable() { return !composerProgram().isEmpty(); }

    // Only an absolute path of an existing regular file, without control characters, is
    // attached: anything else could be read as an option or split the message's fields.
    static bool isAttachablePath(const QString& path);

    // Starts the composer; false when the attachment is refused or nothing could be started.
    static bool composeMessage(const QString& subject, const QString& body, const QString& attachmentPath);

    // Tests: the composer program (a path or a name on the search path; empty restores the
    // usual lookup) and what starts it. Each setter answers the previous value.
    static QString setProgram(const QString& program);
    static Launcher setLauncher(Launcher launcher);
};
