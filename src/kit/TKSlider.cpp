/*
 * Implements a slider with a knob on a bar, an optional value box, optional step buttons and a
 * title. Mouse, accessibility and typed input are turned into a value, which is clamped to the
 * limits, stored, shown by moving the knob and then written as text. Storing a value never sends
 * the action; the input handlers do that themselves, so a value set from code stays silent.
 * validateSlider rebuilds the views and resets limits and value, so widths and colours must be set
 * before it and limits after it. While a number is being typed, noValidation_ suspends the clamp.
 */
#include "kit/TKSlider.h"

#include "kit/NGTextView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKSliderGradientView.h"
#include "kit/TKSliderValueField.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Dispatch.h"

#include <QLineEdit>
#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::string_view kIncreaseSelector = "increaseButtonClick:";
constexpr std::string_view kDecreaseSelector = "decreaseButtonClick:";

// Halves away from zero.
double nearest(double value) { return std::round(value); }

ImageView* imageViewNamed(std::string_view name, const Rect& frame)
{
    return new ImageView(frame, Picture::imageNamed(name));
}

// A picture that cannot be found gives a default Size, so the layout goes on without it.
Size imageSize(std::string_view name)
{
    PicturePtr image = Picture::imageNamed(name);
    return image ? image->size() : Size();
}

// The value format is the slider's own configuration (a printf format for one double).
std::string formatDouble(const std::string& format, double value)
{
    char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
#pragma GCC diagnostic pop
    // A negative length reports a formatting error, when the buffer cannot be relied on. Longer
    // text is cut to 127 characters.
    return length < 0 ? std::string() : std::string(buffer);
}

} // namespace

TKSlider::TKSlider(const Rect& frame)
    : Control(frame)
{
    initializeSlider();
}

TKSlider::~TKSlider()
{
    // A pending repeat holds a plain pointer to this slider and must not fire once it is gone.
    Dispatch::cancelPreviousPerformRequests(this);
    // Another object may have become the delegate since, and that link is left alone.
    if (sliderTitle_ && sliderTitle_->textFieldDelegate() == this)
        sliderTitle_->setTextFieldDelegate(nullptr);
}

void TKSlider::initializeSlider()
{
    setContinuous(true);
    valueTextFieldFormat_ = "%.f";
    setShowNegativeValue(true);
}

void TKSlider::awakeFromNib()
{
    const bool german = ServiceUtils::currentLocalization() == QLatin1String("de");
    // Widened before validateSlider, which lays out the bar from this width. The title frame grows
    // by the same 17 further down. Running this method twice would widen both again.
    if (german && nameTextFieldWidthNumber_)
        nameTextFieldWidthNumber_ = *nameTextFieldWidthNumber_ + 17;
    validateSlider();
    if (sliderTitle_) {
        if (german) {
            Rect titleFrame = sliderTitle_->frame();
            titleFrame.size.width += 17;
            sliderTitle_->setFrame(titleFrame);
        }
        // Remembered so that mouseExited can undo the white hover colour.
        sliderTitleDefaultColor_ = sliderTitle_->textColor();
        sliderTitle_->setTextFieldDelegate(this);
    }
}

