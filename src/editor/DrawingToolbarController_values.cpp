// The tool panel's adjustment values (adjust and retouch tabs), their undoable setters, the two
// resets, the retouch Apply and the retouch defaults; and the brush sliders' actions.
#include "editor/DrawingToolbarController.h"

#include "editor/DrawingToolbarControllerSupport.h"
#include "kit/TKSlider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UndoManager.h"
#include "platform/services/TKAbstractButton.h"

#include <QtDebug>

#include <cmath>
#include <mutex>

namespace {

// The order of the adjust tab's Reset.
constexpr std::array<AdjustmentId, kGlobalAdjustmentCount> kAdjustResetOrder{
    AdjustmentId::Exposure,  AdjustmentId::Brightness, AdjustmentId::Saturation, AdjustmentId::Contrast,
    AdjustmentId::Hue,       AdjustmentId::Blur,       AdjustmentId::Temperature, AdjustmentId::Highlight,
    AdjustmentId::Clarity,   AdjustmentId::Sharpen,    AdjustmentId::Noise,      AdjustmentId::Shadow,
    AdjustmentId::Tint,
};

// Turns an in-mask id into an index into RetouchDefaults::values_. It relies on the global ids
// coming first in the enumeration. A global id would wrap round to a huge unsigned index, so
// callers must pass in-mask ids.
constexpr std::size_t inMaskIndex(AdjustmentId id)
{
    return std::size_t(id) - kGlobalAdjustmentCount;
}

// setUpSliders() fills this from bare brace lists, so the order of the fields is part of the
// contract: swapping two of the doubles would still compile and quietly give a wrong range or
// start.
struct SliderSettings
{
    double minimum;
    double maximum;
    double start;
    double defaultValue;
    bool real;
    bool centred;
};

// Display first: the value box takes its limits from the range only in real-value display, and
// the whole-number display rebuilds the slider (with its centre notch when centred).
void configure(TKSlider* slider, const SliderSettings& settings)
{
    // A null slider is skipped, so setUpSliders() can run through its whole list without testing
    // each one.
    if (!slider)
        return;
    slider->setShowNegativeValue(settings.centred);
    slider->setShowRealValue(settings.real);
    slider->setMaxValue(settings.maximum);
    slider->setMinValue(settings.minimum);
    slider->setDoubleValue(settings.start);
    slider->setDefaultValue(settings.defaultValue);
    slider->setContinuous(true);
    slider->validateValueLabel();
    toolpanel::fitValueBox(slider);
}

} // namespace

using toolpanel::validateValueForSlider;

void DrawingToolbarController::setUpSliders()
{
    configure(brushSizeSlider_, {10, 400, 60, 60, true, false});
    configure(brushSizeCloneSlider_, {10, 250, 60, 60, true, false});
    configure(softnessCloneSlider_, {0, 100, 50, 50, false, false});
    // The range stops at 0.01 instead of zero, so the slider has no fully transparent position.
    configure(opacityCloneSlider_, {0.01, 1, 1, 1, false, false});
    configure(brushSizeRetouchSlider_, {10, 400, 60, 60, true, false});
    configure(softnessRetouchSlider_, {0, 100, 100, 100, true, false});
    configure(opacityRetouchSlider_, {0.01, 1, 1, 1, false, false});
    for (const AdjustmentSpec& spec : adjustmentTable()) {
        // A slider whose neutral lies inside its range counts from the middle.
        const bool centred = spec.minimum < spec.defaultPosition && spec.defaultPosition < spec.maximum;
        // Of the adjustments, this one shows its real value; the others use the whole-number
        // display.
        const bool real = spec.id == AdjustmentId::BlurBackground;
        configure(adjustmentSlider(spec.id),
                  {spec.minimum, spec.maximum, spec.start, spec.defaultPosition, real, centred});
    }
}

// ---- Retouch defaults -----------------------------------------------------------------------

const std::array<AdjustmentId, kInMaskAdjustmentCount>& RetouchDefaults::resetOrder()
{
    // This is the Reset order and also the list of in-mask adjustments that get filled in, read
    // and compared, so each id must appear exactly once. The array would still compile with an
    // entry too few, but the gap would hold id 0, a global one, for which inMaskIndex() is out of
    // range.
    static constexpr std::array<AdjustmentId, kInMaskAdjustmentCount> order{
        AdjustmentId::BrightnessBackground, AdjustmentId::SaturationBackground, AdjustmentId::ContrastBackground,
        AdjustmentId::SharpenBackground,    AdjustmentId::BlurBackground,       AdjustmentId::LightenBackground,
        AdjustmentId::DarkenBackground,     AdjustmentId::ExposureBackground,   AdjustmentId::ShadowBackground,
        AdjustmentId::TemperatureBackground, AdjustmentId::HighlightBackground, AdjustmentId::RedBackground,
        AdjustmentId::GreenBackground,      AdjustmentId::BlueBackground,       AdjustmentId::ClarityBackground,
        AdjustmentId::HueBackground,        AdjustmentId::TintBackground,
    };
    return order;
}

