/*
 * Converts between Value trees and XML property lists, in memory or in files. Reading pulls tokens
 * from a QXmlStreamReader and recurses through arrays and dictionaries; writing walks the tree the
 * same way into a QXmlStreamWriter. Both report trouble by throwing a private exception, which the
 * public functions turn into an empty result and a message, so it does not leave this code. Strict
 * reading stops at the first problem, while salvaging reading notes an unreadable nested value,
 * leaves it out and goes on if the XML itself is still readable.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AtomicFile.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// Bounds the recursion of the reader, and with it the stack that a deeply nested document can use.
// The root has depth 0, so a value at depth 256 is still read and one at 257 fails.
constexpr int maxDepth = 256;

// Carries a UTF-8 message from deep in the recursion to the public functions, which catch this
// type alone. Reader and Writer both throw it.
struct ParseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Each value is entered with the stream on its start tag and left with the stream on its end tag.
// The container loops depend on this: readNextStartElement() then finds the next sibling, or
// returns false at the parent's end tag. An instance reads one document.
class Reader
{
public:
    // With `problems` the reader salvages: a value that cannot be read is left out of its
    // dictionary or array and described there, and a document that breaks off keeps what was
    // complete before the break.
    explicit Reader(const QByteArray& xml, QStringList* problems = nullptr) : xml_(xml), problems_(problems) {}

    Value document()
    {
        if (!xml_.readNextStartElement())
            fail(QStringLiteral("no root element"));
        Value root;
        // The <plist> wrapper is optional: any other root element is read as the value itself. The
        // root is read with value() and not salvagedValue(), so a root that cannot be read fails
        // the whole document even when salvaging.
        if (xml_.name() == QLatin1String("plist")) {
            if (!xml_.readNextStartElement())
                fail(QStringLiteral("empty <plist>"));
            root = value(0);
            // After a break-off the stream is in its error state, and the checks below would throw
            // and lose the salvaged root.
            if (broken_)
                return root;
            // False means either </plist> or an XML error. The error is not lost: atEnd() is true
            // after one, so the loop below ends and the hasError() test reports it.
            if (xml_.readNextStartElement())
                fail(QStringLiteral("more than one value in <plist>"));
        } else {
            root = value(0);
            if (broken_)
                return root;
        }
        // Nothing but comments and white space may follow.
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                fail(QStringLiteral("content after the root element"));
        }
        if (xml_.hasError())
            fail(xml_.errorString());
        return root;
    }

private:
    [[noreturn]] void fail(const QString& message)
    {
        throw ParseError(QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(message).toStdString());
    }

    QString text()
    {
        // A child element inside a scalar, as in <string>a<b/></string>, raises an error in the
        // stream itself. It therefore counts as broken XML, after which nothing more can be read,
        // and not as one bad value to step over.
        const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(xml_.errorString());
        return t;
    }

    // Reads the element the reader stands on, leaving it on its end tag.
    Value value(int depth)
    {
        if (depth > maxDepth)
            fail(QStringLiteral("nesting deeper than %1 levels").arg(maxDepth));
        const QString element = xml_.name().toString();
        if (element == QLatin1String("dict"))
            return dictionary(depth);
        if (element == QLatin1String("array")) {
            Value::Array items;
            while (!broken_ && xml_.readNextStartElement()) {
                const qint64 line = xml_.lineNumber();
                if (std::optional<Value> item = salvagedValue(depth + 1, QStringLiteral("item %1").arg(items.size())))
                    items.push_back(std::move(*item));
                else if (broken_)
                    noteProblem(QStringLiteral("line %1: the array breaks off here").arg(line));
            }
            // The loop ends in the same way at </array> and on an XML error, so this check tells a
            // complete array from a damaged one.
            if (!broken_)
                checkReaderError();
            return items;
        }
        if (element == QLatin1String("string"))
            return text();
        if (element == QLatin1String("integer"))
            return integer(text().trimmed());
        if (element == QLatin1String("real"))
            return real(text().trimmed());
        if (element == QLatin1String("true") || element == QLatin1String("false")) {
            // Calling text() is needed even though no content is expected, because it moves the
            // stream to the end tag.
            if (!text().trimmed().isEmpty())
                fail(QStringLiteral("<%1> must be empty").arg(element));
            return element == QLatin1String("true");
        }
        if (element == QLatin1String("date")) {
            const QString t = text().trimmed();
            QDateTime date = QDateTime::fromString(t, Qt::ISODate);
            // Qt::ISODate also accepts times with an offset or with no zone. Requiring the final Z
            // refuses both, so 2020-01-02T03:04:05+01:00 is an error.
            if (!date.isValid() || !t.endsWith(QLatin1Char('Z')))
                fail(QStringLiteral("bad date \"%1\" (expected YYYY-MM-DDTHH:MM:SSZ)").arg(t));
            return date.toUTC();
        }
        if (element == QLatin1String("data")) {
            QByteArray encoded = text().toLatin1();
            // Base64 in property lists is usually wrapped and indented, and the strict decoding
            // below would reject that white space.
            encoded.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("bad base64 in <data>"));
            return *decoded;
        }
        fail(QStringLiteral("unknown element <%1>").arg(element));
    }

    Value dictionary(int depth)
    {
        // Filled from alternating <key> and value elements; each pass of the loop takes one pair.
        Dictionary::Map entries;
        while (!broken_ && xml_.readNextStartElement()) {
            const qint64 line = xml_.lineNumber();
            if (xml_.name() != QLatin1String("key")) {
                const QString found = xml_.name().toString();
                if (!salvaging())
                    fail(QStringLiteral("expected <key> in <dict>, found <%1>").arg(found));
                noteProblem(QStringLiteral("line %1: <%2> without a key left out").arg(line).arg(found));
                // Steps over the whole stray element, so that the next pass starts at its
                // following sibling.
                skipElement();
                continue;
            }
            std::optional<QString> key;
            if (!salvaging()) {
                key = text();
            } else {
                // text() throws only when the stream has an error, so a bad key cannot be skipped
                // like a bad value and ends the reading.
                try {
                    key = text();
                } catch (const ParseError&) {
                    broken_ = true;
                    noteProblem(QStringLiteral("line %1: the dictionary breaks off here").arg(line));
                    break;
                }
            }
            if (!xml_.readNextStartElement()) {
                // Without an error, false means that </dict> came right after the key. The loop
                // must stop here, since another readNextStartElement() would read on into the
                // parent's elements.
                if (salvaging() && !xml_.hasError()) {
                    noteProblem(QStringLiteral("line %1: key \"%2\" has no value").arg(line).arg(*key));
                    break; // the reader stands on this dictionary's end
                }
                if (salvaging()) {
                    broken_ = true;
                    noteProblem(QStringLiteral("line %1: the dictionary breaks off at key \"%2\"").arg(line).arg(*key));
                    break;
                }
                // Reports the XML error first when there is one, as it is the cause of the missing
                // value.
                checkReaderError();
                fail(QStringLiteral("key \"%1\" has no value").arg(*key));
            }
            // For a repeated key the last readable value wins: an unreadable later one is left out
            // and the earlier entry stays.
            if (std::optional<Value> item = salvagedValue(depth + 1, QStringLiteral("key \"%1\"").arg(*key)))
                entries.insert_or_assign(key->toStdString(), std::move(*item));
            else if (broken_)
                noteProblem(QStringLiteral("line %1: the dictionary breaks off at key \"%2\"").arg(line).arg(*key));
        }
        if (!broken_)
            checkReaderError();
        return Dictionary(std::move(entries));
    }

    bool salvaging() const { return problems_ != nullptr; }

    void noteProblem(const QString& problem)
    {
        if (problems_)
            problems_->push_back(problem);
    }

    // The value the reader stands on; when salvaging, nothing for a value that cannot be read
    // (the reader is moved past it) or that the document broke off in (broken_ is set).
    std::optional<Value> salvagedValue(int depth, const QString& where)
    {
        // In strict mode the exception passes through to the caller, so an empty result occurs
        // only when salvaging.
        if (!salvaging())
            return value(depth);
        try {
            Value result = value(depth);
            // A container that broke off inside still returns the items read so far. It is dropped
            // here, so that a partial array or dictionary is not stored in its parent as if it
            // were complete.
            if (broken_)
                return std::nullopt;
            return result;
        } catch (const ParseError& e) {
            // QXmlStreamReader cannot continue after an error, so there is no next sibling to move
            // to. Without an error only the content was bad, and reading can go on behind this
            // element.
            if (xml_.hasError()) {
                broken_ = true;
                return std::nullopt;
            }
            noteProblem(QStringLiteral("%1 left out (%2)").arg(where, QString::fromStdString(e.what())));
            skipElement();
            return std::nullopt;
        }
    }

    // Moves past the element the reader stands on (or has just read).
    void skipElement()
    {
        // An unknown element or one nested too deep fails on its start tag and is skipped with its
        // children. A bad scalar such as <integer>x</integer> fails after text() has reached the
        // end tag; skipping from there would swallow the rest of the parent.
        if (xml_.tokenType() == QXmlStreamReader::StartElement)
            xml_.skipCurrentElement();
        if (xml_.hasError())
            broken_ = true;
    }

    Value integer(const QString& t)
    {
        bool ok = false;
        qlonglong n = 0;
        // The prefix is cut off before the digits are parsed: 0x1F gives 31 and -0x10 gives -16.
        if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))
            n = t.mid(2).toLongLong(&ok, 16);
        else if (t.startsWith(QLatin1String("-0x")) || t.startsWith(QLatin1String("-0X")))
            n = -t.mid(3).toLongLong(&ok, 16);
        else
            n = t.toLongLong(&ok, 10);
        if (!ok) {
            // Unsigned values above the signed range keep their bits, as written by 64-bit writers.
            const qulonglong u = t.toULongLong(&ok, 10);
            if (!ok)
                fail(QStringLiteral("bad integer \"%1\"").arg(t));
            // 18446744073709551615 becomes -1 and 9223372036854775808 becomes the smallest signed
            // value.
            n = qlonglong(u);
        }
        return std::int64_t(n);
    }

    Value real(const QString& t)
    {
        // Lower-casing makes the special names case-insensitive. They include the three spellings
        // that Writer produces, so such values survive a round trip.
        const QString lower = t.toLower();
        if (lower == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity")
            || lower == QLatin1String("+infinity"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("bad real \"%1\"").arg(t));
        return d;
    }

    void checkReaderError()
    {
        if (xml_.hasError())
            fail(xml_.errorString());
    }

    QXmlStreamReader xml_;
    // Not owned; null selects strict reading.
    QStringList* problems_ = nullptr;
    // Set only when salvaging, once the stream has an error. It is not cleared again, so each
    // enclosing container loop stops as the recursion unwinds.
    bool broken_ = false;
};

// Writes one tree into the caller's byte array, which must outlive the writer. When a value has no
// property-list form it throws with the output half written, so the caller has to discard the
// array.
class Writer
{
public:
    explicit Writer(QByteArray* out) : xml_(out)
    {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(-1); // one tab per level
    }

    void document(const Value& root)
    {
        xml_.writeStartDocument();
        xml_.writeStartElement(QStringLiteral("plist"));
        xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        value(root, QStringLiteral("root"));
        xml_.writeEndElement();
        xml_.writeEndDocument();
    }

private:
    // The path serves error messages and grows with the recursion: a null at index 1 of the array
    // under key "a" is reported as "root.a[1]".
    void value(const Value& v, const QString& path)
    {
        switch (v.type()) {
        case Value::Type::Null:
            throw ParseError(QStringLiteral("%1: a null value has no property-list form").arg(path).toStdString());
        case Value::Type::Object:
            throw ParseError(QStringLiteral("%1: an object has no property-list form").arg(path).toStdString());
        case Value::Type::Bool:
            xml_.writeEmptyElement(*v.boolean() ? QStringLiteral("true") : QStringLiteral("false"));
            return;
        case Value::Type::Integer:
            xml_.writeTextElement(QStringLiteral("integer"), QString::number(*v.integer()));
            return;
        case Value::Type::Double: {
            const double d = *v.number();
            QString t;
            // NaN and the infinities are spelled as Reader::real() expects them. For other numbers
            // the shortest form that reads back as the same double is used, so 0.1 is written as
            // 0.1 and not with 17 digits.
            if (std::isnan(d))
                t = QStringLiteral("nan");
            else if (std::isinf(d))
                t = d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
            else
                t = QString::number(d, 'g', QLocale::FloatingPointShortest);
            xml_.writeTextElement(QStringLiteral("real"), t);
            return;
        }
        case Value::Type::String:
            xml_.writeTextElement(QStringLiteral("string"), *v.string());
            return;
        case Value::Type::Bytes:
            xml_.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.bytes()->toBase64()));
            return;
        case Value::Type::Date: {
            const QDateTime date = *v.date();
            if (!date.isValid())
                throw ParseError(QStringLiteral("%1: invalid date").arg(path).toStdString());
            // The Z is literal text, so the time must be converted to UTC first: 14:30 at +02:00
            // is written as 12:30:00Z. Fractions of a second are dropped by the format.
            xml_.writeTextElement(QStringLiteral("date"),
                                  date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
            return;
        }
        case Value::Type::Array: {
            xml_.writeStartElement(QStringLiteral("array"));
            int index = 0;
            for (const Value& item : *v.arrayPointer())
                value(item, path + QStringLiteral("[%1]").arg(index++));
            xml_.writeEndElement();
            return;
        }
        case Value::Type::Dictionary:
            xml_.writeStartElement(QStringLiteral("dict"));
            for (const auto& [key, item] : *v.dictionaryPointer()) {
                xml_.writeTextElement(QStringLiteral("key"), QString::fromStdString(key));
                value(item, path + QLatin1Char('.') + QString::fromStdString(key));
            }
            xml_.writeEndElement();
            return;
        }
    }

    QXmlStreamWriter xml_;
};

} // namespace

std::optional<Value> PropertyList::read(const QByteArray& xml, QString* error)
{
    try {
        return Reader(xml).document();
    } catch (const ParseError& e) {
        // The message is written only on failure; after a success the caller's string is left as
        // it was.
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::readSalvaging(const QByteArray& xml, QStringList* problems)
{
    // The reader gets this local list even when the caller wants no problems, because a null
    // pointer would switch it to strict reading.
    QStringList found;
    try {
        Value root = Reader(xml, &found).document();
        // Replaces the caller's list on success too, so an empty list means that nothing was left
        // out.
        if (problems)
            *problems = found;
        return root;
    } catch (const ParseError& e) {
        // The fatal message comes last, after the problems noted before it.
        found.push_back(QString::fromStdString(e.what()));
        if (problems)
            *problems = found;
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::readFile(const QString& path, QString* error)
{
    const auto data = AtomicFile::readRegular(path, kMaximumFileBytes, error);
    if (!data)
        return std::nullopt;
    QString message;
    auto result = read(*data, &message);
    if (!result && error)
        *error = path + QStringLiteral(": ") + message;
    return result;
}

std::optional<Dictionary> PropertyList::readDictionaryFile(const QString& path, QString* error)
{
    auto value = readFile(path, error);
    if (!value)
        return std::nullopt;
    // The pointer refers into the local value, so the dictionary is returned as a copy.
    if (auto* dictionary = value->dictionaryPointer())
        return *dictionary;
    if (error)
        *error = path + QStringLiteral(": the root is not a dictionary");
    return std::nullopt;
}

QByteArray PropertyList::write(const Value& value, QString* error)
{
    QByteArray out;
    try {
        // If this throws, the partial output is dropped and an empty array returned. A success is
        // not empty, since it contains at least the XML declaration, so callers can use emptiness
        // as the failure sign.
        Writer(&out).document(value);
    } catch (const ParseError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return {};
    }
    return out;
}

bool PropertyList::writeFile(const QString& path, const Value& value, QString* error)
{
    // The whole tree is serialised before the file is touched, so a value that cannot be written
    // leaves an existing file as it was.
    const QByteArray data = write(value, error);
    if (data.isEmpty())
        return false;
    return AtomicFile::write(path, data, error);
}