// Builds the views for the current frame and puts the range back to 0 to 1 with the value at 0.5.
// For a frame of 200 by 24, a name width of 50 and a value width of 30, the bar runs from 50 to
// 154 (200 - 30 - 50 - 16 = 104 wide) and the value box from 158 to 188.
void TKSlider::validateSlider()
{
    const double W = frame().size.width;
    const double H = frame().size.height;
    const double vw = valueTextFieldWidthNumber_.value_or(0);
    const double nw = nameTextFieldWidthNumber_.value_or(0);

    maxValueRange_ = 100;
    minValue_ = 0;
    maxValue_ = 1;
    defaultValue_ = kNoDefaultValue;
    // Comes after the limits because the clamp reads them. If the value is already 0.5 nothing
    // happens here, and the knob is placed by the explicit call near the end.
    setDoubleValue(0.5);

    if (valueTextFieldWidthNumber_) {
        if (valueLabel_) {
            // The old box is detached first so that it cannot report to this slider while it is
            // being removed.
            valueLabel_->setDelegate(nullptr);
            valueLabel_->removeFromSuperviewAndRelease();
        }
        valueLabel_ = new TKSliderValueField(Rect(W - vw - H / 2, -1, vw, H));
        valueLabel_->setDelegate(this);
        if (valueLabel_->valueTextField())
            valueLabel_->valueTextField()->setAccessibilityLabel(accessibleTitle());
        addSubview(valueLabel_);
    }

    if (nameTextFieldWidthNumber_)
        nameLabel_ = std::make_unique<TKAttributedTextField>(Rect(0, 0, nw, H));

    auto* bar = new View(Rect(nw, 0, W - vw - nw - 2 * H / 3, H));
    const double barWidth = bar->frame().size.width;
    const Size left = imageSize("slider_left");
    const Size right = imageSize("slider_right");
    const Size center = imageSize("slider_center");
    // The caps and the centre sit one point off the vertical middle: a tile 8 high in a slider 24
    // high gets y = 16 / 2 - 1 = 7. The centre tile is stretched over the width the caps leave.
    sliderLeftTile_ = imageViewNamed("slider_left", Rect(0, nearest((H - left.height) / 2 - 1), left.width, left.height));
    sliderRightTile_ = imageViewNamed(
        "slider_right", Rect(barWidth - right.width, nearest((H - right.height) / 2 - 1), right.width, right.height));
    sliderCenterTile_ = imageViewNamed("slider_center", Rect(left.width, nearest((H - center.height) / 2 - 1),
                                                             barWidth - left.width - right.width, center.height));
    sliderCenterTile_->setImageScaling(ImageScaling::AxesIndependently);
    // The strip lies over the centre tile and under the end caps.
    bar->addSubview(sliderCenterTile_);
    addGradientViewToView(bar, Rect(1, std::floor((H - 3) / 2), barWidth - 2, 3));
    bar->addSubview(sliderLeftTile_);
    bar->addSubview(sliderRightTile_);
    bar->setHidden(hiddenBackground_);
    replaceBar(bar);

    removeMarker();
    // The notch marks zero, which lies mid-bar only when the value is shown as a signed offset. It
    // is added before the knob so that the knob passes over it.
    if (!showRealValue_ && showNegativeValue_) {
        const Size notch = imageSize("slider_notch");
        const Rect barFrame = bar->frame();
        const double cx = barFrame.origin.x + barFrame.size.width / 2;
        const double cy = barFrame.origin.y + barFrame.size.height / 2;
        sliderMarker_ = imageViewNamed(
            "slider_notch",
            Rect(nearest(cx - notch.width / 2), nearest(cy - notch.height / 2 - 1), notch.width, notch.height));
        addSubview(sliderMarker_);
    }

    // The starting x is provisional; the next call moves the knob to the place of the current
    // value.
    replaceKnob(imageViewNamed("slider_thumb", Rect(H, 0, imageSize("slider_thumb").width, H)));
    validateKnobPositionAnimated(true);

    installTrackingRect();
}

void TKSlider::replaceBar(View* bar)
{
    if (sliderBar_)
        sliderBar_->removeFromSuperviewAndRelease();
    sliderBar_ = bar;
    addSubview(bar);
}

void TKSlider::replaceKnob(ImageView* knob)
{
    if (knob_)
        knob_->removeFromSuperviewAndRelease();
    knob_ = knob;
    addSubview(knob);
}

void TKSlider::removeMarker()
{
    if (sliderMarker_)
        sliderMarker_->removeFromSuperviewAndRelease();
    sliderMarker_ = nullptr;
}

