#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files in the shared /tmp folder, handled so that nobody else's file, link or pipe is used.

// Creates a new file at `path` that must not exist yet, readable by the user only, holding
// `data`. Answers 0, or the errno of the failure; a file that could not be written whole is
// removed again.
int writeNewPrivateFile(const QString& path, const QByteArray& data);
// Writes all of `data` to an open descriptor; false with errno set when that fails.
bool writeAll(int fd, const QByteArray& data);
// The contents of a regular file at `path` (no link followed) that this user owns, of at most
// `maxBytes`. None when any of that fails; never waits for a pipe or a device.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
// Removes the file at `path` when it is a regular file this user owns; anything else is left.
void removeOwnFile(const QString& path);
