#pragma once

#include "kit/TKAttributedTextField.h"
#include "kit/TKAttributedTextFieldDelegate.h"
// The value box hands out its text view inline, so the text view must be complete first.
#include "kit/NGTextView.h"
#include "kit/TKSliderValueField.h"
#include "kit/TKSliderValueFieldDelegate.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Control.h"
#include "platform/appkit/ImageView.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Cursor;
class Event;
class TKSliderGradientView;

// The custom-drawn horizontal slider of the tool panel: a bar of three tiles with a gradient
// strip and an optional centre notch, a knob, minus and plus buttons that repeat while held and
// a value box on the right. Actions go to the control's target; isChangingContinue() tells the
// first action of a gesture from the ones that follow it.
//
// Configured like a nib object: set the outlets, widths and names, then awakeFromNib().
class TKSlider : public Control, public TKAttributedTextFieldDelegate, public TKSliderValueFieldDelegate
{
public:
    // The default value that means "no default".
    static constexpr double kNoDefaultValue = 9223372036854775808.0;
    static constexpr double kRepeatInterval = 0.1;

    explicit TKSlider(const Rect& frame = Rect());
    ~TKSlider() override;

    void awakeFromNib();
    // Resets the value model and builds the parts.
    virtual void validateSlider();

    // Nib configuration. The buttons and the title are the caller's views (usually subviews of
    // the slider or of its superview); the slider keeps them without owning them.
    ImageView* increaseButton() const { return increaseButton_; }
    void setIncreaseButton(ImageView* button) { increaseButton_ = button; }
    ImageView* decreaseButton() const { return decreaseButton_; }
    void setDecreaseButton(ImageView* button) { decreaseButton_ = button; }
    void setIncreaseButtonImageName(std::string name) { increaseButtonImageName_ = std::move(name); }
    void setDecreaseButtonImageName(std::string name) { decreaseButtonImageName_ = std::move(name); }
    void setIncreaseButtonImageNameSelected(std::string name) { increaseButtonImageNameSelected_ = std::move(name); }
    void setDecreaseButtonImageNameSelected(std::string name) { decreaseButtonImageNameSelected_ = std::move(name); }
    void setAdjusterBarAdditionalImageName(std::string name) { adjusterBarAdditionalImageName_ = std::move(name); }
    std::optional<double> valueTextFieldWidthNumber() const { return valueTextFieldWidthNumber_; }
    void setValueTextFieldWidthNumber(std::optional<double> width) { valueTextFieldWidthNumber_ = width; }
    std::optional<double> nameTextFieldWidthNumber() const { return nameTextFieldWidthNumber_; }
    void setNameTextFieldWidthNumber(std::optional<double> width) { nameTextFieldWidthNumber_ = width; }
    TKAttributedTextField* sliderTitle() const { return sliderTitle_; }
    void setSliderTitle(TKAttributedTextField* title) { sliderTitle_ = title; }
    // Made by the layout when there is a title width, and never shown.
    TKAttributedTextField* nameLabel() const { return nameLabel_.get(); }
    void setSliderReverseGradientColors(bool reverse) { sliderReverseGradientColors_ = reverse; }
    void setHasHueGradient(bool hue) { hasHueGradient_ = hue; }
    void setGradientStartColor(std::optional<Color> color) { gradientStartColor_ = std::move(color); }
    void setGradientEndColor(std::optional<Color> color) { gradientEndColor_ = std::move(color); }
    const std::string& valueTextFieldFormat() const { return valueTextFieldFormat_; }
    void setValueTextFieldFormat(std::string format) { valueTextFieldFormat_ = std::move(format); }

