/*
 * Shortens text by trial: candidates ending in or containing "..." are measured whole with the
 * caller's function, from longest to shortest, until one fits. One form cuts from the end, the
 * other from the middle, and neither cuts through a surrogate pair. A separate check only compares
 * widths.
 */
#include "kit/StringTKAdditions.h"

#include <QFont>
#include <QFontMetricsF>

namespace {

constexpr double kMargin = 5.0;
const QString kEllipsis = QStringLiteral("...");

// Cutting between the two halves of a surrogate pair would leave half a character.
bool splitsCharacter(const QString& string, qsizetype position)
{
    // The range test guards both index accesses; the two ends of the string are not splits.
    return position > 0 && position < string.size() && string[position - 1].isHighSurrogate()
        && string[position].isLowSurrogate();
}

} // namespace

StringTKAdditions::TextWidth StringTKAdditions::widthInFont(const QFont& font)
{
    // The metrics are captured by value, so the returned function does not depend on the font
    // argument staying alive.
    return [metrics = QFontMetricsF(font)](const QString& text) { return metrics.horizontalAdvance(text); };
}

QString StringTKAdditions::constrainedStringToWidthAttributes(const QString& string, double width,
                                                              const TextWidth& widthOf)
{
    const double limit = width - kMargin;
    if (widthOf(string) <= limit)
        return string;
    // Starts at the full length and goes down to 0, where the candidate is "..." alone.
    for (qsizetype length = string.size(); length >= 0; --length) {
        if (splitsCharacter(string, length))
            continue;
        const QString candidate = string.left(length) + kEllipsis;
        if (widthOf(candidate) <= limit)
            return candidate;
    }
    return kEllipsis;
}

QString StringTKAdditions::constrainedStringInCenterToWidthAttributes(const QString& string, double width,
                                                                      const TextWidth& widthOf)
{
    const double limit = width - kMargin;
    if (widthOf(string) <= limit)
        return string;
    const qsizetype length = string.size();
    qsizetype head = length / 2;
    // The gap grows by one character a round, first on the right, then on the left. For "abcdef"
    // the candidates are "abc...def", "abc...ef", "ab...ef", "ab...f", "a...f", "a..." and "...".
    for (qsizetype skipped = 0; head >= 0;) {
        const qsizetype tail = std::min(head + skipped, length);
        if (!splitsCharacter(string, head) && !splitsCharacter(string, tail)) {
            const QString candidate = string.left(head) + kEllipsis + string.mid(tail);
            if (widthOf(candidate) <= limit)
                return candidate;
        }
        if (head == 0 && tail == length)
            break;
        ++skipped;
        if (skipped % 2 == 0)
            --head;
    }
    return kEllipsis;
}

bool StringTKAdditions::willBeTruncatedForWidthAttributes(const QString& string, double width,
                                                          const TextWidth& widthOf)
{
    // Without the margin the limits differ: at width 100, text 97 wide gives false here but is
    // over the 95 the constrained forms allow.
    return widthOf(string) > width;
}
