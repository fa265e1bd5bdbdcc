/*
 * Turns the bytes of a strings table into a hash in two stages: decoding to text, then a single
 * forward pass by a recursive-descent parser. The parser keeps one position that its methods
 * advance, and it reports a syntax error by throwing. StringsFile::parse catches that exception
 * and turns it into nullopt and a message, so a table is returned whole or not at all. Reading
 * from a file only adds loading and a path in front of the message.
 */
#include "platform/foundation/StringsFile.h"

#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

namespace {

// Carries a message from any depth of the parser to StringsFile::parse, the one place that catches
// it.
struct SyntaxError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Keeps a reference to the text, not a copy, so the string must outlive the parser. Use an
// instance for one pass, since the position is not rewound between calls.
class Parser
{
public:
    explicit Parser(const QString& text) : text_(text) {}

    StringsFile::Table table()
    {
        // Space and comments are skipped before every token and punctuation mark, so they may
        // stand between any two parts of an entry. The end of the text is accepted only here,
        // between entries.
        StringsFile::Table result;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                return result;
            const QString key = token(QStringLiteral("a key"));
            skipSpaceAndComments();
            // The short form: `"OK";` stores "OK" under "OK". Inserting replaces an earlier value,
            // so the last entry for a key wins.
            if (peek() == QLatin1Char(';')) {
                ++pos_;
                result.insert(key, key);
                continue;
            }
            expect(QLatin1Char('='), QStringLiteral("'=' after key \"%1\"").arg(key));
            skipSpaceAndComments();
            const QString value = token(QStringLiteral("a value for key \"%1\"").arg(key));
            skipSpaceAndComments();
            expect(QLatin1Char(';'), QStringLiteral("';' after the value of \"%1\"").arg(key));
            result.insert(key, value);
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // Past the end this gives a null QChar, so callers can compare with a wanted character without
    // a bounds check of their own.
    QChar peek(qsizetype ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead) : QChar();
    }

    [[noreturn]] void fail(const QString& message) const
    {
        const qsizetype line = text_.left(pos_).count(QLatin1Char('\n')) + 1;
        throw SyntaxError(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString());
    }

    void expect(QChar c, const QString& what)
    {
        if (peek() != c)
            fail(QStringLiteral("expected %1").arg(what));
        ++pos_;
    }

    void skipSpaceAndComments()
    {
        for (;;) {
            while (!atEnd() && peek().isSpace())
                ++pos_;
            if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const qsizetype end = text_.indexOf(QLatin1String("*/"), pos_ + 2);
                if (end < 0)
                    fail(QStringLiteral("unterminated comment"));
                pos_ = end + 2;
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    ++pos_;
            } else {
                return;
            }
        }
    }

    // The slash is allowed here, so "//" starts a comment only where a token would begin; inside a
    // bare word such as a//b it belongs to the word.
    static bool isBareChar(QChar c)
    {
        return c.isLetterOrNumber() || QStringLiteral("_.$:/-").contains(c);
    }

    QString token(const QString& what)
    {
        if (peek() == QLatin1Char('"'))
            return quoted();
        const qsizetype start = pos_;
        while (!atEnd() && isBareChar(peek()))
            ++pos_;
        // Nothing consumed means that the next character cannot start a token or the text has
        // ended; without this check an empty key or value would pass.
        if (pos_ == start)
            fail(QStringLiteral("expected %1").arg(what));
        return text_.mid(start, pos_ - start);
    }

    QString quoted()
    {
        const qsizetype start = pos_;
        ++pos_; // opening quote
        QString out;
        for (;;) {
            if (atEnd()) {
                // Goes back to the opening quote, so the message names the line where the string
                // began and not the last line of the file.
                pos_ = start;
                fail(QStringLiteral("unterminated string"));
            }
            const QChar c = text_.at(pos_++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (atEnd())
                fail(QStringLiteral("unterminated string"));
            const QChar e = text_.at(pos_++);
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 'u':
            case 'U': {
                bool ok = false;
                const uint code = text_.mid(pos_, 4).toUInt(&ok, 16);
                if (!ok || text_.mid(pos_, 4).size() != 4)
                    fail(QStringLiteral("bad \\%1 escape (expected four hexadecimal digits)").arg(e));
                out += QChar(char16_t(code));
                pos_ += 4;
                break;
            }
            default: out += e; break; // \" \\ \' and any other character stand for themselves
            }
        }
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<StringsFile::Table> StringsFile::parse(const QByteArray& data, QString* error)
{
    // Only a byte-order mark decides the encoding here; without one the data is taken as UTF-8.
    auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(data);
    // The decoder knows of errors only after converting, so this test must follow the assignment
    // to `text`.
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("not valid UTF-8 or UTF-16 text");
        return std::nullopt;
    }
    try {
        return Parser(text).table();
    } catch (const SyntaxError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

std::optional<StringsFile::Table> StringsFile::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString message;
    auto table = parse(file.readAll(), &message);
    if (!table && error)
        *error = path + QStringLiteral(": ") + message;
    return table;
}
