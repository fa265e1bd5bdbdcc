/*
 * Builds the crop bar on first use and turns its controls into calls on the image view and the
 * delegate. The angle is held in two parts, the straighten slider's value and savedAngle90_:
 * dragging the slider adds them, while quarter turns, restored states and angle notifications
 * split a whole angle back into them. Turns and flips note the earlier state before they touch the
 * view, then hand it to the delegate. Typed crop sizes pull each other along while a proportion is
 * in force. The observers and the click monitor capture the panel, so they must be gone before it
 * is destroyed.
 */
#include "editor/DrawingToolbarCropPanel.h"

#include "editor/DrawingToolbarControllerSupport.h"

#include "canvas/TKImageView.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/NGView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKButton.h"
#include "kit/TKPopoverWindow.h"
#include "kit/TKPopoverWindowController.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>

namespace {

// Controls of different heights share one centre line at y = 27: a field runs from 13 for 28, a
// button from 12 for 30, the slider from 15 for 24 and Apply from 11 for 32. A new control needs
// an offset from kRowTop that keeps this.
constexpr double kButtonSide = 30;
constexpr double kFieldWidth = 58;
constexpr double kRowTop = 13;
constexpr double kRowHeight = 28;

QString localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

using toolpanel::retinaScale;

// Both faces are drawn at the frame's size, the normal one and the one shown while pressed, so a
// button resized later would need new ones.
template <class Action>
Button* makeIconButton(View* parent, const Rect& frame, const std::string& icon, const char* toolTipKey, Action action)
{
    auto* button = new Button(frame);
    button->setButtonType(ButtonType::MomentaryPushIn);
    button->setImagePosition(ImagePosition::ImageOnly);
    button->setImage(toolpanel::toolFace(frame.size, icon, false));
    button->setAlternateImage(toolpanel::toolFace(frame.size, icon, true));
    button->setToolTip(localized(toolTipKey));
    button->setAction(std::move(action));
    parent->addSubview(button);
    return button;
}

// The button is constructed in its nib-loading mode, so awakeFromNib() is called by hand once the
// image name, font and title are in place. The title key is passed as it stands, without
// localized().
template <class Action>
NGButton* makeTitledButton(View* parent, const Rect& frame, const char* titleKey, Action action)
{
    auto* button = new NGButton(frame, NGButton::NibLoading{});
    button->setButtonType(ButtonType::MomentaryPushIn);
    button->setThreePartImageName("toolbar_btn");
    button->setAlignment(TextAlignment::Center);
    button->setFont(Font::systemFontOfSize(11));
    button->setTitle(titleKey);
    button->awakeFromNib();
    button->setAction(std::move(action));
    parent->addSubview(button);
    return button;
}

NGTextView* makeField(View* parent, const Rect& frame, NGTextView::Style style)
{
    auto* field = new NGTextView(frame);
    field->setStyle(style);
    field->setTextColor(Color::calibratedWhite(0.9));
    field->setAlignment(TextAlignment::Center);
    parent->addSubview(field);
    return field;
}

// Rounded to a whole number in single precision, halves away from zero.
double roundF(double v)
{
    // Narrowing to float comes first and can tip a value over the half: 0.49999999999 becomes 0.5f
    // and rounds to 1, where rounding the double would give 0.
    return std::round(float(v));
}

// The angle to a tenth of a degree: "0°", "12°", "-2.5°".
QString angleText(double degrees)
{
    const double tenths = std::round(degrees * 10);
    // Catches negative zero as well: -0.04 rounds to -0 tenths, compares equal to 0 and is shown
    // without a minus sign.
    if (tenths == 0)
        return QStringLiteral("0°");
    // Whole degrees drop the decimal: 12.04 gives 120 tenths and "12°", while -2.5 gives -25
    // tenths, which leaves a remainder and keeps its digit.
    if (std::fmod(tenths, 10) == 0)
        return QStringLiteral("%1°").arg(long(tenths / 10));
    return QStringLiteral("%1°").arg(tenths / 10, 0, 'f', 1);
}

} // namespace

