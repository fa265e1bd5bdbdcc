#pragma once

#include "canvas/model/AdjustmentTable.h"
#include "canvas/model/BrushStroke.h"
#include "canvas/model/EraseRun.h"
#include "canvas/model/PaintAdjustments.h"
#include "canvas/model/PaintCanvasModelDelegate.h"
#include "canvas/model/PaintCanvasNotifications.h"
#include "canvas/model/PaintDocumentChange.h"
#include "canvas/model/PaintImageState.h"
#include "canvas/model/PaintMode.h"
#include "canvas/model/UndoImageCache.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/graphics/Point.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class DispatchQueue;
class UndoManager;

// The paint canvas's document, apart from any widget: the applied image state at full and
// working size with the undo cache of earlier states, the selection mask and its buffer, the
// cached erase results, the adjustment values and the compositions built from all of these.
//
// It is the single entry for edits and the single owner of what undo restores. Every edit is a
// command (an adjustment, a stroke from its press to its release, a mask inversion or clearing,
// an erase, a mode change, a new image): a command registers exactly one undo step on the
// document, which brings back everything the command changed (state, mask, adjustments, erase
// results), or none when it changed nothing or was refused. While undo or redo reads a state
// back from disk, edits are refused and an erase waits. Views and the tool panel observe one
// typed change signal; what the model needs from the screen goes through its delegate.
//
// Main thread only, except where a method says otherwise. Background work (undo-cache writes
// and reads, full-size renders) hands its results back through the main queue, to a model that
// is checked to be alive.
class PaintCanvasModel : public QObject
{
public:
    // `render` turns compositions into bitmap images (the editor's conversion); `budget` answers
    // the working copy's pixel budget each time a state is applied.
    PaintCanvasModel(StateRenderer render, std::function<double()> budget);
    ~PaintCanvasModel() override;

    void setDelegate(PaintCanvasModelDelegate* delegate) { delegate_ = delegate; }
    UndoManager* undoManager() const { return undoManager_; }
    void setUndoManager(UndoManager* undoManager) { undoManager_ = undoManager; }

    // --- Change signal ----------------------------------------------------------------------
    // `observer` hears every change until removed; `owner` names it for removal.
    void addObserver(const void* owner, PaintDocumentObserver observer);
    void removeObserver(const void* owner);

    // --- Commands ---------------------------------------------------------------------------
    // Whether edits are taken now: not while undo or redo reads a state back from disk.
    bool acceptsEdits() const { return !showsStandInState() && pendingStateReads_ == 0; }

    // --- Modes ----------------------------------------------------------------------------
    std::int32_t mode() const { return mode_; }
    // Runs the closing step of the mode left, then clears the mask (only redraws while undoing
    // or redoing). A command.
    void setMode(std::int32_t mode);
    bool haveChanges() const { return haveChanges_; }
    void setHaveChanges(bool changes) { haveChanges_ = changes; }
    Point cloneCenter() const { return cloneCenter_; }
    Point startPoint() const { return startPoint_; }
    // Commands; nothing happens for the present value.
    void setCloneCenter(Point point);
    void setStartPoint(Point point);
    // The start of a clone run, stored without an undo step (the first dab sets it).
    void setStartPointDirectly(Point point) { startPoint_ = point; }

    // --- Image states and the undo cache --------------------------------------------------
    // The state at full size; read from the cache when only its working copy is shown yet.
    std::shared_ptr<AppImage> lastModifyedImage() const;
    const ci::Image& imageA() const { return state_.working; }
    const ci::Image& originA() const { return state_.full; }
    double scaleFactorFromOriginal() const { return state_.scaleFactorFromOriginal; }
    int bitsPerComponent() const { return state_.bitsPerComponent; }
    const std::optional<ColorSpace>& colorSpace() const { return state_.colorSpace; }
    const QString& lastModifyedImagePath() const { return lastModifyedImagePath_; }
    const QString& preparedPathForUndo() const { return preparedPathForUndo_; }
    const std::vector<QString>& cashedImagesStack() const { return cashedImagesStack_; }
    UndoImageCache& undoCache() { return *cache_; }

