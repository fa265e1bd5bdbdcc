/*
 * Turns name/value pairs into form or query text and back. Writing passes each half of a pair
 * through percentEncode(), so an "&" or "=" inside a value cannot be taken for a separator;
 * reading splits on the raw separators first and decodes each half afterwards, for the same
 * reason. Decoding gives everything or nothing: one bad piece refuses the whole input.
 */
#include "platform/net/FormEncoding.h"

namespace net {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<QString> decodeComponent(QByteArrayView encoded)
{
    // Bytes are gathered first and read as UTF-8 at the end, because one character may span
    // several escapes: "%C3%A9" is a single "é".
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the sign is at 1, and 1 + 2 reaches
            // the size 3, so it is refused.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QByteArray percentEncode(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            // Unsigned, or a byte above 0x7F could shift to a negative index into kHex where char
            // is signed. 0xC3 gives "C" and "3".
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0xF]);
        }
    }
    return out;
}

QByteArray formEncode(const Parameters& parameters)
{
    QByteArray out;
    for (const auto& [name, value] : parameters) {
        // Once one pair is written, `out` holds at least its "=", so the separator is right even
        // after a pair of empty strings.
        if (!out.isEmpty())
            out.append('&');
        out.append(percentEncode(name));
        out.append('=');
        out.append(percentEncode(value));
    }
    return out;
}

std::optional<Parameters> formDecode(const QByteArray& encoded, int maxPairs)
{
    Parameters result;
    if (encoded.isEmpty())
        return result;
    const QList<QByteArray> pieces = encoded.split('&');
    for (const QByteArrayView piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (result.size() >= maxPairs)
            return std::nullopt;
        const qsizetype equals = piece.indexOf('=');
        const auto name = decodeComponent(equals < 0 ? piece : piece.first(equals));
        const auto value = decodeComponent(equals < 0 ? QByteArrayView() : piece.sliced(equals + 1));
        if (!name || !value)
            return std::nullopt;
        result.append({*name, *value});
    }
    return result;
}

std::optional<QString> parameterValue(const Parameters& parameters, const QString& name)
{
    for (auto it = parameters.crbegin(); it != parameters.crend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

QUrl urlByAddingParameters(const QUrl& url, const Parameters& parameters)
{
    if (parameters.isEmpty())
        return url;
    QUrl result = url;
    // FullyEncoded leaves ASCII only, so the Latin-1 conversion loses nothing, and escapes already
    // in the query are not encoded again.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty())
        query.append('&');
    query.append(formEncode(parameters));
    result.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return result;
}

} // namespace net
