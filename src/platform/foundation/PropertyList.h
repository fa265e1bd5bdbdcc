#pragma once

#include "platform/foundation/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// XML property lists: dict, array, string, integer, real, true, false, date and data. Reentrant.
//
// Reading validates the whole document and answers nullopt with a message naming the line and
// what was wrong (unknown element, key without value, bad number, date or base64, text after
// the root, nesting deeper than 256 levels). Values without a property-list form (null, opaque
// objects) cannot be written.
class PropertyList
{
public:
    static std::optional<Value> read(const QByteArray& xml, QString* error = nullptr);
    // Reads what can be read of a damaged document: a value that cannot be read (a bad
    // number, date or base64, an unknown element) is left out of its dictionary or array, and
    // a document that breaks off (truncated, malformed XML) keeps the entries complete before
    // the break. Each thing left out is described, with its line, in *problems. Nullopt only
    // when not even the root can be read.
    static std::optional<Value> readSalvaging(const QByteArray& xml, QStringList* problems = nullptr);
    // Files larger than this are no property lists of ours.
    static constexpr qint64 kMaximumFileBytes = 32 << 20;
    // A regular file (or a link to one), read without blocking: a pipe or a device is refused.
    static std::optional<Value> readFile(const QString& path, QString* error = nullptr);
    // A file whose root must be a dictionary (resources, settings files).
    static std::optional<Dictionary> readDictionaryFile(const QString& path, QString* error = nullptr);

    // Empty on failure, with `error` set.
    static QByteArray write(const Value& value, QString* error = nullptr);
    // Replaces the file atomically (temporary file in the same folder, then rename); only a
    // regular file is replaced (see AtomicFile).
    static bool writeFile(const QString& path, const Value& value, QString* error = nullptr);
};