void TKSlider::installTrackingRect()
{
    // A tag of zero means no rectangle is installed. The old one goes first, otherwise each
    // rebuild would leave one more reporting enter and exit. The area is the bounds at the time of
    // this call.
    if (trackingTag_)
        removeTrackingRect(trackingTag_);
    trackingTag_ = addTrackingRect(bounds(), this, false);
}

// --- Value model -------------------------------------------------------------------------------

void TKSlider::setMinValue(double value)
{
    if (showRealValue_ && valueLabel_)
        valueLabel_->setMinIntValue(std::int64_t(value));
    minValue_ = value;
}

void TKSlider::setDoubleValue(double value)
{
    storeValue(value, true);
}

// The comparison is made before clamping: with the value at a maximum of 1, storing 1.5 passes the
// test, is clamped back to 1 and places the knob again. NaN always counts as a change.
void TKSlider::storeValue(double value, bool animated)
{
    if (value != doubleValue_ || std::isnan(value) || std::isnan(doubleValue_)) {
        doubleValue_ = validateDoubleValue(value);
        validateKnobPositionAnimated(animated);
    }
}

double TKSlider::validateDoubleValue(double value) const
{
    if (noValidation_)
        return value;
    // The order of the arguments matters: NaN fails the comparison inside min and comes out as the
    // maximum, and if the limits are crossed the minimum wins.
    return std::max(minValue_, std::min(maxValue_, value));
}

// Gives the position in the range as a whole number from 0 to maxValueRange_ for a value within
// the limits. With limits 0 and 1 and a range of 100, 0.756 gives 76. It is unsigned;
// validateValueLabel subtracts the half for signed display.
long TKSlider::getValueInPerscentsFromValue(double value) const
{
    return long(nearest((value - minValue_) / (maxValue_ - minValue_) * double(maxValueRange_)));
}

// Reads the number as the label shows it. With limits 0 and 1 and a range of 100, -20 in signed
// display means (50 - 20) / 100 = 0.3, while 20 in unsigned display means 0.2.
double TKSlider::getValueFromPerscent(double percent) const
{
    const double range = double(maxValueRange_);
    if (showNegativeValue_)
        return minValue_ + (maxValue_ - minValue_) * (double(maxValueRange_ / 2) + percent) / range;
    return minValue_ + (maxValue_ - minValue_) * percent / range;
}

double TKSlider::valueForXPosition(double x) const
{
    const double value = positionValue(x);
    if (valueStep_ <= 0)
        return value;
    // Steps are counted from zero, not from the minimum: with a step of 0.25, 0.43 snaps to 0.5.
    // The clamp comes last because rounding can overshoot: with a step of 0.4 and a maximum of 1,
    // a value of 1 rounds to 1.2.
    return std::clamp(std::round(value / valueStep_) * valueStep_, minValue_, maxValue_);
}

// Takes x in the slider's coordinates as the wanted centre of the knob, whose travel is the bar
// less one knob width. For a bar from 50 to 154 and a knob 14 wide the centre runs from 57 to 147,
// so x = 102 gives the middle of the range. Positions beyond either end give that limit.
double TKSlider::positionValue(double x) const
{
    const Rect bar = sliderBar_ ? sliderBar_->frame() : Rect();
    const double knobWidth = knob_ ? knob_->frame().size.width : 0;
    const double left = bar.origin.x + knobWidth / 2;
    const double right = bar.origin.x + bar.size.width - knobWidth / 2;
    if (x < left)
        return minValue_;
    if (x > right)
        return maxValue_;
    return minValue_ + (x - left) * (maxValue_ - minValue_) / (bar.size.width - knobWidth);
}

// --- Steps and auto-repeat -----------------------------------------------------------------------

void TKSlider::decrease()
{
    setDoubleValue(std::max(minValue_, steppedValue(-1)));
    // Needed even though moving the knob writes the label too: at a limit the value does not
    // change and the knob code is not reached.
    validateValueLabel();
    // Each step books only the next one, through decreaseButtonClick, which ends the chain when
    // the button is no longer held.
    scheduleRepeat(false);
}

