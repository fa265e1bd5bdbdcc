#pragma once

#include "kit/NGTextViewTextDelegate.h"
#include "kit/TKSliderValueFieldDelegate.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/View.h"
#include "platform/foundation/Dictionary.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

class NGTextView;
class TextField;
struct Notification;

// The value box at the right end of a slider: a slider-value NGTextView in which the user types
// a number. Typed numbers reach the delegate through textFieldValueWasChangedTo, committed and
// clamped ones (announced by the text view's NGTextViewStartIntValueUserDidChange) through
// textFieldValueChangingWasFinished; each box listens only to its own text view. The box hands
// the text view the slider's limits when editing begins. Main thread only.
class TKSliderValueField : public View, public NGTextViewTextDelegate
{
public:
    explicit TKSliderValueField(const Rect& frame = Rect());
    ~TKSliderValueField() override;

    // The slider; not owned.
    TKSliderValueFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TKSliderValueFieldDelegate* delegate) { delegate_ = delegate; }
    NGTextView* valueTextField() const { return valueTextField_; }
    // Replaces the box's text view (the box owns it as its subview).
    void setValueTextField(NGTextView* textView);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    // The visible text; stringValue answers the text view's start value, not that text.
    void setStringValue(const std::string& value);
    std::string stringValue() const;
    Color textColor() const;
    void setTextColor(const Color& color);
    // The text view's lower integer limit.
    void setMinIntValue(std::int64_t value);

    // The limits for the text view: "kMinValue", "kMaxValue" (floats) and "kShowNegativeValue".
    std::optional<Dictionary> getParamsDictionaryForSlider() override;
    void textDidChangeInTextView(NGTextView* textView) override;
    void textFieldValueChangingWasFinished(const Notification& notification);

    // Unused by the slider: a read-only label in place of the editable box, the percent
    // conversion of an earlier box, and its change handler.
    void initializeNonEditableTextField(const Rect& frame);
    TextField* nonEditableTextField() const;
    double getRealValueFromPerscent(double percent) const;
    void textChangedInTextView(const Notification& notification);

private:
    void initializeEditableTextField(const Rect& frame);
    int textIntValue() const;

    QPointer<NGTextView> valueTextField_;
    QPointer<View> nonEditableTextField_; // a TextField
    TKSliderValueFieldDelegate* delegate_ = nullptr;
    bool editable_ = true;
};