DrawingToolbarCropPanel::DrawingToolbarCropPanel() = default;

// The monitor and the observers go first, since their callbacks use this panel. The bar belongs to
// the panel and is deleted here, or skipped if cropToolbar() was never called.
DrawingToolbarCropPanel::~DrawingToolbarCropPanel()
{
    removeMonitors();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (NGView* view = view_) {
        view->removeFromSuperview();
        delete view;
    }
}

// May be null. The methods below take a local copy and test it before they use it.
TKImageView* DrawingToolbarCropPanel::imageView() const
{
    return imageView_.data();
}

void DrawingToolbarCropPanel::setImageView(TKImageView* imageView)
{
    if (imageView == imageView_)
        return;
    imageView_ = imageView;
    // The old registration is removed first, so changing views never leaves two handlers answering
    // one notification.
    NotificationCenter::defaultCenter().removeObserver(this, kAngleDegreesChanged);
    // The handler is not tied to one sender, and it ignores a notification whose object carries no
    // number.
    NotificationCenter::defaultCenter().addObserver(this, kAngleDegreesChanged, [this](const Notification& n) {
        if (const std::optional<double> degrees = n.object.number())
            rotationAngleDidChange(*degrees);
    });
}

// The position in this list is the proportion's number: it is the tag of the popover's cells and
// the value given to setProportionsConstrain(), with 0 for no constraint. Reordering the titles
// would change what each choice does.
QStringList DrawingToolbarCropPanel::cropProportionsArray()
{
    return {QStringLiteral("Free"), QStringLiteral("1x1"), QStringLiteral("2x3"),  QStringLiteral("3x2"),
            QStringLiteral("3x4"),  QStringLiteral("4x3"), QStringLiteral("9x16"), QStringLiteral("16x9"),
            QStringLiteral("Original")};
}

// The bar is built on the first call and the same view is returned afterwards. Until then the
// control pointers are null, which is why other methods test them.
NGView* DrawingToolbarCropPanel::cropToolbar()
{
    if (!view_)
        loadView();
    return view_;
}