void TKSlider::increase()
{
    setDoubleValue(std::min(maxValue_, steppedValue(1)));
    validateValueLabel();
    scheduleRepeat(true);
}

QString TKSlider::accessibleTitle() const
{
    if (sliderTitle_)
        return QString::fromStdString(sliderTitle_->stringValue());
    return {};
}

// Takes a single step without starting the auto-repeat. At a limit it still returns true but sends
// no action; false means the slider is disabled.
bool TKSlider::accessibleStep(bool up)
{
    if (!isEnabled())
        return false;
    const double before = doubleValue_;
    setDoubleValue(up ? std::min(maxValue_, steppedValue(1)) : std::max(minValue_, steppedValue(-1)));
    validateValueLabel();
    if (doubleValue_ != before)
        sendAction();
    return true;
}

double TKSlider::steppedValue(int direction) const
{
    // Without a step, thirty presses cross the whole range. The result may lie outside the limits,
    // so the callers clamp it.
    if (valueStep_ <= 0)
        return doubleValue_ + direction * (maxValue_ - minValue_) / 30;
    // To the next whole step that way, however far the value lay between two.
    const double steps = doubleValue_ / valueStep_;
    // With a step of 0.25, 0.6 is 2.4 steps, so up gives 0.75 and down gives 0.5. The small
    // tolerance covers rounding errors: a quotient of 2.9999999 counts as 3 and goes up to 4, not
    // to the 3 it practically stands on.
    const double next = direction > 0 ? std::floor(steps + 1e-6) + 1 : std::ceil(steps - 1e-6) - 1;
    return next * valueStep_;
}

// The selector names only label the request, so that cancelRepeat can withdraw one direction by
// name.
void TKSlider::scheduleRepeat(bool increasing)
{
    Dispatch::performAfterDelay(
        this, increasing ? kIncreaseSelector : kDecreaseSelector,
        [this, increasing] { increasing ? increaseButtonClick() : decreaseButtonClick(); },
        std::chrono::duration<double>(kRepeatInterval));
}

void TKSlider::cancelRepeat(bool increasing)
{
    Dispatch::cancelPreviousPerformRequests(this, increasing ? kIncreaseSelector : kDecreaseSelector);
}

void TKSlider::decreaseButtonClick(void*)
{
    // A request that fires after release or during a pause stops here and books no successor.
    // pausedIncreasing_ serves both directions despite its name.
    if (decreaseSelected_ && !pausedIncreasing_)
        decrease();
}

void TKSlider::increaseButtonClick(void*)
{
    if (increaseSelected_ && !pausedIncreasing_)
        increase();
}

// --- Display -------------------------------------------------------------------------------------

void TKSlider::setShowRealValue(bool show)
{
    showRealValue_ = show;
    if (!show && valueLabel_)
        valueLabel_->setMinIntValue(-100);
    if (sliderMarker_)
        sliderMarker_->setHidden(showRealValue_ || !showNegativeValue_);
    // Leaving real values rebuilds the slider, which loses the limits and the value; callers must
    // set them again afterwards. Turning real values on keeps them.
    if (!show)
        validateSlider();
}

// Only shows or hides a marker that exists. A missing one is made by the next validateSlider, and
// the label text changes with its next update.
void TKSlider::setShowNegativeValue(bool show)
{
    showNegativeValue_ = show;
    if (sliderMarker_)
        sliderMarker_->setHidden(showRealValue_ || !showNegativeValue_);
}

void TKSlider::setHiddenBackground(bool hidden)
{
    // Kept as well as applied, because validateSlider makes a new bar and hides it according to
    // this flag.
    hiddenBackground_ = hidden;
    if (sliderBar_)
        sliderBar_->setHidden(hidden);
}