// The values are field values, the unit the property list uses too, not slider positions.
RetouchDefaults RetouchDefaults::builtIn()
{
    RetouchDefaults defaults;
    for (AdjustmentId id : resetOrder())
        defaults.values_[inMaskIndex(id)] = adjustmentFieldStart(id);
    return defaults;
}

// Starts from the built-in values and replaces each one for which the file has a usable number, so
// a missing, partial or damaged file still gives a complete set. Each complaint is added to
// problems, which may be null.
RetouchDefaults RetouchDefaults::fromFile(const QString& path, QStringList* problems)
{
    RetouchDefaults defaults = builtIn();
    const auto problem = [problems](const QString& text) {
        if (problems)
            problems->push_back(text);
    };
    QString error;
    const std::optional<Dictionary> list = path.isEmpty() ? std::nullopt : PropertyList::readDictionaryFile(path, &error);
    if (!list) {
        problem(path.isEmpty() ? QStringLiteral("the resource is missing")
                               : QStringLiteral("the resource cannot be read: %1").arg(error));
        return defaults;
    }
    std::size_t known = 0;
    for (AdjustmentId id : resetOrder()) {
        const AdjustmentSpec& spec = adjustmentSpec(id);
        const QString key = QString::fromLatin1(spec.fieldName.data(), qsizetype(spec.fieldName.size()));
        const std::optional<Value> entry = list->find(spec.fieldName);
        if (!entry) {
            problem(QStringLiteral("no value for \"%1\"").arg(key));
            continue;
        }
        // Counted before the value is checked, so an entry with a bad value is reported once and
        // not again as an unknown key. With 17 known entries in a list of 19, two unknown keys are
        // reported.
        ++known;
        const Value::Type type = entry->type();
        const std::optional<double> value = entry->number();
        // The table holds its limits as slider positions while the file holds field values, so the
        // limits are converted first. The comparison below needs a conversion that rises with the
        // position.
        const double low = adjustmentFieldFromPosition(spec.scale, spec.minimum);
        const double high = adjustmentFieldFromPosition(spec.scale, spec.maximum);
        // The finite test matters for NaN: it is neither below low nor above high, so the range
        // test alone would accept it.
        if ((type != Value::Type::Integer && type != Value::Type::Double) || !value || !std::isfinite(*value)) {
            problem(QStringLiteral("\"%1\" is not a number").arg(key));
        } else if (*value < low || *value > high) {
            problem(QStringLiteral("\"%1\" is %2, outside %3 to %4").arg(key).arg(*value).arg(low).arg(high));
        } else {
            defaults.values_[inMaskIndex(id)] = *value;
        }
    }
    if (known != list->size())
        problem(QStringLiteral("%1 unknown keys").arg(list->size() - known));
    return defaults;
}

const RetouchDefaults& RetouchDefaults::shared()
{
    // The file is read on the first call and the result kept for the life of the process, so its
    // problems are logged once. The language makes this initialisation safe when several threads
    // arrive together.
    static const RetouchDefaults defaults = [] {
        const QString path = Bundle::mainBundle().pathForResource(QStringLiteral("DrawingToolbarRetouchDefaultValues"),
                                                                  QStringLiteral("plist"));
        QStringList problems;
        RetouchDefaults read = fromFile(path, &problems);
        if (!problems.isEmpty())
            qWarning().noquote() << "Retouch defaults \"DrawingToolbarRetouchDefaultValues.plist\":"
                                 << problems.join(QStringLiteral("; "))
                                 << "- the built-in values stand in for these";
        return read;
    }();
    return defaults;
}

double RetouchDefaults::value(AdjustmentId id) const
{
    // values_ holds in-mask adjustments only, so a global id gets its built-in start and never
    // reaches inMaskIndex().
    const AdjustmentSpec& spec = adjustmentSpec(id);
    return spec.inMask ? values_[inMaskIndex(id)] : adjustmentFieldStart(id);
}

// ---- Adjustment values ----------------------------------------------------------------------

