#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// Localized string tables: lines of `"key" = "value";` with /* */ and // comments, the escapes
// \" \\ \n \t \r \' and \uXXXX / \UXXXX, unquoted keys or values made of letters, digits and _.$:/-
// and `"key";` for a value equal to its key. UTF-8, or UTF-16 with a byte-order mark. A repeated
// key keeps its last value. Reentrant.
class StringsFile
{
public:
    using Table = QHash<QString, QString>;

    // nullopt with `error` naming the line and what was expected when the text is malformed.
    static std::optional<Table> parse(const QByteArray& data, QString* error = nullptr);
    static std::optional<Table> readFile(const QString& path, QString* error = nullptr);
};