void DrawingToolbarCropPanel::loadView()
{
    auto* bar = new NGView(Rect(0, 0, 1000, kToolbarHeight));
    bar->setFlipped(true);
    bar->setPatternImageName("back_dark_grey");
    bar->setAutoresizesSubviews(true);
    view_ = bar;

    // x is the left edge of the next control, and each block moves it on by its width plus a gap.
    // The four icon buttons land at 12, 46, 80 and 114; with the extra gap of 12 the slider starts
    // at 160.
    double x = 12;
    const auto nextButton = [&x] {
        const Rect frame(x, kRowTop - 1, kButtonSide, kButtonSide);
        x += kButtonSide + 4;
        return frame;
    };
    rotateLeftButton_ = makeIconButton(bar, nextButton(), "tool_rotate_left", "Rotate Left",
                                       [this](Control* sender) { rotateLeftButtonClick(sender); });
    rotateRightButton_ = makeIconButton(bar, nextButton(), "tool_rotate_right", "Rotate Right",
                                        [this](Control* sender) { rotateRightButtonClick(sender); });
    flipHorizontallyButton_ = makeIconButton(bar, nextButton(), "tool_flip_horizontal", "Flip Horizontal",
                                             [this](Control* sender) { flipHorizontalClick(sender); });
    flipVerticallyButton_ = makeIconButton(bar, nextButton(), "tool_flip_vertical", "Flip Vertical",
                                           [this](Control* sender) { flipVerticalClick(sender); });
    x += 12;

    // Straighten: -20 to 20 degrees, centred, in tenths of a degree; the minus and plus at its
    // ends turn by one tenth, repeating while held.
    constexpr double kSliderWidth = 236;
    cropAngleSlider_ = new TKSlider(Rect(x, kRowTop + 2, kSliderWidth, 24));
    cropAngleSlider_->setToolTip(localized("Straighten"));
    auto* minus = new ImageView(Rect(0, 0, 12, 24), Picture::imageNamed("slider_minus"));
    auto* plus = new ImageView(Rect(kSliderWidth - 12, 0, 12, 24), Picture::imageNamed("slider_plus"));
    cropAngleSlider_->addSubview(minus);
    cropAngleSlider_->addSubview(plus);
    cropAngleSlider_->setNameTextFieldWidthNumber(16);
    cropAngleSlider_->setDecreaseButton(minus);
    cropAngleSlider_->setIncreaseButton(plus);
    cropAngleSlider_->setDecreaseButtonImageName("slider_minus");
    cropAngleSlider_->setDecreaseButtonImageNameSelected("slider_minus_on");
    cropAngleSlider_->setIncreaseButtonImageName("slider_plus");
    cropAngleSlider_->setIncreaseButtonImageNameSelected("slider_plus_on");
    bar->addSubview(cropAngleSlider_);
    // No nib loads this slider, so the call is made by hand, after the end buttons and their image
    // names have been set.
    cropAngleSlider_->awakeFromNib();
    cropAngleSlider_->setMinValue(-kStraightenLimit);
    cropAngleSlider_->setMaxValue(kStraightenLimit);
    // 400 is the number of steps across the range, 40 degrees in tenths, so it has to follow
    // kStraightenLimit and the value step.
    cropAngleSlider_->setMaxValueRange(400);
    cropAngleSlider_->setValueStep(0.1);
    cropAngleSlider_->setDefaultValue(0);
    cropAngleSlider_->setShowNegativeValue(true);
    cropAngleSlider_->setDoubleValue(0);
    cropAngleSlider_->setContinuous(true);
    cropAngleSlider_->setTargetAction(this, &DrawingToolbarCropPanel::angleCropSliderValueDidChange);
    x += kSliderWidth + 4;
    rotationDegrees_ = makeField(bar, Rect(x, kRowTop, 48, kRowHeight), NGTextView::Plain);
    rotationDegrees_->setAccessibilityLabel(localized("Straighten"));
    // Display only: the text is written by showAngle() and carries the whole angle, quarter turns
    // included, not just the slider's share.
    rotationDegrees_->setEditable(false);
    rotationDegrees_->setString("0°");
    x += 48 + 16;

    // Crop size in pixels.
    cropResolutionX_ = makeField(bar, Rect(x, kRowTop, kFieldWidth, kRowHeight), NGTextView::Integer);
    cropResolutionX_->setAccessibilityLabel(localized("Width"));
    cropResolutionX_->setToolTip(localized("Width"));
    x += kFieldWidth + 4;
    cropResolutionY_ = makeField(bar, Rect(x, kRowTop, kFieldWidth, kRowHeight), NGTextView::Integer);
    cropResolutionY_->setAccessibilityLabel(localized("Height"));
    cropResolutionY_->setToolTip(localized("Height"));
    x += kFieldWidth + 8;
    // The minimum of 1 keeps either side from being entered as zero. Each field has its own
    // registration, and both lead to startIntValueDidChange(), which tells them apart by the
    // notification's object.
    for (NGTextView* field : {cropResolutionX_, cropResolutionY_}) {
        field->setMinIntValue(1);
        field->setMaxIntValue(99999);
        NotificationCenter::defaultCenter().addObserver(this, NGTextViewStartIntValueUserDidChange,
                                                        Value::fromQObject(field),
                                                        [this](const Notification& n) { startIntValueDidChange(n); });
    }

    // Lock, with its stripes shown while locked, and the proportions chooser.
    lockOnStripes_ = new ImageView(Rect(x, kRowTop - 1, kButtonSide, kButtonSide), Picture::imageNamed("lock_stripes"));
    // The stripes start invisible. They share the lock button's frame and are added before it, so
    // the button lies on top.
    lockOnStripes_->setAlphaValue(0.0);
    bar->addSubview(lockOnStripes_);
    lockButton_ = new Button(Rect(x, kRowTop - 1, kButtonSide, kButtonSide));
    lockButton_->setButtonType(ButtonType::MomentaryChange);
    lockButton_->setImagePosition(ImagePosition::ImageOnly);
    lockButton_->setBordered(false);
    lockButton_->setImage(Picture::imageNamed("lock_off"));
    lockButton_->setAlternateImage(Picture::imageNamed("lock_on"));
    lockButton_->setToolTip(localized("Lock Proportions"));
    lockButton_->setAction([this](Control* sender) { lockProportionsClick(sender); });
    bar->addSubview(lockButton_);
    x += kButtonSide + 4;
    proportionsComboBox_ = makeTitledButton(bar, Rect(x, kRowTop, 96, kRowHeight), "Free",
                                            [this](Control* sender) { proportionsComboBoxDidChange(sender); });
    proportionsComboBox_->setToolTip(localized("Proportions"));
    // The panel's own popover button shares the chooser's place but stays hidden: two controls
    // that both name the proportion would disagree as soon as one of them is used.
    cropProportionsButton_ = makeTitledButton(bar, Rect(x, kRowTop, 96, kRowHeight), "Free",
                                              [this](Control* sender) { showCropProportionsPane(sender); });
    cropProportionsButton_->setToolTip(localized("Proportions"));
    cropProportionsButton_->setHidden(true);
    initializeCropProportionsPopover();

    // Cancel and Apply keep to the right edge.
    const double right = bar->bounds().width() - 12;
    // On the 1000-wide bar the right limit is 988: Cancel takes 808 to 892 and Apply 898 to 988,
    // leaving a gap of 6.
    cancelCropButton_ = makeTitledButton(bar, Rect(right - 180, kRowTop, 84, kRowHeight), "Cancel",
                                         [this](Control* sender) { cancelCropButtonClick(sender); });
    // The left margin is the flexible one, so the button keeps its distance from the right edge
    // when the bar grows.
    cancelCropButton_->setAutoresizingMask(ViewMinXMargin);
    applyCropButton_ = new TKButton(Rect(right - 90, kRowTop - 2, 90, kRowHeight + 4));
    applyCropButton_->setBehavior(TKAbstractButton::TKButtonBehaviorPush);
    // The size is captured by value, so the drawing function needs nothing from the button when it
    // runs.
    applyCropButton_->setNormalStateImage(Picture::withSize(
        applyCropButton_->frame().size,
        [size = applyCropButton_->frame().size](GraphicsContext&) {
            ImageDrawing::drawNamedThreePartImage(Rect(0, 0, size.width, size.height), "tab", true);
        },
        retinaScale()));
    applyCropButton_->setFont(Font::boldSystemFontOfSize(13));
    applyCropButton_->setTitle(localized("Apply").toStdString());
    applyCropButton_->setTargetAction(this, &DrawingToolbarCropPanel::applyCropClick);
    applyCropButton_->setAutoresizingMask(ViewMinXMargin);
    applyCropButton_->setEnabled(false);
    bar->addSubview(applyCropButton_);

    // Needs the proportions button to exist. If an image view is already set, this also puts its
    // constraint back to 0.
    setCropProportionsButtonTitleForSelectedPropportion(0);
}