void DrawingToolbarController::setDocument(PaintCanvasModel* document)
{
    // Setting the same document again must do nothing, or the observer would be added a second
    // time.
    if (document_ == document)
        return;
    if (document_)
        document_->removeObserver(this);
    document_ = document;
    if (document_)
        document_->addObserver(this, [this](const PaintDocumentChange& change) { documentDidChange(change); });
    // Every slider is brought up to date at once. With no document, adjustmentValue() returns the
    // starting values, so the panel falls back to those.
    for (const AdjustmentSpec& spec : adjustmentTable())
        showAdjustment(spec.id);
}

// An adjustment has three units: the canvas value kept by the document, the field value used here
// and in the defaults, and the slider's position. This converts the first into the second;
// showAdjustment() goes on to the third.
double DrawingToolbarController::adjustmentValue(AdjustmentId id) const
{
    if (!document_)
        return adjustmentFieldStart(id);
    return adjustmentFieldFromCanvasValue(adjustmentSpec(id).scale, document_->adjustment(id));
}

// Nothing is stored here. The delegate receives the canvas value and decides what becomes of it,
// so without a delegate the request is dropped.
void DrawingToolbarController::sendAdjustment(AdjustmentId id, double field, AdjustmentUndo undo)
{
    if (delegate_)
        delegate_->drawingToolbarControllerAdjustmentDidChange(
            this, id, adjustmentCanvasValueFromField(adjustmentSpec(id).scale, field), undo);
}

void DrawingToolbarController::showAdjustment(AdjustmentId id)
{
    if (TKSlider* slider = adjustmentSliders_[std::size_t(id)])
        slider->setDoubleValue(adjustmentPositionFromField(adjustmentSpec(id).scale, adjustmentValue(id)));
}

// Takes a field value, sends it through the delegate and then reads the document back for the
// slider. Without a document there is nothing to read back, so the slider is put straight at the
// requested value.
void DrawingToolbarController::setAdjustment(AdjustmentId id, double value)
{
    TKSlider* slider = adjustmentSliders_[std::size_t(id)];
    // A drag makes one undo step, with its first action; its later actions continue it.
    const bool held = slider && slider->isChangingContinue();
    if (delegate_)
        delegate_->validateUndoRedoButtonsState();
    sendAdjustment(id, value, held ? AdjustmentUndo::Continue : AdjustmentUndo::Step);
    // The slider shows the document's value: the one set, or the one in force when refused.
    if (document_)
        showAdjustment(id);
    else if (slider)
        slider->setDoubleValue(adjustmentPositionFromField(adjustmentSpec(id).scale, value));
}

void DrawingToolbarController::documentDidChange(const PaintDocumentChange& change)
{
    if (!change.has(PaintDocumentChange::Adjustment) || !change.adjustment)
        return;
    const AdjustmentId id = *change.adjustment;
    showAdjustment(id);
    // A change to a global adjustment concerns the adjust tab's Reset alone; the retouch buttons
    // below depend on in-mask values.
    if (!adjustmentSpec(id).inMask) {
        if (resetButton_)
            resetButton_->setEnabled(true);
        return;
    }
    // A slider moves no mask: while Apply is on and values still differ it stays on.
    const bool changes = isHaveRetouchSliderChanges();
    // No difference left turns both buttons off. A difference while Apply is off runs the full
    // test, mask included. A difference while Apply is on changes nothing, which spares a mask
    // render at each step of a drag.
    if (!changes)
        setEnabledStateForRetouchApplyButtons(false);
    else if (!retouchChangesPending())
        validateRetouchApplyButtons();
}

void DrawingToolbarController::adjustmentSliderValueChanged(AdjustmentId id, Control* sender)
{
    // A null sender, or one of another class, falls back to the slider registered for this
    // adjustment.
    auto* slider = dynamic_cast<TKSlider*>(sender);
    if (!slider)
        slider = adjustmentSliders_[std::size_t(id)];
    if (!slider)
        return;
    setAdjustment(id, adjustmentFieldFromPosition(adjustmentSpec(id).scale, validateValueForSlider(slider)));
}

// Each setAdjustment() asks for an undo step of its own; the group joins them, so one undo takes
// back the whole reset.
void DrawingToolbarController::resetButtonClick()
{
    UndoManager* undo = undoManager();
    if (undo)
        undo->beginUndoGrouping();
    for (AdjustmentId id : kAdjustResetOrder)
        setAdjustment(id, adjustmentFieldStart(id));
    if (undo)
        undo->endUndoGrouping();
    // This must come after the loop, because documentDidChange() enables the button whenever a
    // global value changes.
    if (resetButton_)
        resetButton_->setEnabled(false);
}