    // Makes the image the current state (its working copy is made here, on the calling thread:
    // main) and writes it to the cache. A command.
    void applyNewImage(const std::shared_ptr<AppImage>& image);
    // A state made ahead on a worker for an image about to be applied: applyNewImage of that
    // very image then uses it instead of making the working copy on the main thread.
    void adoptPreparedState(PaintImageState state);
    // Budget and renderer for making states on a worker thread (copies).
    double workingBudget() const { return budget_(); }
    const StateRenderer& stateRenderer() const { return render_; }
    // Applies the state of path as a command. A state left recently is at hand whole; an older
    // one shows its working copy at once while its full-size image is read on a worker; a path
    // that cannot be read changes nothing.
    void applyNewImageFromPath(const QString& path);
    // Whether the state shown is a working copy whose full-size image is still being read.
    bool showsStandInState() const { return !standInPath_.isEmpty(); }
    // Starts writing a state to the cache; its file becomes the current one.
    void saveToDiskImage(const std::shared_ptr<AppImage>& image);
    // Deletes the file of path and of every path written after it (errors ignored).
    void removeCashAfterPath(const QString& path);
    // Replaces the working and full-size images without rendering; marks the canvas changed.
    void updateCurrentImageWithImageAOriginA(const ci::Image& working, const ci::Image& full);
    // Turns the composition into a new state: rendered at full size on the serial queue
    // "creatingFullSizeImageQueue", applied when handed back. A command; a render that fails
    // brings the state before back and tells the delegate.
    void fastSaveCurrentStateWithProgress(bool progress, bool needUndo = true);
    std::uint64_t fastChangesCount() const { return fastChangesCount_; }
    // Takes the composition over as the current images without rendering, then clears the mask.
    void saveCurrentCIImage();
    // Renders the composition (without overlays) at full or working size when there are
    // changes; the current state otherwise. fastResult... answers none while a render is pending.
    std::shared_ptr<AppImage> resultImageFullSize(bool full);
    std::shared_ptr<AppImage> fastResultImageFullSize(bool full);
    // The same result to be made off the main thread: the image itself when nothing needs a
    // render, else a render of the composition as it is now (values only: it runs on any
    // thread, whatever the model does meanwhile). fastResultRender answers none while a render
    // or read is under way, as fastResultImageFullSize does. Main thread.
    struct ResultRender
    {
        std::shared_ptr<AppImage> image;
        std::function<std::shared_ptr<AppImage>()> render;
        // The image, rendered when needed; null when it cannot be made.
        std::shared_ptr<AppImage> get() const { return image ? image : (render ? render() : nullptr); }
    };
    ResultRender resultRender(bool full);
    std::optional<ResultRender> fastResultRender(bool full);
    // Writes an image as TIFF to path, answering whether the write succeeded; `error` (may be
    // null) says why not.
    bool saveImageRepresentationToPath(const ci::Image& image, const QString& path, QString* error = nullptr);
    // Whether undo-cache writes, state reads or full-size renders are still under way.
    bool isBusy() const;
    // Blocks until every full-size render queued and every cache write and state read started
    // so far has ended; their answers to the main queue may still be waiting there.
    void waitForBackgroundWork() const;
    std::vector<QString> failedCacheWrites() const { return cache_->failedWrites(); }

