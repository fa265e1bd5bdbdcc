/*
 * Turns kernel source text into a flat list of identifier, number and punctuation tokens that ends
 * with an End token. One loop skips white space and comments, notes where the next token starts,
 * picks its kind from the first character and consumes it through a Scanner. The Scanner holds the
 * read position and keeps line and column in step with it, so text has to be consumed through
 * advance(). The first malformed piece of input ends the loop and comes back as an error with its
 * position. Keywords come out as plain identifiers for the parser to tell apart.
 */
#include "platform/coreimage/kernel/KernelLexer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ci {

namespace {

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Longest first, so "<=" wins over "<".
constexpr std::array<std::string_view, 27> kPunctuation = {
    "&&", "||", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "(", ")", "{", "}",
    ",",  ";",  ".",  "+",  "-",  "*",  "/",  "<",  ">",  "=",  "!", "?", ":",
};

class Scanner {
public:
    explicit Scanner(std::string_view source)
        : m_source(source)
    {
    }

    bool atEnd() const { return m_pos >= m_source.size(); }
    // Reads past the end give '\0', which is neither a digit nor an identifier character, so the
    // scanning loops stop at the end of source without a bounds test of their own.
    char peek(std::size_t ahead = 0) const
    {
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
    }
    std::size_t pos() const { return m_pos; }
    int line() const { return m_line; }
    int column() const { return m_column; }

    // Stops at the end of source even if `count` asks for more. Going through it byte by byte is
    // what keeps line and column right when a token or comment spans several characters or lines.
    void advance(std::size_t count = 1)
    {
        for (std::size_t i = 0; i < count && m_pos < m_source.size(); ++i) {
            const char c = m_source[m_pos++];
            if (c == '\n') {
                ++m_line;
                m_column = 1;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++m_column; // columns count characters, not UTF-8 continuation bytes
            }
        }
    }

    bool startsWith(std::string_view text) const { return m_source.substr(m_pos).starts_with(text); }
    std::string_view slice(std::size_t from) const { return m_source.substr(from, m_pos - from); }

private:
    std::string_view m_source;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
};

KernelError errorAt(int line, int column, std::string message)
{
    return KernelError {line, column, std::move(message)};
}

} // namespace

std::optional<KernelError> KernelLexer::tokenize(std::string_view source, std::vector<KernelToken>& tokens)
{
    // Drops tokens of an earlier run. After an error the vector holds the tokens read so far and
    // no End token, so it must not be handed to the parser.
    tokens.clear();
    Scanner scan(source);
    while (true) {
        // White space and comments.
        while (!scan.atEnd()) {
            const char c = scan.peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                scan.advance();
            } else if (scan.startsWith("//")) {
                while (!scan.atEnd() && scan.peek() != '\n')
                    scan.advance();
            } else if (scan.startsWith("/*")) {
                const int line = scan.line();
                const int column = scan.column();
                scan.advance(2);
                while (!scan.atEnd() && !scan.startsWith("*/"))
                    scan.advance();
                if (scan.atEnd())
                    return errorAt(line, column, "unterminated comment");
                scan.advance(2);
            } else {
                break;
            }
        }
        KernelToken token;
        // The position is taken before anything is consumed, so later errors in this token point
        // at its first character.
        token.line = scan.line();
        token.column = scan.column();
        if (scan.atEnd()) {
            token.kind = KernelToken::Kind::End;
            tokens.push_back(std::move(token));
            return std::nullopt;
        }
        const std::size_t start = scan.pos();
        const char c = scan.peek();
        if (isIdentifierStart(c)) {
            while (isIdentifierStart(scan.peek()) || isDigit(scan.peek()))
                scan.advance();
            token.kind = KernelToken::Kind::Identifier;
            token.text = std::string(scan.slice(start));
        } else if (isDigit(c) || (c == '.' && isDigit(scan.peek(1)))) {
            while (isDigit(scan.peek()))
                scan.advance();
            if (scan.peek() == '.') {
                scan.advance();
                while (isDigit(scan.peek()))
                    scan.advance();
            }
            if (scan.peek() == 'e' || scan.peek() == 'E') {
                const char sign = scan.peek(1);
                // Offset of the first exponent digit: 2 for "1e-5", 1 for "1e5". "1e" and "1e+"
                // have no digit there and are rejected before anything of the exponent is
                // consumed.
                const std::size_t digitsAt = (sign == '+' || sign == '-') ? 2 : 1;
                if (!isDigit(scan.peek(digitsAt)))
                    return errorAt(token.line, token.column, "malformed number");
                scan.advance(digitsAt);
                while (isDigit(scan.peek()))
                    scan.advance();
            }
            // Taken before the suffix is skipped: from_chars would stop at the 'f' of "1.5f", and
            // the check that it consumed everything would fail.
            const std::string_view digits = scan.slice(start);
            if (scan.peek() == 'f' || scan.peek() == 'F')
                scan.advance();
            // A number must not run straight into more number or name characters. "1.2.3" stops
            // here at the second point and "2x" at the x, instead of splitting into two tokens.
            if (isIdentifierStart(scan.peek()) || isDigit(scan.peek()) || scan.peek() == '.')
                return errorAt(token.line, token.column, "malformed number");
            float value = 0;
            const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (status == std::errc::result_out_of_range) {
                // Underflow to zero is harmless; overflow is not a number a kernel can mean.
                double wide = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), wide);
                if (std::abs(wide) > 1.0)
                    return errorAt(token.line, token.column, "number out of range");
                value = 0.0f;
            } else if (status != std::errc() || end != digits.data() + digits.size()) {
                return errorAt(token.line, token.column, "malformed number");
            }
            token.kind = KernelToken::Kind::Number;
            token.number = value;
            token.text = std::string(scan.slice(start));
        } else {
            bool matched = false;
            for (std::string_view punctuation : kPunctuation) {
                if (scan.startsWith(punctuation)) {
                    scan.advance(punctuation.size());
                    matched = true;
                    break;
                }
            }
            // Reached by characters that start no entry of the table, such as '%' or '[', and by a
            // single '&' or '|', since just the doubled forms are listed.
            if (!matched)
                return errorAt(token.line, token.column, "unexpected character");
            token.kind = KernelToken::Kind::Punctuation;
            token.text = std::string(scan.slice(start));
        }
        tokens.push_back(std::move(token));
    }
}

} // namespace ci