void TKSlider::validateValueLabel()
{
    if (showRealValue_) {
        valueText_ = formatDouble(valueTextFieldFormat_, doubleValue_);
    } else {
        // With limits 0 and 1 and a range of 100, a value of 0.3 gives 30 and is shown as "-20"
        // when signed, and 0.75 is shown as "+25". The middle has its own case because the signed
        // format would print "+0".
        const long percent = getValueInPerscentsFromValue(doubleValue_);
        const long half = long(maxValueRange_ / 2);
        if (!showNegativeValue_) {
            valueText_ = formatDouble(valueTextFieldFormat_, double(percent));
        } else if (percent == half) {
            valueText_ = "0";
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%+ld", percent - half);
            valueText_ = buffer;
        }
    }
    if (valueLabel_)
        valueLabel_->setStringValue(valueText_);
}

void TKSlider::validateKnobPositionAnimated(bool animated)
{
    if (!knob_ || !sliderBar_)
        return;
    const bool savedNoValidation = noValidation_;
    // The knob must stay on the bar even while a typed value outside the limits is stored, so the
    // clamp is switched on for this one call. The flag is then put back, since the end of the
    // method depends on it.
    noValidation_ = false;
    const double v = validateDoubleValue(doubleValue_);
    noValidation_ = savedNoValidation;
    const double t = v - minValue_;
    const double r = maxValue_ - minValue_;
    // Equal limits leave the knob at the start rather than at a position of NaN.
    const double fraction = r != 0 ? t / r : 0.0;
    Rect knobFrame = knob_->frame();
    // The name width is where the bar begins. For a bar 104 wide at 50 and a knob 14 wide, a
    // fraction of 0.5 gives 0.5 * 90 + 50 = 95.
    knobFrame.origin.x =
        nearest(fraction * (sliderBar_->frame().size.width - knobFrame.size.width)) + nameTextFieldWidthNumber_.value_or(0);
    if (animated)
        knob_->animator().setFrame(knobFrame);
    else
        knob_->setFrame(knobFrame);
    // While a number is being typed the label is left alone, otherwise the typed text would be
    // replaced.
    if (!noValidation_)
        validateValueLabel();
}

void TKSlider::validateThumbImage()
{
    if (knob_)
        knob_->setImage(Picture::imageNamed(knobSelected_ ? "slider_thumb_on" : "slider_thumb"));
}

void TKSlider::setKnobSelected(bool selected)
{
    if (knobSelected_ == selected)
        return;
    knobSelected_ = selected;
    validateThumbImage();
}

void TKSlider::validateSliderTiles()
{
    // One check covers all three tiles, because validateSlider makes them together.
    if (!sliderLeftTile_)
        return;
    if (sliderSelected_) {
        sliderLeftTile_->setImage(Picture::imageNamed("adjuster_bar_on_left"));
        sliderCenterTile_->setImage(Picture::imageNamed("adjuster_bar_on_center"));
        sliderRightTile_->setImage(Picture::imageNamed("adjuster_bar_on_right"));
    } else {
        sliderLeftTile_->setImage(Picture::imageNamed("adjuster_bar_left"));
        sliderCenterTile_->setImage(Picture::imageNamed("adjuster_bar_center"));
        sliderRightTile_->setImage(Picture::imageNamed("adjuster_bar_right"));
    }
}

void TKSlider::addGradientViewToView(View* view, const Rect& frame)
{
    auto* strip = new TKSliderGradientView(frame);
    // The hue colours take precedence over the start and end colours and are not reversed. An end
    // colour counts only together with a start colour; without a start colour the strip falls back
    // to two greys.
    if (hasHueGradient_) {
        strip->setColors({Color::deviceRGB(0.6, 0.16, 0.16), Color::deviceRGB(0.6, 0.16, 0.56),
                          Color::deviceRGB(0.14, 0.16, 0.56), Color::deviceRGB(0.007, 0.56, 0.56),
                          Color::deviceRGB(0.03, 0.56, 0.18), Color::deviceRGB(0.56, 0.56, 0.2),
                          Color::deviceRGB(0.56, 0.18, 0.14)});
    } else {
        if (gradientStartColor_) {
            strip->setStartColor(*gradientStartColor_);
            if (gradientEndColor_)
                strip->setEndColor(*gradientEndColor_);
        } else {
            strip->setStartColor(Color::deviceWhite(0.16));
            strip->setEndColor(Color::deviceWhite(0.32));
        }
        if (sliderReverseGradientColors_)
            strip->setAngle(180);
    }
    view->addSubview(strip);
    gradientView_ = strip;
}

