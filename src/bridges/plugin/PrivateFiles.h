#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files in the shared /tmp folder, handled so that nobody else's file or link is used.

// Writes `data` to a new file at `path` that must not exist yet, readable by the user only.
bool writeNewPrivateFile(const QString& path, const QByteArray& data);
// Writes all of `data` to an open descriptor.
bool writeAll(int fd, const QByteArray& data);
// The contents of a regular file at `path` (no link followed) of at most `maxBytes`; with
// `ownFileOnly` also only when this user owns it. None when any of that fails.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, bool ownFileOnly = false);
