#include "canvas/model/PaintCanvasModel.h"

#include "filters/CustomFilterRegistration.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/Renderer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

namespace {

// Every filter of the canvas is made by name, so the registration comes first, once per process.
std::shared_ptr<ci::Filter> registeredFilter(std::string_view name)
{
    static const bool registered = [] {
        CustomFilterRegistration::registerCustomFilters();
        return true;
    }();
    (void)registered;
    return ci::FilterFactory::filterWithName(name);
}

std::shared_ptr<ci::Filter> makeBrushFilter()
{
    auto brush = registeredFilter("CIFilterRadialBrush");
    if (brush) {
        const Value clear = ci::Filter::vectorValue({1, 1, 1, 0});
        brush->setValueForKey(clear, "inputColor0");
        brush->setValueForKey(clear, "inputColor1");
        brush->setValueForKey(10.0, "inputRadius0");
        brush->setValueForKey(100.0, "inputRadius1");
        brush->setValueForKey(1.0, "inputSoftness");
        brush->setValueForKey(1.0, "inputOpacity");
    }
    return brush;
}

} // namespace

PaintCanvasModel::PaintCanvasModel(StateRenderer render, std::function<double()> budget)
    : render_(std::move(render)), budget_(std::move(budget)),
      compositeFilter_(registeredFilter("ComposeTwoMasks")), compositeEraseFilter_(registeredFilter("EraseFilter")),
      stroke_(makeBrushFilter(), compositeFilter_, compositeEraseFilter_)
{
    // The brush filter is made first in the canvas's own order; the merge filters follow.
    NotificationCenter::defaultCenter().addObserver(this, retouchApplyButtonsReseted,
                                                    [this](const Notification&) { blackMaskImageNumber_.reset(); });
}

PaintCanvasModel::~PaintCanvasModel()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // An erase under way stops; its answer finds nobody.
    if (eraseRun_)
        eraseRun_->cancel();
    eraseRun_.reset();
    // Work still under way answers a model that is gone; its steps go with the model, so undo
    // and redo need not wait for it.
    if (workUnderWay_ > 0)
        postNotificationWithName(kEnableUndoNotification);
    if (undoManager_)
        undoManager_->removeAllActionsWithTarget(this);
}

void PaintCanvasModel::postNotificationWithName(std::string_view name)
{
    NotificationCenter::defaultCenter().post(name);
}

bool PaintCanvasModel::undoingOrRedoing() const
{
    return undoManager_ && (undoManager_->isUndoing() || undoManager_->isRedoing());
}

void PaintCanvasModel::redraw(const Rect& workingRect)
{
    changed(PaintDocumentChange::Composition, workingRect);
}

void PaintCanvasModel::redrawAll()
{
    redraw(ci::Image::infiniteRect());
}

void PaintCanvasModel::setCloneCenterNow(Point point)
{
    cloneCenter_ = point;
}

void PaintCanvasModel::setStartPointNow(Point point)
{
    startPoint_ = point;
}

void PaintCanvasModel::setCloneCenter(Point point)
{
    assertMainThread("PaintCanvasModel::setCloneCenter");
    command([&] { setCloneCenterNow(point); });
}

void PaintCanvasModel::setStartPoint(Point point)
{
    assertMainThread("PaintCanvasModel::setStartPoint");
    command([&] { setStartPointNow(point); });
}

void PaintCanvasModel::setMode(std::int32_t newMode)
{
    assertMainThread("PaintCanvasModel::setMode");
    if (newMode == mode_)
        return;
    openAdjustmentDrag_.reset();
    command([&] { setModeNow(newMode); });
}

void PaintCanvasModel::setModeNow(std::int32_t newMode)
{
    switch (mode_) {
    case PaintModeErase:
        resetEraseDictionaryNow();
        break;
    case PaintModeClone:
        if (fastChangesCount_ > 0 && delegate_)
            delegate_->startSmallProgress();
        setCloneCenterNow({});
        setStartPointNow({});
        break;
    case PaintModeRetouch:
        // The retouch shows only through the mask: bake it into a state first, which then
        // clears the mask (a cleared mask first would save the photo unretouched). A retouch
        // whose mask was cleared (dropped) shows nothing, so nothing is left to bake.
        if (!undoingOrRedoing() && haveChanges_) {
            if (maskLooksCleared())
                haveChanges_ = false;
            else
                fastSaveNow(false, true);
        }
        break;
    case PaintModeAdjust:
        // The blurs and averages kept for the sliders' renders are of no more use.
        ci::Renderer::forgetAreaResults();
        if (!undoingOrRedoing() && haveChanges_) {
            fastSaveNow(false, true);
            if (delegate_)
                delegate_->resetAdjustmentSliders();
            haveChanges_ = false;
        }
        break;
    default:
        break;
    }
    mode_ = newMode;
    if (mode_ == PaintModeAdjust || undoingOrRedoing())
        redrawAll();
    if (!undoingOrRedoing())
        replaceMask({});
    needUndo_ = true;
}

bool PaintCanvasModel::setAdjustment(AdjustmentId id, double value, AdjustmentUndo undo)
{
    assertMainThread("PaintCanvasModel::setAdjustment");
    const AdjustmentSpec& spec = adjustmentSpec(id);
    if (adjustments_.*spec.value == value)
        return true;
    if (!acceptsEdits()) {
        // The caller's control goes back to the value in force.
        changed(PaintDocumentChange::Adjustment, Rect(), id);
        return false;
    }
    const auto set = [&] {
        adjustments_.*spec.value = value;
        if (!spec.inMask) {
            haveChanges_ = true;
            // These three steps stay in the chain once moved.
            if (id == AdjustmentId::Exposure)
                adjustments_.exposureChanged = true;
            if (id == AdjustmentId::Brightness || id == AdjustmentId::Saturation || id == AdjustmentId::Contrast)
                adjustments_.brightnessSaturationContrastChanged = true;
            if (id == AdjustmentId::Hue)
                adjustments_.hueChanged = true;
        }
        changed(PaintDocumentChange::Adjustment | PaintDocumentChange::Composition, ci::Image::infiniteRect(), id);
    };
    const bool continuesDrag = undo == AdjustmentUndo::Continue && openAdjustmentDrag_ == id && commandDepth_ == 0;
    if (undo == AdjustmentUndo::None || continuesDrag) {
        set();
        return true;
    }
    command(set);
    openAdjustmentDrag_ = id;
    return true;
}

ci::Image PaintCanvasModel::colorizeImage(const ci::Image& input, std::optional<double> sizeFactor) const
{
    return adjustments_.globalChain(input, sizeFactor.value_or(input == state_.working ? scaleFactorFromOriginal() : 1.0));
}

ci::Image PaintCanvasModel::colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor) const
{
    return adjustments_.inMaskChain(input, sizeFactor.value_or(input == state_.working ? scaleFactorFromOriginal() : 1.0));
}
