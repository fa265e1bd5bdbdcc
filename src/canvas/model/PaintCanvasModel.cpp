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

void PaintCanvasModel::registerOnSelf(std::function<void()> action)
{
    if (undoManager_)
        undoManager_->registerUndo(static_cast<QObject*>(this), std::move(action));
}

void PaintCanvasModel::redraw(const Rect& workingRect)
{
    if (delegate_)
        delegate_->paintCanvasModelDidChange(workingRect);
}

void PaintCanvasModel::redrawAll()
{
    redraw(ci::Image::infiniteRect());
}

void PaintCanvasModel::setCloneCenter(Point point)
{
    assertMainThread("PaintCanvasModel::setCloneCenter");
    if (point == cloneCenter_)
        return;
    const Point old = cloneCenter_;
    registerOnSelf([this, old] { setCloneCenter(old); });
    postNotificationWithName(UndoManagerStackChanged);
    cloneCenter_ = point;
}

void PaintCanvasModel::setStartPoint(Point point)
{
    assertMainThread("PaintCanvasModel::setStartPoint");
    if (point == startPoint_)
        return;
    const Point old = startPoint_;
    registerOnSelf([this, old] { setStartPoint(old); });
    postNotificationWithName(UndoManagerStackChanged);
    startPoint_ = point;
}

void PaintCanvasModel::setMode(std::int32_t newMode)
{
    assertMainThread("PaintCanvasModel::setMode");
    if (newMode == mode_)
        return;
    switch (mode_) {
    case PaintModeErase:
        resetEraseDictionary();
        break;
    case PaintModeClone:
        if (undoManager_)
            undoManager_->beginUndoGrouping();
        if (fastChangesCount_ > 0 && delegate_)
            delegate_->startSmallProgress();
        setCloneCenter({});
        setStartPoint({});
        if (undoManager_)
            undoManager_->endUndoGrouping();
        break;
    case PaintModeRetouch:
        if (!undoingOrRedoing() && haveChanges_) {
            // The retouch shows only through the mask: bake it into a state first, which then
            // clears the mask (a cleared mask first would save the photo unretouched).
            if (undoManager_)
                undoManager_->beginUndoGrouping();
            fastSaveCurrentStateWithProgress(false);
            if (undoManager_)
                undoManager_->endUndoGrouping();
        }
        break;
    case PaintModeAdjust:
        // The blurs and averages kept for the sliders' renders are of no more use.
        ci::Renderer::forgetAreaResults();
        if (!undoingOrRedoing() && haveChanges_) {
            fastSaveCurrentStateWithProgress(false);
            if (delegate_)
                delegate_->resetAdjustmentSliders();
            haveChanges_ = false;
        }
        break;
    default:
        break;
    }
    mode_ = newMode;
    if (mode_ == PaintModeAdjust)
        redrawAll();
    if (undoingOrRedoing())
        redrawAll();
    else
        applyMask({});
    needUndo_ = true;
}

void PaintCanvasModel::setGlobalAdjustment(double PaintAdjustments::*field, double value)
{
    assertMainThread("PaintCanvasModel::setGlobalAdjustment");
    if (adjustments_.*field == value)
        return;
    haveChanges_ = true;
    // These three steps stay in the chain once moved.
    if (field == &PaintAdjustments::exposure)
        adjustments_.exposureChanged = true;
    if (field == &PaintAdjustments::brightness || field == &PaintAdjustments::saturation
        || field == &PaintAdjustments::contrast)
        adjustments_.brightnessSaturationContrastChanged = true;
    if (field == &PaintAdjustments::hue)
        adjustments_.hueChanged = true;
    adjustments_.*field = value;
    redrawAll();
}

void PaintCanvasModel::setInMaskAdjustment(double PaintAdjustments::*field, double value)
{
    assertMainThread("PaintCanvasModel::setInMaskAdjustment");
    if (adjustments_.*field == value)
        return;
    adjustments_.*field = value;
    redrawAll();
}

ci::Image PaintCanvasModel::colorizeImage(const ci::Image& input, std::optional<double> sizeFactor) const
{
    return adjustments_.globalChain(input, sizeFactor.value_or(input == state_.working ? scaleFactorFromOriginal() : 1.0));
}

ci::Image PaintCanvasModel::colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor) const
{
    return adjustments_.inMaskChain(input, sizeFactor.value_or(input == state_.working ? scaleFactorFromOriginal() : 1.0));
}
