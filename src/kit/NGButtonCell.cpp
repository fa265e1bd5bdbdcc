/*
 * Builds localised, shadowed titles for a button and keeps both of its titles in that look. Both
 * setters pass their key to makeTitle(), which looks it up in the main bundle and styles the
 * result with the button's alignment, font and offsets as they are at that moment. A changed
 * offset therefore shows once a title is set again or initialize() runs.
 */
#include "kit/NGButtonCell.h"

#include "platform/foundation/Bundle.h"

NGButtonCell::NGButtonCell(const Rect& frame) : Button(frame)
{
    initialize();
}

void NGButtonCell::awakeFromNib()
{
    initialize();
}

void NGButtonCell::initialize()
{
    // Read before setTitle() replaces it, so the same key serves both titles when no alternate one
    // is set.
    const std::string currentTitle = title();
    setTitle(currentTitle);
    setAlternateTitle(alternateTitle().empty() ? currentTitle : alternateTitle());
}

TextAttributes NGButtonCell::titleAttributes(TextAlignment alignment, double firstLineHeadIndent, Size shadowOffset,
                                             const Color& color, const Font& font, double baselineOffset)
{
    ParagraphStyle paragraph;
    paragraph.alignment = alignment;
    paragraph.firstLineHeadIndent = firstLineHeadIndent;
    paragraph.lineSpacing = 0.1;
    paragraph.maximumLineHeight = 13;

    Shadow shadow;
    shadow.color = Color::deviceWhite(0, 0.5);
    shadow.offset = shadowOffset;

    TextAttributes attributes;
    attributes.paragraphStyle = paragraph;
    attributes.shadow = shadow;
    attributes.foregroundColor = color;
    attributes.font = font;
    attributes.baselineOffset = float(baselineOffset);
    return attributes;
}

AttributedString NGButtonCell::makeTitle(const std::string& key, const Color& color) const
{
    return AttributedString(Bundle::mainBundle().localizedString(QString::fromStdString(key)),
                            titleAttributes(alignment(), horizontalOffset_, Size(1, -1), color, font(), baselineOffset_));
}

void NGButtonCell::setTitle(const std::string& key)
{
    setAttributedTitle(makeTitle(key, Color::calibratedWhite(0.95, 1.0)));
}

void NGButtonCell::setAlternateTitle(const std::string& key)
{
    setAttributedAlternateTitle(makeTitle(key, Color::calibratedRGB(1.0, 0.82, 0.0, 1.0)));
}
