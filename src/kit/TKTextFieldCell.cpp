/*
 * Paints an optional background and, unless the field is being edited, the text over it.
 * titleRectForBounds and the drawing both take their text from displayedText, so the rectangle is
 * measured with the same attributes that are drawn.
 */
#include "kit/TKTextFieldCell.h"

#include <algorithm>

void TKTextFieldCell::setBackgroundStyle(BackgroundStyle style)
{
    backgroundStyle_ = style;
    setNeedsDisplay(true);
}

AttributedString TKTextFieldCell::displayedText() const
{
    AttributedString text = attributedStringValue();
    if (text.empty())
        return text;
    // Laid out from the line origin, the last visible line truncated at its end.
    TextAttributes first = text.attributesAtIndex(0);
    // A first character without a paragraph style starts from a default one; its other attributes
    // are kept.
    ParagraphStyle style = first.paragraphStyle.value_or(ParagraphStyle{});
    style.lineBreakMode = LineBreakMode::TruncatingTail;
    first.paragraphStyle = style;
    text.setAttributes(first, 0, 1);
    if (isHighlighted() && backgroundStyle_ == BackgroundStyle::Dark) {
        for (int i = 0; i < text.length(); ++i) {
            // White is set one character at a time, so that each keeps its own font and other
            // attributes.
            TextAttributes attributes = text.attributesAtIndex(i);
            attributes.foregroundColor = Color::whiteColor();
            text.setAttributes(attributes, i, 1);
        }
    }
    return text;
}

Rect TKTextFieldCell::titleRectForBounds(const Rect& bounds) const
{
    const double inset = isBezeled() ? 3.0 : 2.0;
    // The width stops at zero in bounds narrower than both insets.
    Rect title(bounds.origin.x + inset, bounds.origin.y, std::max(0.0, bounds.size.width - 2 * inset),
               bounds.size.height);
    const double textHeight = displayedText().boundingRectWithSize({title.size.width, title.size.height}).size.height;
    // Text 14 high in bounds 20 high is moved by 3; text that fills the height or exceeds it keeps
    // the full rectangle.
    if (textHeight < title.size.height) {
        title.origin.y = bounds.origin.y + (bounds.size.height - textHeight) / 2;
        title.size.height = textHeight;
    }
    return title;
}

void TKTextFieldCell::drawInteriorWithFrameInView(const Rect& frame)
{
    const AttributedString text = displayedText();
    if (!text.empty())
        text.drawInRect(titleRectForBounds(frame));
}

void TKTextFieldCell::drawRect(const Rect&)
{
    if (drawsBackground() && backgroundColor())
        backgroundColor()->fillRect(bounds());
    if (isEditing())
        return;
    drawInteriorWithFrameInView(bounds());
}
