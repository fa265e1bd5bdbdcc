#include "canvas/model/PaintCanvasModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"

#include <QPointer>

// The erase: one command from the request to the applied result. The cached results of the
// selection make a second method or precision start from the same image and mask; every
// change of the cache belongs to the command that made it.

PaintCanvasModel::EraseStart PaintCanvasModel::startErase(EraseMethod method, int precision,
                                                          const std::vector<std::shared_ptr<AppImage>>& extraSources,
                                                          EraseRun::Progress progress, EraseRun::Finished finished)
{
    assertMainThread("PaintCanvasModel::startErase");
    if (isErasing())
        return EraseStart::AlreadyRunning;
    // While undo reads a state back, even a cached result waits: it would be applied over a
    // state that is about to change under it.
    if (!acceptsEdits())
        return EraseStart::WaitsForRender;
    const EraseResultKey key{method, precision};
    if (const std::shared_ptr<AppImage> cached = eraseImages_.result(key)) {
        finishErase({EraseReport::Outcome::Done, InpaintFailure::None, cached, nullptr, std::nullopt, true}, key,
                    nullptr);
        return EraseStart::AppliedCachedResult;
    }
    std::shared_ptr<AppImage> storedMask = eraseImages_.mask;
    if (!storedMask && isMaskCleared())
        return EraseStart::NothingSelected;
    // A full-size image still being rendered or read back: the erase waits for it.
    std::shared_ptr<AppImage> base = eraseImages_.original ? eraseImages_.original : fastResultImageFullSize(true);
    if (!base)
        return EraseStart::WaitsForRender;

    EraseRequest request;
    request.images.push_back(base);
    request.images.insert(request.images.end(), extraSources.begin(), extraSources.end());
    request.method = method;
    request.precision = precision;
    request.mask = storedMask;
    if (!storedMask) {
        // The mask is rendered at full size on the erase's worker, from values taken now.
        const ci::Image mask = mask_;
        const double factor = scaleFactorFromOriginal();
        const Rect full = state_.full.extent();
        const std::optional<ColorSpace> space = state_.colorSpace;
        request.makeMask = [mask, factor, full, space] { return renderMaskAtFullSize(mask, factor, full, space); };
    }
    // The result's working copy is made on the worker too, not on the main thread.
    const double budget = budget_();
    const StateRenderer render = render_;
    request.prepare = [budget, render](const std::shared_ptr<AppImage>& result) {
        return PaintImageState::make(result, budget, render);
    };
    eraseRun_ = std::make_unique<EraseRun>(eraseEngine_, std::move(request));
    QPointer<PaintCanvasModel> self(this);
    eraseRun_->start(std::move(progress), [self, key, base, finished](EraseReport report) {
        if (!self)
            return;
        self->finishErase(report, key, base);
        if (finished)
            finished(std::move(report));
    });
    return EraseStart::Started;
}

void PaintCanvasModel::finishErase(const EraseReport& report, const EraseResultKey& key,
                                   const std::shared_ptr<AppImage>& base)
{
    if (report.outcome != EraseReport::Outcome::Done || !report.result)
        return;
    command([&] {
        const bool pushed = eraseImages_.count() > 2;
        if (!eraseImages_.original && base)
            eraseImages_.original = base;
        if (!eraseImages_.mask && report.mask)
            eraseImages_.mask = report.mask;
        eraseImages_.results[key] = report.result;
        if (!pushed && eraseImages_.count() > 2)
            NotificationCenter::defaultCenter().post(kUnselectMethodButtons, Value(false));
        changed(PaintDocumentChange::EraseResults, Rect());
        if (report.prepared && report.prepared->image == report.result)
            adoptPreparedState(*report.prepared);
        applyNewImageNow(report.result);
        replaceMask({});
    });
}

void PaintCanvasModel::cancelErase()
{
    if (eraseRun_)
        eraseRun_->cancel();
}

void PaintCanvasModel::setEraseCancelFlag(std::uint8_t flag)
{
    if (eraseRun_)
        eraseRun_->setCancelFlag(flag);
}

void PaintCanvasModel::resetEraseDictionary()
{
    command([this] { resetEraseDictionaryNow(); });
}

void PaintCanvasModel::resetEraseDictionaryNow()
{
    blackMaskImageNumber_.reset();
    if (!eraseImages_.empty()) {
        const bool pushed = eraseImages_.count() > 2;
        eraseImages_ = EraseCache();
        if (pushed)
            NotificationCenter::defaultCenter().post(kUnselectMethodButtons, Value(true));
        changed(PaintDocumentChange::EraseResults, Rect());
    }
    postNotificationWithName(kUnselectMethodButtons);
}

bool PaintCanvasModel::isMaskClear()
{
    return isMaskCleared() && !eraseImages_.mask;
}