// Sets the button's title and the image view's constraint together so that they cannot disagree.
// An index outside the list, such as -1 or 9, is treated as 0, "Free".
void DrawingToolbarCropPanel::setCropProportionsButtonTitleForSelectedPropportion(long index)
{
    const QStringList titles = cropProportionsArray();
    if (index < 0 || index >= titles.size())
        index = 0;
    if (cropProportionsButton_)
        cropProportionsButton_->setTitle(titles[int(index)].toStdString());
    if (TKImageView* view = imageView_)
        view->setProportionsConstrain(int(index));
}

// Clears the panel's own record of the angle. The image view is not turned, so a caller that wants
// the picture upright must see to that separately.
void DrawingToolbarCropPanel::resetCropRotationTool()
{
    savedAngle90_ = 0;
    if (cropAngleSlider_)
        cropAngleSlider_->setDoubleValue(cropAngleSlider_->defaultValue());
    showAngle(0);
}

// --- Pure rules ------------------------------------------------------------------------------

double DrawingToolbarCropPanel::foldAngle(double a)
{
    // fmod of an infinite angle is NaN, which would otherwise reach the slider and savedAngle90_.
    if (!std::isfinite(a))
        return 0;
    // fmod takes off whole turns and keeps the sign, so -370 becomes -10 before the view's own
    // rule is applied.
    return TKImageView::validateCropAngle(std::fmod(a, 360.0));
}

