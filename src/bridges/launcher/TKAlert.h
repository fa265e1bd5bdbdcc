#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class QDialog;

// The launcher's own error window: the title in bold, the message below it, the icon of the
// application that started the launcher, and one OK button. Closing the window, or Escape, is
// the same answer as OK.
class TKAlert
{
public:
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QString message() const { return message_; }
    void setMessage(const QString& message) { message_ = message; }

    // Builds the window and runs it modally until OK is pressed.
    void run();

    // Builds the window without showing it (the caller owns it); OK ends its modal loop. A
    // message too long for its line wraps, and the window grows to hold it.
    QDialog* makeWindow();

    // The application bundle of the process that started the launcher, or an empty string.
    QString appPath() const;

    // Reads the first line of "/bin/ps -p <pid> -o comm=" (the program given instead of
    // "/bin/ps"); the line is the executable's path inside its bundle.
    static QString appPathForProcess(pid_t pid, const QString& psProgram = QStringLiteral("/bin/ps"));
    // The bundle path from that output: the line up to the first line feed with its last three
    // components removed; empty when no line feed comes.
    static QString appPathFromProcessListing(const QByteArray& output);

private:
    QString title_;
    QString message_;
};
