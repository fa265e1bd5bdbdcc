#pragma once

#include "platform/foundation/DesktopHandOff.h"

#include <QString>

// Hands a photo to the user's mail program as a new, unaddressed message with a subject, a
// text and the photo attached; the user addresses and sends it there. The desktop's
// "xdg-email" starts whichever mail program the user chose; it is started with an argument
// list, never through a shell (DesktopHandOff). Main thread only.
class MailComposer
{
public:
    // The composer: the program set, else "xdg-email" on the search path; empty when none is
    // installed.
    static QString composerProgram();
    static bool isAvailable() { return !composerProgram().isEmpty(); }
    // Why mail cannot be composed here; empty when a composer is installed.
    static QString unavailableReason();

    // Only an absolute path of an existing regular file, without control characters, is
    // attached: anything else could be read as an option or split the message's fields.
    static bool isAttachablePath(const QString& path);

    // Starts the composer. `done` gets nullopt once the message is handed over, else the reason
    // it was not: a refused attachment, no composer, or the composer's own failure.
    static void composeMessage(const QString& subject, const QString& body, const QString& attachmentPath,
                               DesktopHandOff::Completion done);

    // Tests: the composer program (a path or a name on the search path; empty restores the
    // usual lookup); answers the previous value.
    static QString setProgram(const QString& program);
};