// --- Control -------------------------------------------------------------------------------------

void TKSlider::setContinuous(bool continuous)
{
    Control::setContinuous(continuous);
    continue_ = continuous;
}

bool TKSlider::isChangingContinue() const
{
    // An action sent from inside mouseDown sees false here. Those sent during a drag or on release
    // see true, because mouseUp clears the selection flags only after sending.
    return (knobSelected_ || sliderSelected_ || increaseSelected_ || decreaseSelected_) && !beginChanging_;
}

bool TKSlider::pointInView(Point pointInSlider, const View* view) const
{
    if (!view)
        return false;
    return mouseInRect(pointInSlider, convertRectFromView(view->bounds(), view));
}

void TKSlider::setButtonImage(ImageView* button, const std::string& name)
{
    if (button)
        button->setImage(Picture::imageNamed(name));
}

void TKSlider::mouseDown(const Event& event)
{
    beginChanging_ = true;
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    if (pointInView(point, increaseButton_)) {
        setButtonImage(increaseButton_, increaseButtonImageNameSelected_);
        // Must be set before the click method, which does nothing unless its button is marked as
        // held. The same holds for the decrease button.
        increaseSelected_ = true;
        increaseButtonClick();
        sendAction();
    } else if (pointInView(point, decreaseButton_)) {
        setButtonImage(decreaseButton_, decreaseButtonImageNameSelected_);
        decreaseSelected_ = true;
        decreaseButtonClick();
        // The knob is tested before the bar because it lies on top of it.
        sendAction();
    } else if (pointInView(point, knob_)) {
        // Stored directly instead of through setDoubleValue, which would animate; the knob should
        // jump under the pointer at once.
        doubleValue_ = validateDoubleValue(valueForXPosition(point.x));
        setKnobSelected(true);
        validateKnobPositionAnimated(false);
        sendAction();
    } else if (pointInView(point, sliderBar_)) {
        setDoubleValue(valueForXPosition(point.x));
        sendAction();
        sliderSelected_ = true;
    }
    beginChanging_ = false;
}

void TKSlider::buttonDragged(Point point, bool increasing)
{
    ImageView* button = increasing ? increaseButton_ : decreaseButton_;
    const bool inside = pointInView(point, button);
    // Leaving the held button withdraws the pending repeat and shows the button released, but the
    // gesture goes on.
    if (!inside && !pausedIncreasing_) {
        cancelRepeat(increasing);
        pausedIncreasing_ = true;
        setButtonImage(button, increasing ? increaseButtonImageName_ : decreaseButtonImageName_);
    } else if (inside && pausedIncreasing_) {
        // Cleared before the click method, which refuses to step while paused. Coming back
        // therefore steps at once and starts the repeat again.
        pausedIncreasing_ = false;
        setButtonImage(button, increasing ? increaseButtonImageNameSelected_ : decreaseButtonImageNameSelected_);
        increasing ? increaseButtonClick() : decreaseButtonClick();
    }
}

void TKSlider::mouseDragged(const Event& event)
{
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    if (knobSelected_) {
        // Not animated, so that the knob keeps up with the pointer.
        storeValue(valueForXPosition(point.x), false);
        if (continue_)
            sendAction();
        if (selectionCursor_) {
            // Cursor rectangles are switched off so that the window does not replace the drag
            // cursor; mouseUp switches them on again.
            if (Window* w = window())
                w->disableCursorRects();
            selectionCursor_->set();
        }
    } else if (sliderSelected_) {
        // A drag that began on the bar sends no action while it moves; the result is reported on
        // release.
        storeValue(valueForXPosition(point.x), true);
    } else if (increaseSelected_) {
        buttonDragged(point, true);
    } else if (decreaseSelected_) {
        buttonDragged(point, false);
    }
    beginChanging_ = false;
}