    // --- Selection mask -------------------------------------------------------------------
    const ci::Image& mask() const { return mask_; }
    ci::ImageAccumulator* imageAccumulator() const { return imageAccumulator_.get(); }
    // Rebuilds the buffer at the working copy's extent when needed, keeping what was painted
    // where the extents overlap. `imageShown`: the surface already shows an image.
    void viewBoundsDidChange(const Rect& rect, bool imageShown);
    // Commands: replace the mask (none clears it), invert it, clear it.
    bool applyMask(const ci::Image& mask);
    bool invertMask();
    bool clearMask();
    ci::Image undoMask();
    void setImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator);
    bool isMaskCleared();
    std::optional<bool> blackMaskImageNumber() const { return blackMaskImageNumber_; }
    void setBlackMaskImageNumber(std::optional<bool> value) { blackMaskImageNumber_ = value; }
    bool showMask() const { return showMask_; }
    void setShowMask(bool show);
    bool eraseMask() const { return eraseMask_; }
    void setEraseMask(bool erase) { eraseMask_ = erase; }
    bool needUndo() const { return needUndo_; }
    void needUndoAgain();
    ci::Image originalSizeMask();
    // Merges a lasso raster (white inside, at the mask's size) into the mask, or takes it away
    // with the eraser on. A command.
    bool mergeLassoRaster(const ci::Image& raster);
    // The mask at full size, rendered; none when it cannot be rendered.
    std::shared_ptr<AppImage> renderMaskFullSize();

    // --- Brush strokes --------------------------------------------------------------------
    bool isDrawing() const { return drawing_; }
    Point lastDrawedPoint() const { return lastDrawedPoint_; }
    void setLastDrawedPoint(Point point) { lastDrawedPoint_ = point; }
    const std::shared_ptr<ci::Filter>& brushFilter() const { return stroke_.brushFilter(); }
    const std::shared_ptr<ci::Filter>& composeFilter() const { return compositeFilter_; }
    // A painting press: the stroke's command starts (drops cached erase results, keeps the mask
    // it paints over). Refused (false) while a state is read back.
    bool beginStroke();
    // One pointer position of the stroke (working-image pixels). In clone mode the first dab
    // fixes startPoint, and dabs are cut to `cloneArea` placed at the clone offset (the
    // destination area whose source lies inside the image). Answers the area whose pixels
    // changed, or none when the motion painted nothing.
    std::optional<Rect> strokeTo(Point position, BrushStroke::Brush brush, Size cloneArea = {});
    // The release: folds the stroke into the mask (clone strokes are baked into a state) and
    // ends the stroke's command.
    void endStroke();
    // After every release: the stroke flags are reset, and a stroke's command still open ends.
    void resetStrokeFlags();
    bool needProgressAfterUndo() const { return needProgressAfterUndo_; }

    // --- Erase ----------------------------------------------------------------------------
    // What startErase did at once.
    enum class EraseStart {
        Started, // the engine runs; `finished` follows
        AppliedCachedResult, // a result of this method and precision was cached: applied at once
        NothingSelected, // no mask and none stored with the results: nothing to fill
        WaitsForRender, // the full-size image is still being made: start again once it is
        AlreadyRunning,
    };
    // The erase command: fills the selection (or the mask stored with the cached results) from
    // the rest of the image and the extra sources. A Done report's result becomes the state,
    // the mask is cleared and the result cached, as one undo step; any other report changes
    // nothing and registers nothing. `finished` comes on the main thread, only after Started.
    EraseStart startErase(EraseMethod method, int precision, const std::vector<std::shared_ptr<AppImage>>& extraSources,
                          EraseRun::Progress progress, EraseRun::Finished finished);
    bool isErasing() const { return eraseRun_ && eraseRun_->isRunning(); }
    void cancelErase();
    // The running erase's cancel byte (0 without a run).
    std::uint8_t eraseCancelFlag() const { return eraseRun_ ? eraseRun_->cancelFlag() : 0; }
    void setEraseCancelFlag(std::uint8_t flag);
    // The engine erases run with: the bridge unless a stand-in was given.
    void setEraseEngine(std::shared_ptr<EraseEngine> engine) { eraseEngine_ = std::move(engine); }

    const EraseCache& eraseImagesDictionary() const { return eraseImages_; }
    // Drops the cached results (a command).
    void resetEraseDictionary();
    bool isMaskClear();

    // --- Adjustments ----------------------------------------------------------------------
    const PaintAdjustments& adjustments() const { return adjustments_; }
    double adjustment(AdjustmentId id) const { return adjustments_.*adjustmentSpec(id).value; }
    // Sets one value as the canvas takes it (temperature in kelvin). A global value marks the
    // canvas changed; an in-mask value only redraws. An equal value does nothing. False when
    // refused while a state is read back.
    bool setAdjustment(AdjustmentId id, double value, AdjustmentUndo undo = AdjustmentUndo::Step);
    // The chains over an image; sizeFactor as PaintAdjustments (default: the factor of the
    // working copy when input is it, else 1).
    ci::Image colorizeImage(const ci::Image& input, std::optional<double> sizeFactor = {}) const;
    ci::Image colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor = {}) const;
    bool usesSlowFilters() const { return adjustments_.usesSlowFilters(mode_); }

    // --- Compositions ---------------------------------------------------------------------
    // The composition at working size and at full size; overlays adds the selection overlay
    // where the mode shows one.
    ci::Image zoomedComposition(bool overlays) const;
    ci::Image fullSizeComposition(bool overlays) const;
    // The composition over the state's thumbnail (a few times smaller than the working copy),
    // spanning the same picture: what the screen shows first after a change. None for a state
    // without a thumbnail (a small image).
    ci::Image thumbnailComposition(bool overlays) const;
    // A flattened copy of an image (same pixels, no recipe behind). From another thread the
    // work is done on the main queue and the answer handed back.
    static ci::Image accumulatedImageFromImage(const ci::Image& image);

    // Posts a notification of the canvas (object none).
    static void postNotificationWithName(std::string_view name);

