/*
 * Turns clicks on the erase methods, the precisions and Erase into selection changes and delegate
 * calls, keeping the choice on show apart from the committed one. With Erase up, a click ends in
 * setSelectedButton or setEraseQuality, which register undo and post the stack change before
 * storing the new value. With Erase pushed, it only moves the choice on show and asks the delegate
 * to erase again; the overloads without arguments later commit that choice. Most handlers use the
 * buttons directly, so loadView has to run first.
 */
#include "editor/DrawingToolbarController.h"

#include "canvas/CIMicroPaintView.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/Preferences.h"
#include "kit/TKButton.h"
#include "platform/appkit/Button.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <cmath>

// The erase part of the drawing tab: the committed method and precision are undoable state; a
// click on a method or precision either commits it at once or, while Erase is pushed (results
// on offer for the current mask), erases again and commits when the result arrives.

const char* const DrawingToolbarController::kMethodNames[3] = {"wormhole", "shapeshift", "twister"};

// Tag 0 and any tag outside 1 and 2 give 0.0, so a missing selection reads as the lowest
// precision.
double DrawingToolbarController::qualityForPrecisionTag(std::int64_t tag)
{
    switch (tag) {
    case 1: return 0.5;
    case 2: return 1.0;
    default: return 0.0;
    }
}

std::optional<std::int64_t> DrawingToolbarController::storedPrecisionTag()
{
    return Preferences::eraseQualityTag(kPrecisionCount);
}

Button* DrawingToolbarController::eraseMethodButton(int method) const
{
    switch (method) {
    case 0: return eraseMethod1Button_;
    case 1: return eraseMethod2Button_;
    case 2: return eraseMethod3Button_;
    default: return nullptr;
    }
}

NGButton* DrawingToolbarController::precisionButton(int tag) const
{
    switch (tag) {
    case 0: return normalErasePrecision_;
    case 1: return highErasePrecision_;
    case 2: return highestErasePrecision_;
    default: return nullptr;
    }
}

// The number of the first method button that is on; -1 when none is.
int DrawingToolbarController::methodNumber(const Button* button) const
{
    for (int method = 0; method < 3; ++method) {
        const Button* candidate = eraseMethodButton(method);
        // A given button is looked up by identity, whatever its state; only null asks for the
        // button that is on.
        if (candidate && (button ? candidate == button : candidate->state() == OnState))
            return method;
    }
    return -1;
}

// Shapeshift with precision tag 2 gives "shapeshift2"; a tag out of range leaves the bare name,
// and no method on gives an empty string. It reads the buttons as shown, which during a trial can
// differ from the committed method.
QString DrawingToolbarController::selectedMethodName() const
{
    const int method = methodNumber(nullptr);
    if (method < 0)
        return {};
    const QString name = QString::fromLatin1(kMethodNames[method]);
    const std::int64_t precision = precisionButtonController_.selectedButtonTag();
    if (precision >= 0 && precision < kPrecisionCount)
        return QStringLiteral("%1%2").arg(name).arg(precision);
    return name;
}

// ---- Erasing --------------------------------------------------------------------------------

void DrawingToolbarController::eraseButtonClick(Control* sender)
{
    if (eraseButton_->pushed())
        return;
    eraseButton_->setPushed(true);
    applyEraseButtonClick(sender);
}

// The quality goes out before the erase request, because doErase hands the delegate nothing but
// the method number.
void DrawingToolbarController::applyEraseButtonClick(Control*)
{
    eraseQualityValueChanged(nullptr);
    doErase();
}

// Takes the method from the button that is on, so a candidate can be tried before it is committed.
void DrawingToolbarController::doErase()
{
    const int method = methodNumber(nullptr);
    if (method >= 0 && delegate_)
        delegate_->applyEraseDrawingToolbarControllerWithMethod(this, method);
}

double DrawingToolbarController::currentQualityValue() const
{
    // The trip through float changes nothing for 0, 0.5 and 1, which it holds exactly.
    return double(float(qualityForPrecisionTag(precisionButtonController_.selectedButtonTag())));
}

void DrawingToolbarController::eraseQualityValueChanged(Control*)
{
    if (delegate_)
        delegate_->drawingToolbarControllerEraseQualityDidChange(this, currentQualityValue());
}

// ---- Methods --------------------------------------------------------------------------------

void DrawingToolbarController::eraseMethod1Click(Control* sender)
{
    eraseMethodClick(sender);
}

void DrawingToolbarController::eraseMethod2Click(Control* sender)
{
    eraseMethodClick(sender);
}

void DrawingToolbarController::eraseMethod3Click(Control* sender)
{
    eraseMethodClick(sender);
}

void DrawingToolbarController::eraseMethodClick(Control* sender)
{
    auto* button = dynamic_cast<Button*>(sender);
    // The call does more than test: it lights the clicked button and makes it the candidate. A
    // click on the committed method therefore brings the display back to it without a new erase.
    if (!button || validationForSelectedButton(button))
        return;
    if (eraseButton_->pushed())
        applyEraseButtonClick(sender);
    else
        setSelectedButton();
}

// Shows `button` as the only method on and makes it the candidate; true when it is already
// the committed one.
bool DrawingToolbarController::validationForSelectedButton(Button* button)
{
    validateButton(button);
    setTempSelectedButton(button);
    return button == selectedButton_;
}

