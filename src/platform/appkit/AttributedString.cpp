/*
 * Stores text as UTF-16 units plus a list of attribute runs, and measures, draws and hit-tests it.
 * These operations flatten the runs into two parallel vectors and pass them to layOut, which
 * builds a fresh QTextLayout on each call, so nothing is cached between calls. The attributes at
 * index 0 supply the paragraph style, base font, shadow and baseline offset for the whole text.
 * Drawing and hit-testing must use the same layout width, or the reported rectangles would drift
 * from the painted glyphs.
 */
#include "platform/appkit/AttributedString.h"

#include "platform/appkit/GraphicsContext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A width at or above this counts as no limit. The tests use >=, so adding the 0.01 of slack in
// drawInRect still leaves it unlimited.
constexpr double kUnlimited = 1e7;

// Natural has no case of its own and shares the default with Left.
Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

// QTextLine is a light handle into its QTextLayout, so it must not outlive the Layout that holds
// both. The top and height are those of the styled line box, which can differ from the font's own
// line height.
struct LaidOutLine
{
    QTextLine line;
    double top = 0.0;
    double height = 0.0;
};

// One layout of the text: lines positioned top-down from y = 0 in a box of `width`.
struct Layout
{
    // Held on the heap so that the line handles stay valid when a Layout is moved or returned.
    std::unique_ptr<QTextLayout> layout;
    std::vector<LaidOutLine> lines;
    double width = 0.0;
    double height = 0.0;
    double usedWidth = 0.0;
};

} // namespace

AttributedString::AttributedString(const std::string& text, TextAttributes attributes)
    : AttributedString(QString::fromStdString(text), std::move(attributes))
{
}

AttributedString::AttributedString(const QString& text, TextAttributes attributes) : text_(text)
{
    // Empty text still gets a zero-length run, so its attributes can be found at index 0.
    runs_.push_back({0, int(text_.size()), std::move(attributes)});
}

void AttributedString::append(const AttributedString& other)
{
    // Must be read before the text grows. Appending "cd" to "ab" shifts the run {0, 2} to {2, 2}.
    const int offset = length();
    text_ += other.text_;
    for (Run run : other.runs_) {
        run.location += offset;
        runs_.push_back(std::move(run));
    }
}

void AttributedString::setAttributes(const TextAttributes& attributes, int location, int length)
{
    // Out-of-range positions are clamped to the text, and a negative length gives an empty range.
    location = std::clamp(location, 0, this->length());
    const int end = std::clamp(location + length, location, this->length());
    std::vector<Run> result;
    // Keeps what each run has before the range and after it, dropping the part inside. With a run
    // {0, 10} and the range [3, 5), the pieces are {0, 3} and {5, 5}, and the new run {3, 2} fills
    // the gap.
    for (const Run& run : runs_) {
        const int runEnd = run.location + run.length;
        if (run.location < location)
            result.push_back({run.location, std::min(runEnd, location) - run.location, run.attributes});
        if (runEnd > end)
            result.push_back({std::max(run.location, end), runEnd - std::max(run.location, end), run.attributes});
    }
    result.push_back({location, end - location, attributes});
    // The new run was added last and has to be moved back into text order.
    std::sort(result.begin(), result.end(), [](const Run& a, const Run& b) { return a.location < b.location; });
    runs_ = std::move(result);
}

TextAttributes AttributedString::attributesAtIndex(int index) const
{
    // Searching from the back lets a later run win where two start at the same index. After
    // appending to an empty string the runs may be {0, 0} and {0, 3}, and index 0 then finds the
    // second. A zero-length run matches just its own location.
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
        if (index >= it->location && (index < it->location + it->length || (it->length == 0 && index == it->location)))
            return it->attributes;
    // An index outside the runs gets the first run's attributes, or the defaults when there are no
    // runs.
    return runs_.empty() ? TextAttributes{} : runs_.front().attributes;
}