// Goes to the next quarter turn below the current angle instead of subtracting a full 90: from 10,
// t is -80 and becomes 0; from -10, -100 becomes -90; from -170, -260 wraps to 100 and becomes
// 180. Rounding lets 0.3 count as 0 and give -90. Only one turn is added, so the angle should lie
// within -180 to 180.
double DrawingToolbarCropPanel::rotateLeftTarget(double a)
{
    double t = roundF(a - 90);
    if (t < -180)
        t += 360;
    if (t > -90 && t < 0)
        t = 0;
    if (t > -180 && t < -90)
        t = -90;
    if (t > 90 && t < 180)
        t = 180;
    if (t > 0 && t < 90)
        t = 90;
    return t;
}

// The mirror of rotateLeftTarget(), going to the next quarter turn above: 10 gives 100 and then
// 90, -10 gives 80 and then 0. Exactly 180 wraps to -180, so a half turn reached from this side is
// negative.
double DrawingToolbarCropPanel::rotateRightTarget(double a)
{
    double t = roundF(a + 90);
    if (t >= 180)
        t -= 360;
    if (t > -90 && t < 0)
        t = -90;
    if (t > -180 && t < -90)
        t = -180;
    if (t > 90 && t < 180)
        t = 90;
    if (t > 0 && t < 90)
        t = 0;
    return t;
}

// Computes the side that was not edited, cutting off the fraction: a width of 1000 with aspect
// (16, 9) gives 562.5 and so 562. Both parts of the aspect must be above zero;
// cropFieldDidChange() checks that.
std::int64_t DrawingToolbarCropPanel::linkedCropSide(std::int64_t changed, bool widthChanged, Point aspect)
{
    return widthChanged ? std::int64_t(double(changed) / aspect.x * aspect.y)
                        : std::int64_t(double(changed) / aspect.y * aspect.x);
}

// --- Straighten ------------------------------------------------------------------------------

void DrawingToolbarCropPanel::showAngle(double degrees)
{
    if (rotationDegrees_)
        rotationDegrees_->setString(angleText(degrees).toStdString());
}

void DrawingToolbarCropPanel::angleCropSliderValueDidChange(Control* sender)
{
    TKImageView* view = imageView_;
    if (!view || !cropAngleSlider_)
        return;
    // The slider covers only the straighten part, so the rest is added: with 90 kept aside and the
    // slider at 5, the view turns to 95.
    const double angle = (sender ? sender->doubleValue() : cropAngleSlider_->doubleValue()) + savedAngle90_;
    view->rotateImageForCropToAngle(angle);
    showAngle(angle);
}

// The way back from an angle notification: it updates the slider and the text but does not turn
// the view, which would start the cycle again.
void DrawingToolbarCropPanel::rotationAngleDidChange(double degrees)
{
    if (!cropAngleSlider_)
        return;
    cropAngleSlider_->setDoubleValue(foldAngle(degrees));
    // Read back from the slider instead of reusing the folded value, so whatever the slider did
    // not accept lands in savedAngle90_ and the two still add up to degrees.
    savedAngle90_ = degrees - cropAngleSlider_->doubleValue();
    showAngle(degrees);
}

CropRotationState DrawingToolbarCropPanel::rotationState() const
{
    const TKImageView* view = imageView_;
    if (!view)
        return {};
    return {view->rotationAngle(), view->isFlippedHorizontal(), view->isFlippedVertical()};
}

