#include "canvas/model/PaintCanvasModel.h"

#include "platform/coreimage/Context.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/ImageDestination.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

// --- Applying states ----------------------------------------------------------------------

void PaintCanvasModel::adoptPreparedState(PaintImageState state)
{
    preparedState_ = std::move(state);
}

void PaintCanvasModel::applyNewImage(const std::shared_ptr<AppImage>& image)
{
    assertMainThread("PaintCanvasModel::applyNewImage");
    command([&] { applyNewImageNow(image); });
}

void PaintCanvasModel::applyNewImageNow(const std::shared_ptr<AppImage>& image)
{
    if (!image || image == state_.image) {
        preparedState_.reset();
        return;
    }
    std::optional<PaintImageState> state;
    if (preparedState_ && preparedState_->image == image)
        state = std::move(preparedState_);
    else
        state = PaintImageState::make(image, budget_(), render_);
    preparedState_.reset();
    if (!state)
        return;
    applyState(std::move(*state), undoingOrRedoing());
}

std::shared_ptr<AppImage> PaintCanvasModel::lastModifyedImage() const
{
    if (state_.image || standInPath_.isEmpty())
        return state_.image;
    return cache_->read(standInPath_);
}

void PaintCanvasModel::releaseOffMainThread(PaintImageState state)
{
    if (!state.image && state.working.isNull())
        return;
    Dispatch::globalQueue(Dispatch::Priority::Background).async([state = std::move(state)]() mutable {
        state = PaintImageState();
    });
}

void PaintCanvasModel::rememberOutgoingState(const QString& path)
{
    if (!stateIsFile_ || path.isEmpty() || (!state_.image && !showsStandInState()))
        return;
    std::erase_if(keptStates_, [&path](const auto& entry) { return entry.first == path; });
    PaintImageState kept = state_;
    if (!kept.hasFullImage())
        kept.full = ci::Image(); // a stand-in's scaled working copy is made again when needed
    keptStates_.emplace_front(path, std::move(kept));
    std::size_t count = 0;
    for (auto it = keptStates_.begin(); it != keptStates_.end(); ++it) {
        if (++count > UndoImageCache::kKeptStates) {
            for (auto gone = it; gone != keptStates_.end(); ++gone)
                releaseOffMainThread(std::move(gone->second));
            keptStates_.erase(it, keptStates_.end());
            break;
        }
        PaintImageState& state = it->second;
        // At factor 1 the full-size image is the working copy itself.
        if (!state.hasFullImage() || state.scaleFactorFromOriginal == 1)
            continue;
        if (count > 1 || state.fullBytes() > kKeptFullBytes) {
            PaintImageState dropped;
            dropped.image = std::exchange(state.image, nullptr);
            dropped.full = std::exchange(state.full, ci::Image());
            releaseOffMainThread(std::move(dropped));
        }
    }
}

std::optional<PaintImageState> PaintCanvasModel::takeRecentState(const QString& path)
{
    for (auto it = keptStates_.begin(); it != keptStates_.end(); ++it) {
        if (it->first == path) {
            PaintImageState state = std::move(it->second);
            keptStates_.erase(it);
            return state;
        }
    }
    return std::nullopt;
}

void PaintCanvasModel::applyState(PaintImageState state, bool fromUndo)
{
    const bool hadState = state_.image != nullptr || showsStandInState();
    // The way back to the outgoing state is the undo step of the command applying this one.
    if (!preparedPathForUndo_.isEmpty() && !fromUndo) {
        rememberOutgoingState(preparedPathForUndo_);
        preparedPathForUndo_.clear();
    }
    if (preparedPathForUndo_.isEmpty())
        saveToDiskImage(state.image);

    const Size outgoingSize = state_.pixelSize();
    releaseOffMainThread(std::exchange(state_, std::move(state)));
    stateIsFile_ = true;
    standInPath_.clear();
    ++stateGeneration_;
    ++stateSerial_;
    redrawAll();

    if (state_.pixelSize() != outgoingSize && !fromUndo) {
        replaceMask({});
        setImageAccumulator(nullptr);
        if (delegate_)
            delegate_->imageSizeDidChange();
    }
    if (hadState) {
        neeUpdateAccumulator_ = true;
        undoMask();
    }
    changed(PaintDocumentChange::State | PaintDocumentChange::Composition, ci::Image::infiniteRect());
    postNotificationWithName(UndoManagerStackChanged);
    fastChangesCount_ = 0;
}

void PaintCanvasModel::completeStandInState(PaintImageState full)
{
    // The working copy on screen stays; the full-size image takes the stand-in's place.
    standInPath_.clear();
    PaintImageState standIn;
    standIn.image = std::exchange(state_.image, full.image);
    standIn.full = std::exchange(state_.full, full.full);
    releaseOffMainThread(std::move(standIn));
    releaseOffMainThread(std::move(full));
    ++stateSerial_;
    changed(PaintDocumentChange::State | PaintDocumentChange::Composition, ci::Image::infiniteRect());
    postNotificationWithName(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification);
}