// Sets the state of all three buttons from one, so null turns them all off, and a click that
// toggled the lit button off is put right.
void DrawingToolbarController::validateButton(Button* button)
{
    for (int method = 0; method < 3; ++method) {
        if (Button* candidate = eraseMethodButton(method))
            candidate->setState(candidate == button ? OnState : OffState);
    }
}

void DrawingToolbarController::setTempSelectedButton(Button* button)
{
    NotificationCenter::defaultCenter().post(retouchApplyButtonsReseted);
    // With results on offer but no mask at all, there is nothing to erase with the new method.
    if (eraseButton_->pushed() && delegate_ && delegate_->isMaskClear())
        tempSelectedButton_ = nullptr;
    else
        tempSelectedButton_ = button;
}

void DrawingToolbarController::setSelectedButton()
{
    setSelectedButton(tempSelectedButton_);
}

void DrawingToolbarController::setSelectedButton(Button* button)
{
    if (button != selectedButton_) {
        if (UndoManager* undo = undoManager()) {
            // QPointer turns null if the button is destroyed before the undo runs; the step then
            // clears the selection instead of using a dangling pointer.
            QPointer<Button> previous(selectedButton_);
            undo->registerUndo(static_cast<QObject*>(this),
                               [this, previous] { setSelectedButton(previous.data()); });
        }
        NotificationCenter::defaultCenter().post(UndoManagerStackChanged);
        selectedButton_ = button;
    }
    // Runs even when the method is unchanged, so a candidate still lit from a trial gives way to
    // the committed button.
    tempSelectedButton_ = button;
    validateEraseButtons();
}

void DrawingToolbarController::validateEraseButtons()
{
    validateButton(selectedButton_);
}

void DrawingToolbarController::setEraseButtonEnabled(bool enabled)
{
    if (eraseButton_ && eraseButton_->isEnabled() != enabled)
        eraseButton_->setEnabled(enabled);
}

bool DrawingToolbarController::isEraseButtonEnabled() const
{
    return eraseButton_ && eraseButton_->isEnabled();
}

// The value means "unselect": null or a number read as true raises Erase, a number read as false
// pushes it, and other kinds leave it alone.
void DrawingToolbarController::unselectEraseButtons(const Value& object)
{
    if (object.isNull()) {
        eraseButton_->setPushed(false);
        return;
    }
    if (!object.isNumber())
        return;
    eraseButton_->setPushed(!object.boolean().value_or(false));
}

void DrawingToolbarController::setToolTipsForEraseMethodButtons()
{
    const char* const keys[] = {"DrawingToolbarControllerHelpText1", "DrawingToolbarControllerHelpText2",
                                "DrawingToolbarControllerHelpText3"};
    for (int method = 0; method < 3; ++method) {
        if (Button* button = eraseMethodButton(method))
            button->setToolTip(Bundle::mainBundle().localizedString(QString::fromLatin1(keys[method])));
    }
}

// ---- Precision ------------------------------------------------------------------------------

void DrawingToolbarController::eraseQualityControlClicked(Control* sender)
{
    if (sender)
        eraseQualitySegmentClicked(sender->tag());
}

void DrawingToolbarController::eraseQualitySegmentClicked(std::int64_t tag)
{
    // During a trial previousSelectedSegment_ and the stored preference keep the old precision
    // until setEraseQuality() commits the new one.
    if (eraseButton_->pushed()) {
        precisionButtonController_.selectButtonWithTag(tag);
        eraseQualityValueChanged(nullptr);
        doErase();
    } else {
        setEraseQuality(tag);
    }
}

void DrawingToolbarController::setEraseQuality()
{
    setEraseQuality(precisionButtonController_.selectedButtonTag());
}

void DrawingToolbarController::setEraseQuality(std::int64_t tag)
{
    precisionButtonController_.selectButtonWithTag(tag);
    // Reads the selection back instead of relying on `tag`, so what gets compared and stored is
    // what the button group really shows.
    const std::int64_t selected = precisionButtonController_.selectedButtonTag();
    if (selected == previousSelectedSegment_)
        return;
    if (UndoManager* undo = undoManager()) {
        const std::int64_t previous = previousSelectedSegment_;
        // Undo takes the click path, so with Erase pushed it erases again at the old precision
        // instead of committing it.
        undo->registerUndo(static_cast<QObject*>(this), [this, previous] { eraseQualitySegmentClicked(previous); });
    }
    NotificationCenter::defaultCenter().post(UndoManagerStackChanged);
    Preferences::setEraseQualityTag(selected);
    // Has to follow the capture of `previous` above, or undo would lead back to the new tag.
    previousSelectedSegment_ = selected;
    eraseQualityValueChanged(nullptr);
}

// ---- Extra source images --------------------------------------------------------------------

void DrawingToolbarController::setCountOfImagesForErase(long count)
{
    if (count <= 0) {
        imagesCountTextView_->setHidden(true);
        imagesCountTextView_->setString("");
    } else {
        imagesCountTextView_->setHidden(false);
        imagesCountTextView_->setString(QString::asprintf("%ld", count).toStdString());
    }
}

void DrawingToolbarController::addImageForErasingButtonClick(Control*)
{
    if (delegate_)
        delegate_->addImageForErasingDrawingToolbarController(this);
}