private:
    // Everything an undo step of the document restores.
    struct Snapshot
    {
        QString statePath;
        std::uint64_t stateSerial = 0; // tells states apart that share a path (a pending render)
        ci::Image mask;
        bool maskCleared = true;
        bool haveChanges = false;
        PaintAdjustments adjustments;
        EraseCache eraseCache;
        Point cloneCenter;
        Point startPoint;
        bool sameAs(const Snapshot& other) const;
    };
    Snapshot snapshot() const;
    // The undo and redo action: brings the document back to `target`, registering the way back.
    void restoreSnapshot(const Snapshot& target);
    void applySnapshot(const Snapshot& target);
    // Commands nest: the outermost one registers the single step when it ends.
    void beginCommand();
    void endCommand();
    template <class Change>
    void command(Change&& change)
    {
        beginCommand();
        change();
        endCommand();
    }
    void changed(unsigned parts, const Rect& workingRect, std::optional<AdjustmentId> adjustment = std::nullopt);

    bool undoingOrRedoing() const;
    void loadStatePath(const QString& path);
    void applyNewImageNow(const std::shared_ptr<AppImage>& image);
    void replaceMask(const ci::Image& mask);
    void mergeLassoNow(const ci::Image& merged);
    void fitAccumulatorToState();
    void setCloneCenterNow(Point point);
    void setStartPointNow(Point point);
    void setModeNow(std::int32_t mode);
    void fastSaveNow(bool progress, bool needUndo);
    void resetEraseDictionaryNow();
    void finishErase(const EraseReport& report, const EraseResultKey& key, const std::shared_ptr<AppImage>& base);
    bool maskLooksCleared() const;
    // Any thread: the working-size mask scaled to the full-size extent and rendered.
    static std::shared_ptr<AppImage> renderMaskAtFullSize(const ci::Image& mask, double factor, const Rect& fullExtent,
                                                          const std::optional<ColorSpace>& colorSpace);
    void applyState(PaintImageState state, bool fromUndo);
    void rememberOutgoingState(const QString& path);
    std::optional<PaintImageState> takeRecentState(const QString& path);
    void completeStandInState(PaintImageState full);
    // Freeing a full-size bitmap takes longer than a frame: the last references go on a worker.
    static void releaseOffMainThread(PaintImageState state);
    void redraw(const Rect& workingRect);
    void redrawAll();
    void clearMaskUnregistered();
    void keepLastAppliedState(const QString& previousPath, const Snapshot& beforeRender);
    void finishSavingCurrentStateInBackground(std::optional<PaintImageState> state, std::uint64_t generation,
                                              const QString& previousPath, const Snapshot& beforeRender);
    // Every "disableUNDO" the model posts is answered by one "enableUNDO": work starts with
    // backgroundWorkStarted and its answer on the main thread ends with backgroundWorkEnded.
    void backgroundWorkStarted();
    void backgroundWorkEnded();
    // `size` picks the chains' memo: 0 working copy, 1 full size, 2 thumbnail.
    ci::Image composition(const ci::Image& base, double factor, bool overlays, int size) const;
    // At a stroke's release: the buffer holds the mask and the mask is the buffer's image.
    void flattenStroke();

    StateRenderer render_;
    std::function<double()> budget_;
    PaintCanvasModelDelegate* delegate_ = nullptr;
    UndoManager* undoManager_ = nullptr;
    std::vector<std::pair<const void*, PaintDocumentObserver>> observers_;

    int commandDepth_ = 0;
    Snapshot commandBefore_;
    // The stroke's command is open from its press to its release.
    bool strokeCommandOpen_ = false;
    // The adjustment whose drag made the last step, while no other command came since.
    std::optional<AdjustmentId> openAdjustmentDrag_;
    // Counts changes of state_, for telling snapshots apart.
    std::uint64_t stateSerial_ = 0;

    std::int32_t mode_ = PaintModeErase;
    bool haveChanges_ = false;
    Point cloneCenter_;
    Point startPoint_;

    PaintImageState state_;
    // Whether state_ is exactly the state its cache file holds (a composition taken over
    // without rendering is not).
    bool stateIsFile_ = false;
    // The states left, with their files, most recent first (as many as the undo history
    // holds): each keeps its working copy, so that undoing or redoing to any of them shows at
    // once; the state just left keeps its full-size image too (up to kKeptFullBytes), so that
    // the usual undo and redo need no read at all.
    static constexpr std::size_t kKeptFullBytes = std::size_t(128) << 20;
    std::deque<std::pair<QString, PaintImageState>> keptStates_;
    // The path of the state shown by its working copy while its full-size image is read.
    QString standInPath_;
    std::optional<PaintImageState> preparedState_;
    // Counts applied states: a render or read handed back after a newer state is dropped.
    std::uint64_t stateGeneration_ = 0;
    // Shared with the workers that read states from it.
    std::shared_ptr<UndoImageCache> cache_ = std::make_shared<UndoImageCache>();
    QString lastModifyedImagePath_;
    QString preparedPathForUndo_;
    std::vector<QString> cashedImagesStack_;
    std::uint64_t fastChangesCount_ = 0;
    int pendingStateReads_ = 0;
    // Work started with "disableUNDO" whose answer has not yet reached the main thread.
    int workUnderWay_ = 0;
    bool reportedCacheFailure_ = false;
    std::shared_ptr<DispatchQueue> creatingFullSizeImageQueue_;

    std::shared_ptr<ci::ImageAccumulator> imageAccumulator_;
    ci::Image mask_;
    ci::Image previousMask_;
    bool neeUpdateAccumulator_ = false;
    bool needUndo_ = true;
    bool showMask_ = false;
    bool eraseMask_ = false;
    std::optional<bool> blackMaskImageNumber_;

    std::shared_ptr<ci::Filter> compositeFilter_;
    std::shared_ptr<ci::Filter> compositeEraseFilter_;
    BrushStroke stroke_;
    // The buffer the stroke started from and the box of its dabs (working pixels).
    std::shared_ptr<ci::ImageAccumulator> strokeBase_;
    std::optional<Rect> strokeBox_;
    bool drawing_ = false;
    bool beginDrawing_ = false;
    bool needProgressAfterUndo_ = false;
    Point lastDrawedPoint_;

    EraseCache eraseImages_;
    std::shared_ptr<EraseEngine> eraseEngine_ = EraseEngine::bridge();
    std::unique_ptr<EraseRun> eraseRun_;
    PaintAdjustments adjustments_;
    // The compositions' last chains, at working size [0], at full size [1] and over the
    // thumbnail [2].
    mutable ChainMemo globalMemo_[3];
    mutable ChainMemo inMaskMemo_[3];
};
