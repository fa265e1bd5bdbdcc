#pragma once

#include <QString>
#include <functional>

class QFont;

// Shortening a string with "..." so that it fits a width. The width of a candidate is what
// `widthOf` measures (the string drawn with the caller's text attributes); the constrained
// forms keep a margin of 5 points. Main thread, with the views that draw the text.
class StringTKAdditions
{
public:
    using TextWidth = std::function<double(const QString&)>;

    // The width of text drawn in `font`.
    static TextWidth widthInFont(const QFont& font);

    // The string itself when it fits width − 5, else its longest prefix followed by "..."
    // that fits ("..." alone when nothing fits).
    static QString constrainedStringToWidthAttributes(const QString& string, double width, const TextWidth& widthOf);
    // The string itself when it fits width − 5, else its beginning, "..." and its end, cut
    // from the middle alternately on either side until it fits.
    static QString constrainedStringInCenterToWidthAttributes(const QString& string, double width,
                                                              const TextWidth& widthOf);
    // Whether the string is wider than `width` (no margin).
    static bool willBeTruncatedForWidthAttributes(const QString& string, double width, const TextWidth& widthOf);
};