void PaintCanvasModel::applyNewImageFromPath(const QString& path)
{
    assertMainThread("PaintCanvasModel::applyNewImageFromPath");
    command([&] { loadStatePath(path); });
}

void PaintCanvasModel::loadStatePath(const QString& path)
{
    // A file that is gone uses its step up: no inverse, nothing changes.
    const bool kept = std::any_of(keptStates_.begin(), keptStates_.end(),
                                  [&path](const auto& entry) { return entry.first == path; });
    if (!kept && !cache_->holdsInMemory(path) && !QFileInfo(path).isReadable()) {
        qWarning("Undo cache: %s is gone; the step restores nothing", qPrintable(path));
        return;
    }
    if (preparedPathForUndo_.isEmpty())
        return;
    const QString current = preparedPathForUndo_;
    // The state just left (the usual undo and redo) is still at hand, working copy and all.
    std::optional<PaintImageState> recent = takeRecentState(path);
    rememberOutgoingState(current);
    preparedPathForUndo_ = path;
    if (recent && recent->hasFullImage()) {
        applyState(std::move(*recent), true);
        lastModifyedImagePath_ = path;
        return;
    }
    const ci::Image knownWorking = recent ? recent->working : ci::Image();
    if (cache_->holdsInMemory(path)) {
        if (auto image = cache_->read(path); image) {
            if (auto state = PaintImageState::make(image, budget_(), render_, knownWorking)) {
                applyState(std::move(*state), true);
                lastModifyedImagePath_ = path;
                return;
            }
        }
    }
    // An older state: its working copy is shown at once, while its full-size image is decoded
    // on a worker (the undo and redo buttons stay off meanwhile).
    if (recent) {
        if (auto standIn = recent->standIn()) {
            applyState(std::move(*standIn), true);
            lastModifyedImagePath_ = path;
            standInPath_ = path;
        }
    }
    ++pendingStateReads_;
    backgroundWorkStarted();
    const std::uint64_t generation = stateGeneration_;
    const bool standInShown = showsStandInState();
    const double budget = budget_();
    const StateRenderer render = render_;
    QPointer<PaintCanvasModel> self(this);
    const std::shared_ptr<UndoImageCache> cache = cache_;
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, cache, path, current, generation, standInShown,
                                                           budget, render, knownWorking] {
        std::optional<PaintImageState> state;
        if (auto image = cache->read(path))
            state = PaintImageState::make(image, budget, render, knownWorking);
        Dispatch::mainQueue().async([self, state = std::move(state), path, current, generation, standInShown]() mutable {
            if (!self)
                return;
            --self->pendingStateReads_;
            const bool stillWanted = generation == self->stateGeneration_;
            if (state && stillWanted && standInShown) {
                self->completeStandInState(std::move(*state));
            } else if (state && stillWanted) {
                self->applyState(std::move(*state), true);
                self->lastModifyedImagePath_ = path;
                // Whoever waits for the full-size image (an erase, a tool switch) goes on now.
                postNotificationWithName(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification);
            } else if (!state) {
                qWarning("Undo cache: %s could not be read; the state stays as it was", qPrintable(path));
                if (self->preparedPathForUndo_ == path) {
                    self->preparedPathForUndo_ = current;
                    // The stand-in goes: the state it replaced comes back, and whoever waits
                    // for the full-size image goes on with that one.
                    if (stillWanted && standInShown) {
                        if (auto back = self->takeRecentState(current)) {
                            self->applyState(std::move(*back), true);
                            self->lastModifyedImagePath_ = current;
                        }
                    }
                    if (stillWanted)
                        postNotificationWithName(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification);
                }
            }
            self->backgroundWorkEnded();
        });
    });
}

void PaintCanvasModel::saveToDiskImage(const std::shared_ptr<AppImage>& image)
{
    assertMainThread("PaintCanvasModel::saveToDiskImage");
    const QString path = !preparedPathForUndo_.isEmpty() ? preparedPathForUndo_ : UndoImageCache::newPath();
    backgroundWorkStarted();
    QPointer<PaintCanvasModel> self(this);
    cache_->write(image, path, [self](const QString&, bool written, const QString& reason) {
        if (!self)
            return;
        if (!written && !self->reportedCacheFailure_) {
            // Once per run of failures: the states are safe in memory, but the user should know.
            self->reportedCacheFailure_ = true;
            if (self->delegate_)
                self->delegate_->undoCacheWriteFailed(reason);
        } else if (written) {
            self->reportedCacheFailure_ = false;
        }
        self->backgroundWorkEnded();
    });
    preparedPathForUndo_ = path;
    cashedImagesStack_.push_back(path);
}

