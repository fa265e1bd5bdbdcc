#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace net {

// Ordered name/value pairs: form fields, query parameters, signed parameters. A name may
// repeat; order is kept.
using Parameters = QList<QPair<QString, QString>>;

// UTF-8, then every byte escaped as %XX (upper-case hex) except the unreserved characters
// A-Z a-z 0-9 - . _ ~. The one encoding OAuth signatures, form bodies and query strings all
// accept, so a value can never add or change a field.
QByteArray percentEncode(const QString& text);

// "name=value&name=value" with both halves percent-encoded; the body of an
// "application/x-www-form-urlencoded" request.
QByteArray formEncode(const Parameters& parameters);

// Reads a form-encoded body or query: pairs split at "&", each at its first "="; "+" is a
// space; percent escapes are decoded as UTF-8. A piece without "=" gives an empty value.
// Refuses (nullopt) more than `maxPairs` pairs or a malformed escape.
std::optional<Parameters> formDecode(const QByteArray& encoded, int maxPairs = 256);

// The last value of `name`, or nullopt.
std::optional<QString> parameterValue(const Parameters& parameters, const QString& name);

// `url` with the parameters appended to its query (after "&" when it already has one).
QUrl urlByAddingParameters(const QUrl& url, const Parameters& parameters);

} // namespace net
