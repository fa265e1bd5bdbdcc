/*
 * Builds a label's text from a localisation key and default styling, and keeps that styling when
 * the text or colour changes. The styled text is rebuilt behind an initialised flag, which setting
 * a new string clears. Attributes are read from the first character and applied to the whole
 * string, so mixed styling within one label is not kept. Side lines are placed from the measured
 * width of the finished text.
 */
#include "kit/TKAttributedTextField.h"

#include "kit/NGView.h"
#include "kit/TKAttributedTextFieldDelegate.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"

#include <cmath>

namespace {

std::string localized(const std::string& key)
{
    return Bundle::mainBundle().localizedString(QString::fromStdString(key)).toStdString();
}

// `over`'s attributes win where both name one.
TextAttributes mergedOver(TextAttributes base, const TextAttributes& over)
{
    if (over.font)
        base.font = over.font;
    if (over.foregroundColor)
        base.foregroundColor = over.foregroundColor;
    if (over.shadow)
        base.shadow = over.shadow;
    if (over.underlineStyle != UnderlineStyleNone)
        base.underlineStyle = over.underlineStyle;
    if (over.underlineColor)
        base.underlineColor = over.underlineColor;
    if (over.paragraphStyle)
        base.paragraphStyle = over.paragraphStyle;
    if (over.baselineOffset != 0.0)
        base.baselineOffset = over.baselineOffset;
    if (over.kern != 0.0)
        base.kern = over.kern;
    return base;
}

} // namespace

void TKAttributedTextField::awakeFromNib()
{
    if (!wantsLayer())
        setWantsLayer(true);
    // Must precede addSideLines(), which measures the localised, styled text.
    customInitialization();
    localizePlaceholder();
    addSideLines();
}

void TKAttributedTextField::customInitialization()
{
    const AttributedString current = attributedStringValue();
    // An empty text returns without setting the flag, so the styling still happens once there is
    // text.
    if (initialized_ || current.empty())
        return;
    TextAttributes attributes;
    if (!noNeedShadow_)
        attributes.shadow = Shadow{Color::deviceWhite(0, 0.5), Size{1, -1}};
    if (underlineText_) {
        attributes.underlineStyle = UnderlineStyleSingle;
        attributes.underlineColor = textColor();
    }
    // The defaults go in as the base: a shadow or underline already present on the text wins over
    // the ones made above.
    attributes = mergedOver(attributes, current.attributesAtIndex(0));
    setAttributedStringValue(AttributedString(localized(current.string()), attributes));
    initialized_ = true;
    setNeedsDisplay(true);
}

void TKAttributedTextField::localizePlaceholder()
{
    if (!placeholderString().empty())
        setPlaceholderString(localized(placeholderString()));
}

void TKAttributedTextField::setStringValue(const std::string& value)
{
    TextField::setStringValue(localized(value));
    // Without clearing the flag, customInitialization() would return at once and the new text
    // would stay unstyled.
    initialized_ = false;
    customInitialization();
}

void TKAttributedTextField::setTextColor(const Color& color)
{
    // Taken before the base class changes the colour, so the attributes restored below are those
    // the text had until now.
    const AttributedString current = attributedStringValue();
    TextField::setTextColor(color);
    if (current.empty())
        return;
    TextAttributes attributes = current.attributesAtIndex(0);
    attributes.foregroundColor = color;
    // Uses the text as it stands, without another localisation lookup.
    setAttributedStringValue(AttributedString(current.qString(), attributes));
}

Size TKAttributedTextField::textSize() const
{
    return attributedStringValue().boundingRectWithSize(frame().size).size;
}

Color TKAttributedTextField::horisontalLineColor()
{
    return Color::calibratedWhite(0.1, 1.0);
}

void TKAttributedTextField::addSideLines()
{
    // The positions below assume equal space on both sides, which holds only for centred text.
    if (!drawHorizontalLine_ || alignment() != TextAlignment::Center || stringValue().empty())
        return;
    const double textWidth = textSize().width;
    // Leaves 2 points clear on either side of the text. In a field 200 wide with text 100 wide the
    // gap is 50 - 2 = 48: one line covers 0 to 48, the other starts at 100 + 48 + 4 = 152 and ends
    // at 200.
    const double gap = std::round((frame().size.width - textWidth) / 2) - 2;
    // Text that leaves less than 5 points in total has no room for lines.
    if (gap <= 0)
        return;
    const double y = std::floor(frame().size.height / 2);
    for (const double x : {0.0, textWidth + gap + 4}) {
        auto* line = new NGView(Rect(x, y, gap, 1));
        line->setBackgroundColor(horisontalLineColor());
        addSubview(line);
    }
}

void TKAttributedTextField::mouseUp(const Event& event)
{
    // The base class sees the click unless the delegate reports it as handled, so a delegate that
    // answers false leaves normal behaviour intact.
    if (event.clickCount() == 2 && textFieldDelegate_ && textFieldDelegate_->doubleClickFromTextField(this))
        return;
    TextField::mouseUp(event);
}