// Also serves as the second half of Apply. The values go back to the shared retouch defaults,
// inside one undo group.
void DrawingToolbarController::resetButtonRetouchClick(Control*)
{
    UndoManager* undo = undoManager();
    if (undo)
        undo->beginUndoGrouping();
    NotificationCenter::defaultCenter().post(retouchApplyButtonsReseted);
    const RetouchDefaults& defaults = RetouchDefaults::shared();
    for (AdjustmentId id : RetouchDefaults::resetOrder())
        setAdjustment(id, defaults.value(id));
    // Comes last because documentDidChange() may turn the buttons on while some values are reset
    // and others still differ.
    setEnabledStateForRetouchApplyButtons(false);
    if (undo)
        undo->endUndoGrouping();
}

bool DrawingToolbarController::isHaveRetouchSliderChanges() const
{
    const RetouchDefaults& defaults = RetouchDefaults::shared();
    // Compared in single precision, so tiny errors from converting between units do not count as
    // changes: 0.1 and 0.1000000000001 are the same float.
    for (AdjustmentId id : RetouchDefaults::resetOrder())
        if (float(adjustmentValue(id)) != float(defaults.value(id)))
            return true;
    return false;
}

void DrawingToolbarController::setEnabledStateForRetouchApplyButtons(bool enabled)
{
    if (resetButton2_)
        resetButton2_->setEnabled(enabled);
    if (applyRetouchButton_)
        applyRetouchButton_->setEnabled(enabled);
}

// Both conditions must hold: some value differs from its default and the mask is not cleared.
// Without a delegate the buttons go off.
void DrawingToolbarController::validateRetouchApplyButtons()
{
    // Values first: the mask test renders the whole mask.
    setEnabledStateForRetouchApplyButtons(isHaveRetouchSliderChanges() && delegate_ && !delegate_->isMaskCleared());
}

void DrawingToolbarController::validateRetouchValues()
{
    // The local exposure starts from its default on every entry, without an undo step.
    const AdjustmentId id = AdjustmentId::ExposureBackground;
    sendAdjustment(id, RetouchDefaults::shared().value(id), AdjustmentUndo::None);
    showAdjustment(id);
}

// The Apply button's enabled state is itself the record of pending changes; no separate flag has
// to be kept in step.
bool DrawingToolbarController::retouchChangesPending() const
{
    return applyRetouchButton_ && applyRetouchButton_->isEnabled();
}

// The delegate must apply first, while the document still holds the chosen values. Resetting
// before that would leave it only the defaults to apply.
void DrawingToolbarController::applyRetouchButtonClick(Control*)
{
    if (delegate_)
        delegate_->applyRetouchClickDrawingToolbarController(this);
    resetButtonRetouchClick();
    NotificationCenter::defaultCenter().post(retouchApplyButtonsReseted);
    setEnabledStateForRetouchApplyButtons(false);
}

// ---- Brush sliders --------------------------------------------------------------------------

void DrawingToolbarController::softnessSliderValueChanged(Control* sender)
{
    if (!delegate_)
        return;
    // The new softness is sent before the cursor is requested, so the delegate can draw a cursor
    // that matches it. The cursor is replaced only during a drag.
    delegate_->drawingToolbarControllerSoftnessDidChange(this, currentSoftness());
    auto* slider = dynamic_cast<TKSlider*>(sender);
    if (slider && slider->isChangingContinue())
        slider->setSelectionCursor(delegate_->brushCursorForDrawingToolbarController(this));
}

void DrawingToolbarController::opacitySliderValueChanged(Control* sender)
{
    if (!delegate_)
        return;
    delegate_->drawingToolbarControllerOpacityDidChange(this, currentOpacity());
    auto* slider = dynamic_cast<TKSlider*>(sender);
    // The retouch opacity slider reports its value like the other one but leaves the cursor alone.
    if (slider && slider != opacityRetouchSlider_ && slider->isChangingContinue())
        slider->setSelectionCursor(delegate_->brushCursorForDrawingToolbarController(this));
}

// The preset's size travels in the sender's tag: a tag of 60 moves the slider to 60. The slider is
// moved first, so that currentBrushSize() is asked for after the change.
void DrawingToolbarController::brushPresetClick(Control* sender)
{
    if (!sender || !brushSizeSlider_)
        return;
    brushSizeSlider_->setDoubleValue(double(sender->tag()));
    if (delegate_)
        delegate_->drawingToolbarControllerBrushSizeDidChange(this, currentBrushSize());
}