// Brings the view to a given state and moves the slider and text with it. It does not call
// cropPanelDidChangeRotation(), so restoring a state is not reported as a new change.
void DrawingToolbarCropPanel::setRotationState(const CropRotationState& state, bool animated)
{
    TKImageView* view = imageView_;
    if (!view)
        return;
    // The view offers only a toggle, so each flip is compared first; an unconditional call would
    // undo a flip that is already right.
    if (view->isFlippedHorizontal() != state.flippedHorizontal)
        view->flipHorizontalAnimated(animated);
    if (view->isFlippedVertical() != state.flippedVertical)
        view->flipVerticalAnimated(animated);
    // Measured before the rotation below, after which the difference would be lost. The small
    // tolerance keeps rounding noise from causing a zoom to fit.
    const bool turned = std::abs(view->rotationAngle() - state.angle) > 1e-6;
    view->rotateImageForCropToAngleAnimated(animated, state.angle);
    if (cropAngleSlider_) {
        cropAngleSlider_->setDoubleValue(foldAngle(state.angle));
        savedAngle90_ = state.angle - cropAngleSlider_->doubleValue();
    }
    showAngle(state.angle);
    if (turned)
        view->zoomToFitAnimated(animated);
    if (delegate_)
        delegate_->validateResizebleButtons();
}

// --- Quarter turns and flips -----------------------------------------------------------------

void DrawingToolbarCropPanel::quarterTurnTo(double target, const QString& actionName)
{
    TKImageView* view = imageView_;
    if (!view)
        return;
    // Has to be taken before the view is touched: the delegate receives it as the state to go back
    // to.
    const CropRotationState before = rotationState();
    // The straighten angle is dropped: the slider shows the fold of the new angle (0 for a
    // quarter turn) and the rest is kept aside.
    if (cropAngleSlider_)
        cropAngleSlider_->setDoubleValue(foldAngle(target));
    // After a turn to -90 the slider shows 0 and -90 is kept here, so a later straighten of 3
    // gives -87. Without a slider the whole target is kept.
    savedAngle90_ = target - (cropAngleSlider_ ? cropAngleSlider_->doubleValue() : 0.0);
    view->rotateImageForCropToAngleAnimated(true, target);
    view->zoomToFitAnimated(true);
    showAngle(target);
    if (delegate_) {
        delegate_->validateResizebleButtons();
        delegate_->cropPanelDidChangeRotation(this, before, actionName);
    }
}

// Starts from the view's full angle, straightening included, so at 95 the first click squares the
// picture to 90 and the next goes to 0.
void DrawingToolbarCropPanel::rotateLeftButtonClick(Control*)
{
    if (imageView_)
        quarterTurnTo(rotateLeftTarget(imageView_->rotationAngle()), localized("Rotate Left"));
}

void DrawingToolbarCropPanel::rotateRightButtonClick(Control*)
{
    if (imageView_)
        quarterTurnTo(rotateRightTarget(imageView_->rotationAngle()), localized("Rotate Right"));
}

// A flip leaves the slider and savedAngle90_ alone. As with a quarter turn, the earlier state is
// taken first and reported after the change.
void DrawingToolbarCropPanel::flip(bool horizontal)
{
    TKImageView* view = imageView_;
    if (!view)
        return;
    const CropRotationState before = rotationState();
    if (horizontal)
        view->flipHorizontalAnimated(true);
    else
        view->flipVerticalAnimated(true);
    if (delegate_)
        delegate_->cropPanelDidChangeRotation(this, before,
                                              localized(horizontal ? "Flip Horizontal" : "Flip Vertical"));
}

void DrawingToolbarCropPanel::flipHorizontalClick(Control*)
{
    flip(true);
}

void DrawingToolbarCropPanel::flipVerticalClick(Control*)
{
    flip(false);
}

// --- Apply, cancel, proportions ---------------------------------------------------------------

void DrawingToolbarCropPanel::applyCropClick(Control*)
{
    // Only the panel's text and stored part are cleared before the delegate runs. The view still
    // has its angle, so the delegate can read the real rotation from there.
    showAngle(0);
    savedAngle90_ = 0;
    if (delegate_)
        delegate_->applyCropClick(nullptr);
}

// Nothing in the panel is put back here; its angle stays until resetCropRotationTool() or another
// angle update replaces it.
void DrawingToolbarCropPanel::cancelCropButtonClick(Control*)
{
    if (delegate_)
        delegate_->cancelCropButtonClick();
}

