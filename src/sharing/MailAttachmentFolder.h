#pragma once

#include "platform/foundation/Dictionary.h"

#include <QDateTime>
#include <QString>

#include <chrono>

class AppImage;

// The photos handed to the user's mail program: "MailAttachments" in the application's cache
// folder (0700, each file 0600). A mail program may read its attachment only when the user
// presses Send, long after the hand-off and perhaps after Kelvane has quit, so no sharing window
// removes this folder; an attachment lives a day and goes with the sweep at a later start.
class MailAttachmentFolder
{
public:
    static constexpr std::chrono::hours kLifetime{24};

    // The folder, made when missing; empty when it cannot be made or is not a folder of ours.
    static QString path();

    // Writes the image with its properties as a new JPEG ("KelvaneExportedImage.jpg", then
    // "KelvaneExportedImage 2.jpg", …) and answers its path; empty when it cannot be written.
    // The JPEG is encoded in a folder of this process's own and appears under its name only
    // whole. Thread-safe.
    static QString writeAttachment(const AppImage& image, const Dictionary& imageProperties);

    // Removes an attachment no mail program got; a path outside the folder is left alone.
    static bool removeAttachment(const QString& file);

    // Removes the attachments older than kLifetime (or dated more than that ahead of `now`: a
    // clock set back), and what a process that has ended left half-written.
    static void sweep(const QDateTime& now = QDateTime::currentDateTimeUtc());
};