void TKSlider::mouseUp(const Event& event)
{
    if (increaseSelected_ || decreaseSelected_) {
        // Noted before the flags are cleared, because the choice of button and image below still
        // needs the direction.
        const bool increasing = increaseSelected_;
        cancelRepeat(increasing);
        sendAction();
        increaseSelected_ = false;
        decreaseSelected_ = false;
        pausedIncreasing_ = false;
        setButtonImage(increasing ? increaseButton_ : decreaseButton_,
                       increasing ? increaseButtonImageName_ : decreaseButtonImageName_);
        lastClickKnobSelected_ = false;
    } else if (knobSelected_ || sliderSelected_) {
        if (selectionCursor_) {
            if (Window* w = window())
                w->enableCursorRects();
            // The cursor serves one gesture and has to be set again for the next.
            selectionCursor_.reset();
            Cursor::arrowCursor()->set();
        }
        // Both clicks must have landed on the knob. A first click on the bar moves the knob under
        // the pointer, so the second hits the knob, and without lastClickKnobSelected_ that would
        // reset the value just chosen.
        if (event.clickCount() == 2 && hasDefaultValue() && lastClickKnobSelected_ && knobSelected_)
            setDoubleValue(defaultValue_);
        else
            lastClickKnobSelected_ = knobSelected_;
        sendAction();
        setKnobSelected(false);
        sliderSelected_ = false;
    } else {
        lastClickKnobSelected_ = false;
    }
    beginChanging_ = false;
}

void TKSlider::mouseEntered(const Event&)
{
    if (sliderTitle_) {
        // Covers a title whose colour was not recorded in awakeFromNib; it must be read before the
        // white is applied.
        if (!sliderTitleDefaultColor_)
            sliderTitleDefaultColor_ = sliderTitle_->textColor();
        sliderTitle_->setTextColor(Color::whiteColor());
    }
    if (valueLabel_)
        valueLabel_->setTextColor(Color::whiteColor());
}

void TKSlider::mouseExited(const Event&)
{
    // With no recorded colour there is nothing to go back to. The value box is given the title's
    // colour, not one of its own.
    if (!sliderTitleDefaultColor_)
        return;
    if (sliderTitle_)
        sliderTitle_->setTextColor(*sliderTitleDefaultColor_);
    if (valueLabel_)
        valueLabel_->setTextColor(*sliderTitleDefaultColor_);
}

// --- Value box and title -------------------------------------------------------------------------

void TKSlider::textFieldValueWasChangedTo(int intValue)
{
    // A number may be out of range while it is being typed, such as the 1 of 15 when the minimum
    // is 10. It is stored as typed, the knob waits at the limit, and the action is sent with the
    // unclamped value.
    noValidation_ = true;
    setDoubleValue(showRealValue_ ? double(intValue) : getValueFromPerscent(intValue));
    noValidation_ = false;
    sendAction();
}

void TKSlider::textFieldValueChangingWasFinished(int intValue)
{
    setDoubleValue(showRealValue_ ? double(intValue) : getValueFromPerscent(intValue));
    // Committing the number just typed unclamped must still bring it within the limits.
    if (const double clamped = validateDoubleValue(doubleValue_); clamped != doubleValue_) {
        doubleValue_ = clamped;
        validateKnobPositionAnimated(true);
    }
    sendAction();
}

// Returns true for the slider's own title even when there is no default to restore, and false for
// any other field.
bool TKSlider::doubleClickFromTextField(TKAttributedTextField* field)
{
    if (!field || field != sliderTitle_)
        return false;
    if (hasDefaultValue()) {
        setDoubleValue(defaultValue_);
        sendAction();
    }
    return true;
}
