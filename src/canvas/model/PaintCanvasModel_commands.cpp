// The document's commands and their undo steps: what one step restores, the change signal.
#include "canvas/model/PaintCanvasModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>

QString EraseResultKey::name() const
{
    static constexpr const char* kNames[kEraseMethodCount] = {"wormhole", "shapeshift", "twister"};
    const int index = std::clamp(int(method), 0, kEraseMethodCount - 1);
    return QStringLiteral("%1%2").arg(QLatin1String(kNames[index])).arg(precision);
}

void PaintCanvasModel::addObserver(const void* owner, PaintDocumentObserver observer)
{
    observers_.emplace_back(owner, std::move(observer));
}

void PaintCanvasModel::removeObserver(const void* owner)
{
    std::erase_if(observers_, [owner](const auto& entry) { return entry.first == owner; });
}

void PaintCanvasModel::changed(unsigned parts, const Rect& workingRect, std::optional<AdjustmentId> adjustment)
{
    PaintDocumentChange change;
    change.parts = parts;
    change.workingRect = workingRect;
    change.adjustment = adjustment;
    // A copy: an observer may add or remove observers.
    const auto observers = observers_;
    for (const auto& [owner, observer] : observers)
        if (observer)
            observer(change);
}

bool PaintCanvasModel::maskLooksCleared() const
{
    if (mask_.isNull())
        return true;
    if (imageAccumulator_ && mask_ == imageAccumulator_->image()) {
        if (const auto colour = imageAccumulator_->uniformColor())
            return (*colour)[0] <= 0 && (*colour)[1] <= 0 && (*colour)[2] <= 0;
    }
    return false;
}

PaintCanvasModel::Snapshot PaintCanvasModel::snapshot() const
{
    Snapshot s;
    s.statePath = preparedPathForUndo_;
    s.stateSerial = stateSerial_;
    s.maskCleared = maskLooksCleared();
    if (!s.maskCleared)
        s.mask = mask_;
    s.haveChanges = haveChanges_;
    s.adjustments = adjustments_;
    s.eraseCache = eraseImages_;
    s.cloneCenter = cloneCenter_;
    s.startPoint = startPoint_;
    return s;
}

bool PaintCanvasModel::Snapshot::sameAs(const Snapshot& other) const
{
    // A cleared mask is the same selection whichever image holds it.
    const bool sameMask = maskCleared == other.maskCleared && (maskCleared || mask == other.mask);
    return statePath == other.statePath && stateSerial == other.stateSerial && sameMask
        && haveChanges == other.haveChanges && adjustments == other.adjustments && eraseCache == other.eraseCache
        && cloneCenter == other.cloneCenter && startPoint == other.startPoint;
}

void PaintCanvasModel::beginCommand()
{
    if (commandDepth_++ > 0)
        return;
    commandBefore_ = snapshot();
    // Any other command ends a slider's drag: its next value makes a step of its own.
    openAdjustmentDrag_.reset();
}

void PaintCanvasModel::endCommand()
{
    if (commandDepth_ == 0 || --commandDepth_ > 0)
        return;
    const Snapshot before = std::move(commandBefore_);
    commandBefore_ = Snapshot();
    if (snapshot().sameAs(before) || !undoManager_)
        return;
    undoManager_->registerUndo(static_cast<QObject*>(this), [this, before] { restoreSnapshot(before); });
    postNotificationWithName(UndoManagerStackChanged);
}

void PaintCanvasModel::restoreSnapshot(const Snapshot& target)
{
    assertMainThread("PaintCanvasModel::restoreSnapshot");
    // The way back is registered first: the undo manager files it as the redo of this undo
    // (or the undo of this redo).
    const Snapshot current = snapshot();
    if (undoManager_)
        undoManager_->registerUndo(static_cast<QObject*>(this), [this, current] { restoreSnapshot(current); });
    applySnapshot(target);
    postNotificationWithName(UndoManagerStackChanged);
}

void PaintCanvasModel::applySnapshot(const Snapshot& target)
{
    openAdjustmentDrag_.reset();
    if (!target.statePath.isEmpty() && target.statePath != preparedPathForUndo_)
        loadStatePath(target.statePath);
    fitAccumulatorToState();

    for (const AdjustmentSpec& spec : adjustmentTable()) {
        if (target.adjustments.*spec.value == adjustments_.*spec.value)
            continue;
        adjustments_.*spec.value = target.adjustments.*spec.value;
        changed(PaintDocumentChange::Adjustment, ci::Image::infiniteRect(), spec.id);
    }
    adjustments_ = target.adjustments;
    if (!(eraseImages_ == target.eraseCache)) {
        const bool pushed = eraseImages_.count() > 2;
        eraseImages_ = target.eraseCache;
        // The erase button follows the results on offer: pushed again when a redo brings them
        // back, released when an undo takes them away.
        const bool offered = eraseImages_.count() > 2;
        if (pushed != offered)
            NotificationCenter::defaultCenter().post(kUnselectMethodButtons, Value(!offered));
        changed(PaintDocumentChange::EraseResults, Rect());
    }
    cloneCenter_ = target.cloneCenter;
    startPoint_ = target.startPoint;
    replaceMask(target.maskCleared ? ci::Image() : target.mask);
    haveChanges_ = target.haveChanges;
    blackMaskImageNumber_.reset();
    redrawAll();
}

void PaintCanvasModel::fitAccumulatorToState()
{
    // A state of another size (a crop undone) needs a buffer of its size before a mask goes in.
    const Rect extent = state_.working.isNull() ? Rect() : state_.working.extent();
    if (imageAccumulator_ && imageAccumulator_->extent() == extent)
        return;
    imageAccumulator_.reset();
    viewBoundsDidChange(extent, false);
}