bool PaintCanvasModel::isBusy() const
{
    // Every cache write, state read and render is counted from its start to its answer.
    return workUnderWay_ > 0 || pendingStateReads_ > 0 || fastChangesCount_ > 0;
}

void PaintCanvasModel::backgroundWorkStarted()
{
    ++workUnderWay_;
    postNotificationWithName(kDisableUndoNotification);
}

void PaintCanvasModel::backgroundWorkEnded()
{
    // Undo and redo come back once everything under way has ended, not at the first end.
    if (workUnderWay_ > 0 && --workUnderWay_ == 0)
        postNotificationWithName(kEnableUndoNotification);
}

void PaintCanvasModel::removeCashAfterPath(const QString& path)
{
    auto it = std::find(cashedImagesStack_.begin(), cashedImagesStack_.end(), path);
    for (; it != cashedImagesStack_.end(); ++it)
        QFile::remove(*it);
}

void PaintCanvasModel::waitForBackgroundWork() const
{
    if (creatingFullSizeImageQueue_)
        creatingFullSizeImageQueue_->sync([] {});
    cache_->waitUntilIdle();
    Dispatch::waitForGlobalQueues();
}

// --- Compositions made states ---------------------------------------------------------------

void PaintCanvasModel::updateCurrentImageWithImageAOriginA(const ci::Image& working, const ci::Image& full)
{
    if (working == state_.working && full == state_.full)
        return;
    state_.working = working;
    state_.full = full;
    // The thumbnail of the pixels taken over comes with the state rendered from them.
    state_.thumbnail = ci::Image();
    state_.tone = ToneLayers::make(working, state_.pixelSize().width);
    stateIsFile_ = false;
    haveChanges_ = true;
    ++stateSerial_;
    redrawAll();
}

void PaintCanvasModel::clearMaskUnregistered()
{
    undoMask();
    replaceMask({});
}

void PaintCanvasModel::fastSaveCurrentStateWithProgress(bool progress, bool needUndo)
{
    assertMainThread("PaintCanvasModel::fastSaveCurrentStateWithProgress");
    command([&] { fastSaveNow(progress, needUndo); });
}

void PaintCanvasModel::fastSaveNow(bool progress, bool needUndo)
{
    if (fastChangesCount_ > 0) {
        if (delegate_)
            delegate_->startSmallProgress();
        return;
    }
    const ci::Image working = zoomedComposition(false);
    const ci::Image full = fullSizeComposition(false);
    if (full.isNull() || !(full.extent().size.height > 0) || !(full.extent().size.width > 0) || !haveChanges_) {
        clearMaskUnregistered();
        return;
    }
    // The state left stays at hand for undo; it and the edit on it come back if the render fails.
    const Snapshot beforeRender = snapshot();
    haveChanges_ = false;
    const QString previousPath = preparedPathForUndo_;
    rememberOutgoingState(previousPath);
    if (needUndo)
        preparedPathForUndo_.clear();
    updateCurrentImageWithImageAOriginA(working, full);
    haveChanges_ = false;
    if (needUndo)
        clearMaskUnregistered();
    ++fastChangesCount_;
    backgroundWorkStarted();
    if (progress && delegate_)
        delegate_->startSmallProgress();

    if (!creatingFullSizeImageQueue_)
        creatingFullSizeImageQueue_ = Dispatch::createSerialQueue("creatingFullSizeImageQueue");
    // The render holds only values; its state goes back to a model that is checked to be alive,
    // with the working copy made here too, off the main thread.
    QPointer<PaintCanvasModel> self(this);
    const int bits = state_.bitsPerComponent;
    const ColorSpace space = state_.colorSpace.value_or(ColorSpace::sRGB());
    const double budget = budget_();
    const StateRenderer render = render_;
    const std::uint64_t generation = stateGeneration_;
    creatingFullSizeImageQueue_->async([self, full, bits, space, budget, render, generation, previousPath,
                                        beforeRender] {
        std::optional<PaintImageState> state;
        if (auto rendered = render(full, bits, space); rendered && rendered->bitmap())
            state = PaintImageState::make(rendered, budget, render);
        Dispatch::mainQueue().async([self, state = std::move(state), generation, previousPath, beforeRender]() mutable {
            if (self)
                self->finishSavingCurrentStateInBackground(std::move(state), generation, previousPath, beforeRender);
        });
    });

    haveChanges_ = false;
    if (!needUndo)
        clearMaskUnregistered();
}

