#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a file's contents all at once. The bytes go to a temporary file in the same folder
// that is renamed over the target only when it is complete and flushed, so a failure at any
// step (a read-only folder, a full disk) leaves the old file as it was and no temporary file
// behind. Reentrant.
//
// Only a regular file is ever replaced. An existing target that is a folder, a device, a
// pipe or a socket is refused: renaming over it would put a plain file where the system
// keeps a device (with /dev/null as the output, as root) or hand a reader waiting on a
// pipe nothing. A symbolic link to a regular file is written through (the link stays); a
// link to anything else, or to nothing, is refused.
class AtomicFile
{
public:
    // False with "Cannot write <path>: <why>" in *error.
    static bool write(const QString& path, const QByteArray& data, QString* error = nullptr);
    // Whether `path` may be replaced: it does not exist, or it is (a link to) a regular file.
    // False with the reason in *error.
    static bool isReplaceableTarget(const QString& path, QString* error = nullptr);

    // Reads a whole regular file (or one a link names) of at most maxBytes. It is opened
    // without blocking and checked once open, so a pipe or a device put in its place, even
    // between a check and the read, is refused instead of stalling the reader. Nullopt with
    // "<path>: <why>" in *error; *missing (when given) tells a file that does not exist apart.
    static std::optional<QByteArray> readRegular(const QString& path, qint64 maxBytes, QString* error = nullptr,
                                                 bool* missing = nullptr);
};