namespace {

// Entry i of runAttributes belongs to entry i of ranges. The attributes in `first` set the
// paragraph style and base font, and overrideColor, when given, replaces text and underline
// colours alike for the shadow pass.
Layout layOut(const QString& text, const std::vector<TextAttributes>& runAttributes, const std::vector<std::pair<int, int>>& ranges,
              const TextAttributes& first, double width, const Color* overrideColor = nullptr)
{
    Layout result;
    result.width = width;
    const ParagraphStyle style = first.paragraphStyle.value_or(ParagraphStyle{});
    const Font baseFont = first.font.value_or(Font());

    // QTextLayout breaks lines at the Unicode line separator, not at '\n'. The swap is one unit
    // for one, so the run ranges still fit.
    QString laidText = text;
    laidText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    result.layout = std::make_unique<QTextLayout>(laidText, baseFont.qFont());
    QTextOption option(qtAlignment(style.alignment));
    // ManualWrap breaks just at the separators. The >= test relies on the truncating modes coming
    // last in LineBreakMode.
    option.setWrapMode(width >= kUnlimited || style.lineBreakMode == LineBreakMode::Clipping
                               || style.lineBreakMode >= LineBreakMode::TruncatingHead
                           ? QTextOption::ManualWrap
                       : style.lineBreakMode == LineBreakMode::CharWrapping ? QTextOption::WrapAnywhere
                                                                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.layout->setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const TextAttributes& a = runAttributes[i];
        QTextCharFormat format;
        QFont font = a.font.value_or(baseFont).qFont();
        if (a.kern != 0.0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, a.kern);
        format.setFont(font);
        const Color foreground = overrideColor ? *overrideColor : a.foregroundColor.value_or(Color::blackColor());
        format.setForeground(foreground.qColor());
        if (a.underlineStyle != UnderlineStyleNone) {
            format.setFontUnderline(true);
            format.setUnderlineColor(overrideColor ? foreground.qColor()
                                                   : a.underlineColor.value_or(foreground).qColor());
        }
        formats.append({ranges[i].first, ranges[i].second, format});
    }
    result.layout->setFormats(formats);

    result.layout->beginLayout();
    double top = 0.0;
    bool firstLine = true;
    while (true) {
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        const double indent = firstLine ? style.firstLineHeadIndent : style.headIndent;
        // Indents narrow the line: a width of 100 with indent 20 and tail indent 10 leaves 70. The
        // floor of 1 keeps the width positive when the indents use up the whole box.
        const double available = width >= kUnlimited ? kUnlimited : std::max(1.0, width - indent - style.tailIndent);
        line.setLineWidth(available);
        // The multiple is applied first, then the minimum, then the maximum, so the maximum wins.
        // A natural height of 15 with multiple 2 and maximum 24 gives 30, then 24. Negative
        // leading is ignored.
        double natural = line.ascent() + line.descent() + std::max(0.0, double(line.leading()));
        double height = natural;
        if (style.lineHeightMultiple > 0.0)
            height *= style.lineHeightMultiple;
        if (style.minimumLineHeight > 0.0)
            height = std::max(height, style.minimumLineHeight);
        if (style.maximumLineHeight > 0.0)
            height = std::min(height, style.maximumLineHeight);
        // Spacing goes between lines and is part of no line's box, so a single line measures
        // without it.
        if (!firstLine)
            top += style.lineSpacing;
        // The baseline keeps its distance from the bottom of the line when the height changes.
        line.setPosition(QPointF(indent, top + height - line.descent() - line.ascent()));
        result.lines.push_back({line, top, height});
        // Uses the text's own width rather than the box's, so centred text does not measure as
        // wide as its box.
        result.usedWidth = std::max(result.usedWidth, indent + line.naturalTextWidth());
        top += height;
        firstLine = false;
    }
    result.layout->endLayout();
    result.height = top;
    return result;
}

} // namespace

Size AttributedString::size() const
{
    // A zero width means no wrapping, so lines end just at newlines.
    const Rect r = boundingRectWithSize({0, 0});
    return r.size;
}

Rect AttributedString::boundingRectWithSize(Size size) const
{
    if (text_.isEmpty())
        return Rect(0, 0, 0, 0);
    std::vector<TextAttributes> attributes;
    std::vector<std::pair<int, int>> ranges;
    for (const Run& run : runs_) {
        attributes.push_back(run.attributes);
        ranges.emplace_back(run.location, run.length);
    }
    // Zero or negative widths are taken as unlimited.
    const double width = size.width > 0.0 ? size.width : kUnlimited;
    const Layout layout = layOut(text_, attributes, ranges, attributesAtIndex(0), width);
    return Rect(0, 0, layout.usedWidth, layout.height);
}

void AttributedString::drawAtPoint(Point point) const
{
    drawInRect(Rect(point, size()));
}