    // Value model
    double minValue() const override { return minValue_; }
    void setMinValue(double value);
    double maxValue() const override { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    double doubleValue() const override { return doubleValue_; }
    void setDoubleValue(double value) override;
    double curentValue() const override { return doubleValue_; }
    double defaultValue() const { return defaultValue_; }
    void setDefaultValue(double value) { defaultValue_ = value; }
    bool hasDefaultValue() const { return defaultValue_ != kNoDefaultValue; }
    unsigned long maxValueRange() const override { return maxValueRange_; }
    void setMaxValueRange(unsigned long range) { maxValueRange_ = range; }
    double validateDoubleValue(double value) const;
    long getValueInPerscentsFromValue(double value) const;
    double getValueFromPerscent(double percent) const;
    // With a step above 0 the knob, the bar and the minus and plus buttons move the value in
    // whole steps (the buttons one step at a time); without one the buttons move a thirtieth of
    // the range and the knob any amount.
    double valueStep() const { return valueStep_; }
    void setValueStep(double step) { valueStep_ = step > 0 ? step : 0; }
    bool isNeedSetDoubleValueWithoutValidation() const { return noValidation_; }
    void setNeedSetDoubleValueWithoutValidation(bool set) { noValidation_ = set; }

    // One step of a thirtieth of the range; neither sends the action.
    void decrease();
    void increase();

    AccessibleKind accessibleKind() const override { return AccessibleKind::Slider; }
    // The slider's title when it shows one.
    QString accessibleTitle() const override;
    // One step as a minus or plus button gives, and the action.
    bool accessibleStep(bool up) override;
    double accessibleMinimum() const override { return minValue_; }
    double accessibleMaximum() const override { return maxValue_; }
    void decreaseButtonClick(void* sender = nullptr);
    void increaseButtonClick(void* sender = nullptr);

    // Display
    bool isShowRealValue() const override { return showRealValue_; }
    void setShowRealValue(bool show);
    bool isShowNegativeValue() const override { return showNegativeValue_; }
    void setShowNegativeValue(bool show);
    bool isHiddenBackground() const { return hiddenBackground_; }
    void setHiddenBackground(bool hidden);
    void validateValueLabel();
    virtual void validateKnobPositionAnimated(bool animated);
    virtual void validateThumbImage();
    bool isKnobSelected() const { return knobSelected_; }
    void setKnobSelected(bool selected);
    bool isSliderBarSelected() const { return sliderSelected_; }
    void setSliderBarSelected(bool selected) { sliderSelected_ = selected; }
    virtual void validateSliderTiles();
    void addGradientViewToView(View* view, const Rect& frame);

    // The text last written to the value box (also kept without a box).
    const std::string& valueText() const { return valueText_; }

    // Parts made by the layout.
    View* sliderBar() const { return sliderBar_; }
    ImageView* sliderLeftTile() const { return sliderLeftTile_; }
    ImageView* sliderCenterTile() const { return sliderCenterTile_; }
    ImageView* sliderRightTile() const { return sliderRightTile_; }
    ImageView* sliderMarker() const { return sliderMarker_; }
    ImageView* knob() const { return knob_; }
    // Made by the layout when there is a value width.
    TKSliderValueField* valueLabel() const { return valueLabel_; }
    TKSliderGradientView* gradientView() const { return gradientView_; }

    // Control
    void setContinuous(bool continuous) override;
    bool isChangingContinue() const;
    const std::shared_ptr<Cursor>& selectionCursor() const { return selectionCursor_; }
    void setSelectionCursor(std::shared_ptr<Cursor> cursor) { selectionCursor_ = std::move(cursor); }

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;

    // Value box duties: a typed number, and a committed one.
    void textFieldValueWasChangedTo(int intValue) override;
    void textFieldValueChangingWasFinished(int intValue) override;
    // Title duty: a double click on the slider's own title resets to the default.
    bool doubleClickFromTextField(TKAttributedTextField* field) override;

protected:
    // The position of a point (slider coordinates) as a value.
    double valueForXPosition(double x) const;
    double positionValue(double x) const;
    double steppedValue(int direction) const;
    // Stores the value (validated) when it differs and moves the knob.
    void storeValue(double value, bool animated);
    void replaceKnob(ImageView* knob);
    void replaceBar(View* bar);
    void removeMarker();
    void installTrackingRect();

    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    double doubleValue_ = 0.0;
    double defaultValue_ = kNoDefaultValue;
    unsigned long maxValueRange_ = 100;
    View* sliderBar_ = nullptr;
    ImageView* sliderLeftTile_ = nullptr;
    ImageView* sliderRightTile_ = nullptr;
    ImageView* sliderCenterTile_ = nullptr;
    ImageView* sliderMarker_ = nullptr;
    ImageView* knob_ = nullptr;

private:
    void initializeSlider();
    bool pointInView(Point pointInSlider, const View* view) const;
    void setButtonImage(ImageView* button, const std::string& name);
    void scheduleRepeat(bool increasing);
    void cancelRepeat(bool increasing);
    void buttonDragged(Point point, bool increasing);

    QPointer<ImageView> increaseButton_;
    QPointer<ImageView> decreaseButton_;
    QPointer<TKAttributedTextField> sliderTitle_;
    std::unique_ptr<TKAttributedTextField> nameLabel_;

    bool knobSelected_ = false;
    bool lastClickKnobSelected_ = false;
    bool sliderSelected_ = false;
    bool increaseSelected_ = false;
    bool decreaseSelected_ = false;
    bool pausedIncreasing_ = false;
    bool showNegativeValue_ = false;
    bool showRealValue_ = false;
    bool hiddenBackground_ = false;
    bool continue_ = false;
    bool noValidation_ = false;
    double valueStep_ = 0;
    bool sliderReverseGradientColors_ = false;
    bool hasHueGradient_ = false;
    bool beginChanging_ = false;

    std::string decreaseButtonImageName_;
    std::string increaseButtonImageName_;
    std::string decreaseButtonImageNameSelected_;
    std::string increaseButtonImageNameSelected_;
    std::string adjusterBarAdditionalImageName_;
    std::string valueTextFieldFormat_;
    std::optional<double> valueTextFieldWidthNumber_;
    std::optional<double> nameTextFieldWidthNumber_;
    std::shared_ptr<Cursor> selectionCursor_;
    std::optional<Color> gradientStartColor_;
    std::optional<Color> gradientEndColor_;
    std::optional<Color> sliderTitleDefaultColor_;

    std::string valueText_;
    QPointer<TKSliderValueField> valueLabel_;
    TKSliderGradientView* gradientView_ = nullptr;
    int trackingTag_ = 0;
};
