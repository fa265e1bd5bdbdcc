/*
 * Wraps an NGTextView as the number box of a slider and passes text and colours through to it.
 * Typing arrives by the text delegate call and a finished edit by notification; both are parsed by
 * textIntValue and forwarded to the slider delegate. In the other direction the text view asks
 * here for its limits, which are worked out from the delegate's answers. Without a delegate
 * nothing is reported and no limits are given.
 */
#include "kit/TKSliderValueField.h"

#include "kit/NGTextView.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLineEdit>

#include <cmath>

namespace {

Font boxFont()
{
    return Font::fontWithNameSize("Myriad Pro", 13);
}

} // namespace

TKSliderValueField::TKSliderValueField(const Rect& frame) : View(frame)
{
    initializeEditableTextField(frame);
}

TKSliderValueField::~TKSliderValueField()
{
    // The observer's lambda captures this, so it must be gone before the box is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TKSliderValueField::initializeEditableTextField(const Rect& frame)
{
    const double w = frame.width();
    const double h = frame.height();
    // The view starts 3 left of the box and is 6 wider, so it overhangs both sides equally. For a
    // height of 20, (20 - 13) / 2 = 3.5 rounds to a y of 4.
    auto* textView = new NGTextView(Rect(-3, std::round((h - 13) / 2), w + 6, 15));
    textView->setFont(boxFont());
    textView->setStyle(NGTextView::SliderValue);
    textView->setTextColor(Color::calibratedWhite(0.682));
    // Starting limits, in force until the text view is given the slider's own.
    textView->setMinIntValue(-100);
    textView->setMaxIntValue(20000);
    textView->setAlignment(TextAlignment::Right);
    textView->setInsertionPointColor(Color::whiteColor());
    textView->setTextContainerInset({0, 2});
    setValueTextField(textView);

    // No sender is named here, so the handler itself has to check which text view the notification
    // came from.
    NotificationCenter::defaultCenter().addObserver(
        this, NGTextViewStartIntValueUserDidChange,
        [this](const Notification& notification) { textFieldValueChangingWasFinished(notification); });
}

void TKSliderValueField::setValueTextField(NGTextView* textView)
{
    // Setting the current view again must stop here, or the code below would release the very view
    // it goes on to install.
    if (textView == valueTextField_)
        return;
    if (valueTextField_)
        valueTextField_->removeFromSuperviewAndRelease();
    valueTextField_ = textView;
    if (textView) {
        textView->setTextDelegate(this);
        addSubview(textView);
    }
}

void TKSliderValueField::setStringValue(const std::string& value)
{
    if (valueTextField_)
        valueTextField_->setStringValue(value);
    setNeedsDisplay(true);
}

std::string TKSliderValueField::stringValue() const
{
    return valueTextField_ ? valueTextField_->stringValue() : std::string();
}

Color TKSliderValueField::textColor() const
{
    // The fallback is the same grey that the text view is given when it is built.
    if (valueTextField_ && valueTextField_->color())
        return *valueTextField_->color();
    return Color::calibratedWhite(0.682);
}

void TKSliderValueField::setTextColor(const Color& color)
{
    if (valueTextField_)
        valueTextField_->setTextColor(color);
    setNeedsDisplay(true);
}

void TKSliderValueField::setMinIntValue(std::int64_t value)
{
    if (valueTextField_)
        valueTextField_->setMinIntValue(value);
}

std::optional<Dictionary> TKSliderValueField::getParamsDictionaryForSlider()
{
    if (!delegate_)
        return std::nullopt;
    float minValue = 0;
    float maxValue = 0;
    // The range is unsigned, so it becomes a float before it is negated below; an odd range also
    // keeps its half, 25 giving -12.5 to 12.5.
    const auto range = float(delegate_->maxValueRange());
    // Real display wins over the signed one when both are on. With a range of 100, signed display
    // gives -50 to 50 and plain display 0 to 100; real display ignores the range and takes the
    // slider's own minimum and maximum.
    if (delegate_->isShowRealValue()) {
        // The signed real display shows the same limits, only with a sign.
        minValue = float(delegate_->minValue());
        maxValue = float(delegate_->maxValue());
    } else if (delegate_->isShowNegativeValue()) {
        minValue = -range / 2;
        maxValue = range / 2;
    } else {
        maxValue = range;
    }
    return Dictionary{{"kMinValue", minValue},
                      {"kMaxValue", maxValue},
                      {"kShowNegativeValue", delegate_->isShowNegativeValue()}};
}

// Parses string() rather than stringValue(), which answers the start value and would miss what the
// user has typed. Without a text view the number is 0.
int TKSliderValueField::textIntValue() const
{
    return valueTextField_ ? NGTextView::intValueOfString(QString::fromStdString(valueTextField_->string())) : 0;
}

void TKSliderValueField::textDidChangeInTextView(NGTextView*)
{
    if (delegate_)
        delegate_->textFieldValueWasChangedTo(textIntValue());
}

void TKSliderValueField::textFieldValueChangingWasFinished(const Notification& notification)
{
    // Other boxes' text views post the same notification; without this test their numbers would be
    // reported to this slider.
    if (!valueTextField_ || notification.object.qobject() != valueTextField_.data())
        return;
    if (delegate_)
        delegate_->textFieldValueChangingWasFinished(textIntValue());
}

void TKSliderValueField::initializeNonEditableTextField(const Rect& frame)
{
    auto* field = TextField::labelWithString("100", Rect(0, std::round((frame.height() - 13) / 2), frame.width(), 15));
    field->setEditable(false);
    field->setSelectable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setAlignment(TextAlignment::Right);
    field->setFont(boxFont());
    field->setTextColor(Color::whiteColor());
    // An earlier label is taken out first, so repeated calls do not stack labels.
    if (nonEditableTextField_)
        nonEditableTextField_->removeFromSuperviewAndRelease();
    nonEditableTextField_ = field;
    addSubview(field);
}

TextField* TKSliderValueField::nonEditableTextField() const
{
    // The cast relies on initializeNonEditableTextField being the one place that fills this
    // pointer, with a TextField.
    return static_cast<TextField*>(nonEditableTextField_.data());
}

// Maps a percentage onto the slider's limits; signed display shifts it by half the span so that 0
// means the middle. For limits 0 to 200, 25 gives 50; signed, -50 gives 0 and 50 gives 200.
double TKSliderValueField::getRealValueFromPerscent(double percent) const
{
    if (!delegate_)
        return 0;
    const double span = delegate_->maxValue() - delegate_->minValue();
    double value = delegate_->minValue() + span * percent / 100;
    if (delegate_->isShowNegativeValue())
        value += span / 2;
    return value;
}

void TKSliderValueField::textChangedInTextView(const Notification& notification)
{
    if (!delegate_ || !valueTextField_ || notification.object.qobject() != valueTextField_.data())
        return;
    const int typed = textIntValue();
    const double value = delegate_->isShowRealValue() ? typed : getRealValueFromPerscent(typed);
    // The comparison uses the full double, so a number equal to the current value is not reported
    // again.
    if (value != delegate_->curentValue())
        delegate_->textFieldValueWasChangedTo(int(value));
}