void PaintCanvasModel::finishSavingCurrentStateInBackground(std::optional<PaintImageState> state,
                                                            std::uint64_t generation, const QString& previousPath,
                                                            const Snapshot& beforeRender)
{
    if (fastChangesCount_ > 0)
        --fastChangesCount_;
    // A state applied since the render started (an undo, an erase, a new image) is newer than
    // the render: never put the render over it.
    const bool superseded = generation != stateGeneration_;
    if (drawing_) {
        needProgressAfterUndo_ = true;
    } else if (fastChangesCount_ == 0 && !superseded) {
        if (!haveChanges_) {
            if (delegate_)
                delegate_->stopSmallProgress();
            if (state)
                applyState(std::move(*state), false);
            else
                keepLastAppliedState(previousPath, beforeRender);
            postNotificationWithName(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification);
        } else {
            if (delegate_)
                delegate_->startSmallProgress();
            haveChanges_ = true;
            fastSaveNow(false, true);
        }
    } else if (superseded && delegate_) {
        delegate_->stopSmallProgress();
    }
    backgroundWorkEnded();
}

void PaintCanvasModel::keepLastAppliedState(const QString& previousPath, const Snapshot& beforeRender)
{
    // The state stays the last one applied, and the edit goes back to being shown over it, not
    // applied (save, share and erase then render it themselves): the screen never shows what
    // the state does not hold, and nothing is lost. The user is told.
    qWarning("Full-size render failed; the edit stays unapplied over the state before it");
    std::optional<PaintImageState> back = takeRecentState(previousPath);
    if (!back || !back->hasFullImage())
        back = PaintImageState::make(state_.image, budget_(), render_, back ? back->working : ci::Image());
    if (back) {
        releaseOffMainThread(std::exchange(state_, std::move(*back)));
        if (!previousPath.isEmpty())
            preparedPathForUndo_ = previousPath;
        stateIsFile_ = true;
        ++stateSerial_;
        changed(PaintDocumentChange::State | PaintDocumentChange::Composition, ci::Image::infiniteRect());
    }
    applySnapshot(beforeRender);
    if (delegate_)
        delegate_->fullSizeRenderFailed();
}

void PaintCanvasModel::saveCurrentCIImage()
{
    command([this] {
        if (state_.image) {
            const ci::Image full = fullSizeComposition(false).imageByCroppingToRect(state_.full.extent());
            if (!full.isNull())
                updateCurrentImageWithImageAOriginA(zoomedComposition(false), full);
        }
        undoMask();
        replaceMask({});
        redrawAll();
    });
}

PaintCanvasModel::ResultRender PaintCanvasModel::resultRender(bool full)
{
    assertMainThread("PaintCanvasModel::resultRender");
    ResultRender result;
    if (!haveChanges_) {
        if (state_.image || standInPath_.isEmpty()) {
            result.image = state_.image;
        } else {
            // The full-size image of a state still being read: from the cache, where it is.
            result.render = [cache = cache_, path = standInPath_] { return cache->read(path); };
        }
        return result;
    }
    ci::Image image = full ? fullSizeComposition(false) : zoomedComposition(false);
    if (full && !state_.hasFullImage()) {
        // Never the scaled working copy of a state still being read: its full-size pixels.
        const auto read = lastModifyedImage();
        if (!read || !read->bitmap())
            return result;
        image = composition(ci::Image::imageWithBitmapColorSpace(read->bitmap(), state_.colorSpace),
                            scaleFactorFromOriginal(), false, 1);
    }
    if (!render_)
        return result;
    result.render = [render = render_, image, bits = state_.bitsPerComponent,
                     space = state_.colorSpace.value_or(ColorSpace::sRGB())] { return render(image, bits, space); };
    return result;
}

std::optional<PaintCanvasModel::ResultRender> PaintCanvasModel::fastResultRender(bool full)
{
    // Answered once the render or read under way has ended (the finishing notification says when).
    if (fastChangesCount_ > 0 || showsStandInState())
        return std::nullopt;
    return resultRender(full);
}

std::shared_ptr<AppImage> PaintCanvasModel::resultImageFullSize(bool full)
{
    return resultRender(full).get();
}

std::shared_ptr<AppImage> PaintCanvasModel::fastResultImageFullSize(bool full)
{
    const auto result = fastResultRender(full);
    return result ? result->get() : nullptr;
}

bool PaintCanvasModel::saveImageRepresentationToPath(const ci::Image& image, const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        qWarning("Cannot write %s: %s", qPrintable(path), qPrintable(why));
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull() || image.extent().isEmpty() || ci::Image::isInfinite(image.extent()))
        return fail(QStringLiteral("the image has no finite extent"));
    ci::Context context;
    const auto bitmap = context.createBitmapFromRect(image, image.extent());
    if (!bitmap)
        return fail(QStringLiteral("the image cannot be rendered"));
    std::string reason;
    auto destination = ImageDestination::createWithFile(path, "public.tiff", 1, &reason);
    if (!destination)
        return fail(QString::fromStdString(reason));
    destination->addImage(bitmap);
    if (!destination->finalize(&reason))
        return fail(QString::fromStdString(reason));
    return true;
}