void AttributedString::drawInRect(const Rect& rect) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || text_.isEmpty())
        return;
    std::vector<TextAttributes> attributes;
    std::vector<std::pair<int, int>> ranges;
    for (const Run& run : runs_) {
        attributes.push_back(run.attributes);
        ranges.emplace_back(run.location, run.length);
    }
    const TextAttributes first = attributesAtIndex(0);
    const Rect box = rect.standardized();
    // Drawing at a point lays out without wrapping, as measured.
    const double width = box.width() > 0.0 ? box.width() : kUnlimited;
    // The extra 0.01 leaves slack for rounding when the box is exactly as wide as the measured
    // text. Hit-testing adds the same amount.
    const Layout layout = layOut(text_, attributes, ranges, first, width + 0.01);
    const double baselineShift = first.baselineOffset;

    context->drawUpright(box, [&](QPainter& painter, const QRectF& target) {
        painter.save();
        // The two-unit margin leaves room for glyphs that reach slightly past the box.
        // Intersecting keeps any clip already in force, and restore() undoes this one.
        painter.setClipRect(target.adjusted(-2, -2, 2, 2), Qt::IntersectClip);
        // y grows down here, so a positive offset raises the text.
        const QPointF origin(target.x(), target.y() - baselineShift);
        // Colours are baked into the layout's formats, so the shadow needs a layout of its own. It
        // is painted first so that the text covers it.
        if (first.shadow && first.shadow->color.alphaComponent() > 0.0) {
            // The same lines in the shadow colour, moved by the offset (y down in Qt).
            const Layout shadow = layOut(text_, attributes, ranges, first, width + 0.01, &first.shadow->color);
            shadow.layout->draw(&painter, origin + QPointF(first.shadow->offset.width, -first.shadow->offset.height));
        }
        layout.layout->draw(&painter, origin);
        painter.restore();
    });
}

namespace {

Layout layOutForHitTesting(const QString& text, const std::vector<TextAttributes>& attributes,
                           const std::vector<std::pair<int, int>>& ranges, const TextAttributes& first, double width)
{
    // As drawInRect lays out.
    return layOut(text, attributes, ranges, first, width > 0.0 ? width + 0.01 : kUnlimited);
}

} // namespace

// Both vectors are appended to in step, which keeps their indices matched for layOut.
void AttributedString::collectRuns(std::vector<TextAttributes>& attributes,
                                  std::vector<std::pair<int, int>>& ranges) const
{
    for (const Run& run : runs_) {
        attributes.push_back(run.attributes);
        ranges.emplace_back(run.location, run.length);
    }
}

std::vector<Rect> AttributedString::rectsForCharacterRange(int location, int length, double width) const
{
    std::vector<Rect> rects;
    if (text_.isEmpty() || length <= 0)
        return rects;
    std::vector<TextAttributes> attributes;
    std::vector<std::pair<int, int>> ranges;
    collectRuns(attributes, ranges);
    const Layout layout = layOutForHitTesting(text_, attributes, ranges, attributesAtIndex(0), width);
    const int start = std::clamp(location, 0, this->length());
    const int end = std::clamp(location + length, start, this->length());
    for (const LaidOutLine& laid : layout.lines) {
        const int lineStart = laid.line.textStart();
        const int lineEnd = lineStart + laid.line.textLength();
        // Intersects the half-open range with the line. For lines [0, 5) and [5, 9), the range [3,
        // 7) yields [3, 5) and [5, 7), hence two rectangles.
        const int from = std::max(start, lineStart);
        const int to = std::min(end, lineEnd);
        if (from >= to)
            continue;
        const double x1 = laid.line.cursorToX(from);
        const double x2 = laid.line.cursorToX(to);
        // In right-to-left text the end lies left of the start, hence the minimum and the absolute
        // value.
        rects.emplace_back(std::min(x1, x2), laid.top, std::abs(x2 - x1), laid.height);
    }
    return rects;
}

int AttributedString::characterIndexAtPoint(Point pointFromTopLeft, double width) const
{
    if (text_.isEmpty())
        return -1;
    std::vector<TextAttributes> attributes;
    std::vector<std::pair<int, int>> ranges;
    collectRuns(attributes, ranges);
    const Layout layout = layOutForHitTesting(text_, attributes, ranges, attributesAtIndex(0), width);
    for (const LaidOutLine& laid : layout.lines) {
        // The top edge belongs to the line and the bottom edge does not, so touching lines never
        // both match. A point in the spacing between lines matches none and ends at -1.
        if (pointFromTopLeft.y < laid.top || pointFromTopLeft.y >= laid.top + laid.height)
            continue;
        const double left = laid.line.cursorToX(laid.line.textStart());
        const double right = left + laid.line.naturalTextWidth();
        if (pointFromTopLeft.x < left || pointFromTopLeft.x >= right)
            return -1;
        // The character whose box holds the point, not the nearest caret position.
        for (int i = laid.line.textStart(); i < laid.line.textStart() + laid.line.textLength(); ++i) {
            // Neighbouring caret positions bound a character, in either order depending on text
            // direction. Where both are equal the interval is empty and cannot match.
            const double a = laid.line.cursorToX(i);
            const double b = laid.line.cursorToX(i + 1);
            if (pointFromTopLeft.x >= std::min(a, b) && pointFromTopLeft.x < std::max(a, b))
                return i;
        }
        return -1;
    }
    return -1;
}