void DrawingToolbarCropPanel::lockProportionsClick(Control*)
{
    if (delegate_)
        delegate_->lockProportionsClick(nullptr);
}

void DrawingToolbarCropPanel::proportionsComboBoxDidChange(Control* sender)
{
    if (delegate_)
        delegate_->proportionsComboBoxDidChange(sender);
}

// --- Crop size fields ------------------------------------------------------------------------

void DrawingToolbarCropPanel::startIntValueDidChange(const Notification& n)
{
    // The null test is needed because the field pointers are null before the bar is built, and a
    // notification without an object would then seem to match the width field.
    QObject* field = n.object.qobject();
    if (field && field == cropResolutionX_)
        cropResolutionWidthFieldDidChange();
    else if (field && field == cropResolutionY_)
        cropResolutionHeightFieldDidChange();
}

void DrawingToolbarCropPanel::cropResolutionWidthFieldDidChange()
{
    cropFieldDidChange(true);
}

void DrawingToolbarCropPanel::cropResolutionHeightFieldDidChange()
{
    cropFieldDidChange(false);
}

// The edited side leads and the other follows when a proportion is in force; with constraint 0
// both stay as typed. Without an image view the sizes go nowhere, but the delegate is still asked
// to check the crop button.
void DrawingToolbarCropPanel::cropFieldDidChange(bool widthChanged)
{
    TKImageView* view = imageView_;
    if (view && cropResolutionX_ && cropResolutionY_) {
        const Point aspect = view->proportionsConstrainAspect();
        // "Original" of an image without pixels has no aspect to follow.
        if (view->proportionsConstrain() != 0 && aspect.x > 0 && aspect.y > 0) {
            if (widthChanged)
                cropResolutionY_->setStartIntValue(linkedCropSide(cropResolutionX_->startIntValue(), true, aspect));
            else
                cropResolutionX_->setStartIntValue(linkedCropSide(cropResolutionY_->startIntValue(), false, aspect));
        }
        // Sent after the linked side has been updated, so the view gets both new sides in one call
        // and never a new width with an old height.
        view->setCropSize(Size(double(cropResolutionX_->startIntValue()), double(cropResolutionY_->startIntValue())));
    }
    // Apply follows the rectangle with its typed size, not the one it had before.
    if (delegate_)
        delegate_->validateCropButton();
}

// --- Proportions popover ---------------------------------------------------------------------

void DrawingToolbarCropPanel::initializeCropProportionsPopover()
{
    // Three rows of three choices; the tag of each is its proportion index.
    constexpr double cellWidth = 64, cellHeight = 26, gap = 4;
    // Three cells and four gaps each way make 208 by 94. The grid is fixed at three rows, so a
    // tenth proportion would fall outside it.
    auto* content = new View(Rect(0, 0, 3 * cellWidth + 4 * gap, 3 * cellHeight + 4 * gap));
    content->setFlipped(true);
    const QStringList titles = cropProportionsArray();
    for (int index = 0; index < titles.size(); ++index) {
        // The remainder picks the column and the quotient the row: index 5 is column 2, row 1, and
        // so starts at x = 140, y = 34.
        const Rect frame(gap + (index % 3) * (cellWidth + gap), gap + (index / 3) * (cellHeight + gap), cellWidth,
                         cellHeight);
        NGButton* cell = makeTitledButton(content, frame, titles[index].toUtf8().constData(),
                                          [this](Control* sender) { cropProportionSelected(sender); });
        cell->setButtonType(ButtonType::PushOnPushOff);
        cell->setSelectedButtonFontColor(Color::calibratedRGB(0.94, 0.54, 0.14));
        cell->setTag(index);
        cropProportionsMatrix_.push_back(cell);
    }
    auto window = std::make_unique<TKPopoverWindow>(content->frame());
    window->setContentView(content);
    window->setBorderColor(Color::calibratedRGB(0.2, 0.2, 0.2, 1.0));
    window->setBorderWidth(1);
    window->setArrowWidth(18);
    window->setArrowHeight(9);
    window->setPopoverPosition(3);
    // Ownership of the window passes to the controller here; later code reaches it through
    // popoverWindow().
    popoverController_ = std::make_unique<TKPopoverWindowController>(std::move(window));
    popoverController_->setAnimates(false);
    // Leaving the application closes it; the click monitor goes with it.
    NotificationCenter::defaultCenter().addObserver(this, ApplicationDidResignActiveNotification,
                                                    [this](const Notification&) { closeCropProportionsPopover(); });
}

