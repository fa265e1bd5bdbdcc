#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/graphics/Rect.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

enum class TextAlignment { Left, Right, Center, Justified, Natural };
enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

struct ParagraphStyle
{
    TextAlignment alignment = TextAlignment::Natural;
    double firstLineHeadIndent = 0.0;
    double headIndent = 0.0;
    double tailIndent = 0.0;
    double lineSpacing = 0.0;
    double minimumLineHeight = 0.0; // 0: no minimum
    double maximumLineHeight = 0.0; // 0: no maximum
    double lineHeightMultiple = 0.0; // 0: the font's own
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
};

struct Shadow
{
    Color color = Color::blackColor().withAlphaComponent(1.0 / 3.0);
    Size offset;             // y up: (1, -1) is right and down
    double blurRadius = 0.0; // drawn sharp; the offset copy carries the look
};

enum UnderlineStyle { UnderlineStyleNone = 0, UnderlineStyleSingle = 1, UnderlineStyleThick = 2 };

// The attributes of a run of text; unset ones take the defaults (the system font at 12 px,
// black, no shadow, natural alignment).
struct TextAttributes
{
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Shadow> shadow;
    int underlineStyle = UnderlineStyleNone;
    std::optional<Color> underlineColor;
    std::optional<ParagraphStyle> paragraphStyle;
    double baselineOffset = 0.0;
    double kern = 0.0;
    // A link run's target (the link attribute); drawn like any other text.
    std::optional<std::string> link;
};

// Text with attributes per range (ranges count UTF-16 units, as the system's strings do).
// Measuring and drawing lay the text out in lines; the paragraph style of the first
// character governs the whole text.
class AttributedString
{
public:
    AttributedString() = default;
    explicit AttributedString(const std::string& text, TextAttributes attributes = {});
    AttributedString(const char* text, TextAttributes attributes = {})
        : AttributedString(std::string(text), std::move(attributes))
    {
    }
    AttributedString(const QString& text, TextAttributes attributes = {});

    std::string string() const { return text_.toStdString(); }
    const QString& qString() const { return text_; }
    int length() const { return int(text_.size()); }
    bool empty() const { return text_.isEmpty(); }

    void append(const AttributedString& other);
    // Replaces the attributes of [location, location + length).
    void setAttributes(const TextAttributes& attributes, int location, int length);
    TextAttributes attributesAtIndex(int index) const;

    // The size of the text laid out without a width limit.
    Size size() const;
    // The rectangle the text needs when wrapped at `size.width` (no limit when 0); the origin
    // is (0, 0). Height is not limited by `size.height`.
    Rect boundingRectWithSize(Size size) const;
    double heightForWidth(double width) const { return boundingRectWithSize({width, 0}).size.height; }

    // Draws into the current GraphicsContext: from the top of `rect`, clipped to it.
    void drawInRect(const Rect& rect) const;
    // Draws with the text's bounding box at `point` (its bottom-left in y-up space).
    void drawAtPoint(Point point) const;

    // Hit-testing the text laid out as drawInRect lays it out in a box of `width` (0: no
    // wrapping), in coordinates with the origin at the box's top left and y growing down:
    // the rectangles of a character range, one per line it touches, in text order; and the
    // index of the character under a point, -1 when no character is there.
    std::vector<Rect> rectsForCharacterRange(int location, int length, double width) const;
    int characterIndexAtPoint(Point pointFromTopLeft, double width) const;

private:
    struct Run
    {
        int location = 0;
        int length = 0;
        TextAttributes attributes;
    };

    // The runs' attributes and ranges, side by side, as the layout takes them.
    void collectRuns(std::vector<TextAttributes>& attributes, std::vector<std::pair<int, int>>& ranges) const;

    std::vector<Run> runs_;
    QString text_;
};