bool DrawingToolbarCropPanel::isCropProportionsPopoverShown() const
{
    return popoverController_ && popoverController_->popoverWindow()->isVisible();
}

// Needs the proportions button to exist. showCropProportionsPane() checks that before it opens the
// popover, and validateCropPopoverPosition() calls this only while the popover is shown.
Point DrawingToolbarCropPanel::cropProportionsPopoverPoint() const
{
    // The middle of the button's top edge, in its window's coordinates.
    const Rect frame = cropProportionsButton_->convertRectToView(cropProportionsButton_->bounds(), nullptr);
    return Point(frame.minX() + frame.width() * 0.5, frame.maxY());
}

// Zero means that no monitor is installed, so repeated calls do no harm.
void DrawingToolbarCropPanel::removeMonitors()
{
    if (localMonitor_)
        EventMonitor::removeMonitor(localMonitor_);
    localMonitor_ = 0;
}

// Shared by the toggle, a press outside, a chosen cell and the loss of application focus, so the
// monitor is taken away whichever way the popover closes.
void DrawingToolbarCropPanel::closeCropProportionsPopover()
{
    removeMonitors();
    if (popoverController_)
        popoverController_->closePopover();
}

void DrawingToolbarCropPanel::showCropProportionsPane(Control*)
{
    if (!popoverController_ || !cropProportionsButton_)
        return;
    // A second click on the button closes the popover instead of opening it again.
    if (isCropProportionsPopoverShown()) {
        closeCropProportionsPopover();
        return;
    }
    Window* window = cropProportionsButton_->window();
    // The popover is placed relative to the button's window. This is tested before the monitor is
    // installed, so giving up here leaves none behind.
    if (!window)
        return;
    // A press anywhere outside the popover closes it; the press itself goes on as usual.
    removeMonitors();
    TKPopoverWindow* popover = popoverController_->popoverWindow();
    localMonitor_ = EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown),
        [this, popover](const Event& event) -> std::optional<Event> {
            // The button's own press toggles it through its action.
            const bool onButton = cropProportionsButton_ && event.window() == cropProportionsButton_->window() &&
                                  cropProportionsButton_->convertRectToView(cropProportionsButton_->bounds(), nullptr)
                                      .contains(event.locationInWindow());
            // A press on the button must be left out: closing here would make the button's action
            // find the popover hidden and open it again at once.
            if (event.window() != popover && !onButton)
                closeCropProportionsPopover();
            return event;
        });
    // The marked cell is worked out at each opening, because the constraint may have changed
    // elsewhere and a click also toggles a cell's own state. Without an image view, "Free" is
    // marked.
    const int current = imageView_ ? imageView_->proportionsConstrain() : 0;
    for (NGButton* cell : cropProportionsMatrix_)
        cell->setState(cell->tag() == current ? OnState : OffState);
    popoverController_->displayPopoverInWindow(window, cropProportionsPopoverPoint(), false);
}

void DrawingToolbarCropPanel::cropProportionSelected(Control* sender)
{
    // Closes the popover first and then applies the cell's tag as the proportion index. A null
    // sender only closes it.
    closeCropProportionsPopover();
    if (sender)
        setCropProportionsButtonTitleForSelectedPropportion(long(sender->tag()));
}

// Keeps an open popover attached to its button after the layout has moved; while it is closed
// there is nothing to do, since the point is worked out afresh at each opening.
void DrawingToolbarCropPanel::validateCropPopoverPosition()
{
    if (isCropProportionsPopoverShown())
        popoverController_->movePopoverToPoint(cropProportionsPopoverPoint());
}
