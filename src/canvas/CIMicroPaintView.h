#pragma once

#include "canvas/CIMicroPaintViewOwner.h"
#include "canvas/SampleCIView.h"
#include "canvas/TKLassoView.h"
#include "canvas/model/PaintCanvasModel.h"
#include "platform/appkit/Event.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Point.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Control;
class Cursor;
class DraggingInfo;
class TrackingArea;
class Scroller;
class UndoManager;

inline constexpr std::string_view CIMicroPaintViewMaskDidChange = "CIMicroPaintViewMaskDidChange";
inline constexpr std::string_view CIMicroPaintIsMaskCleared = "CIMicroPaintIsMaskCleared";
// Posted by the tool panel when the cached erase results must go (the mask was cleared).
inline constexpr std::string_view kResetEraseDictionary = "kResetEraseDictionary";
// Posted when a polygonal lasso opens or closes (object: a boolean, whether it is open).
inline constexpr std::string_view kChangePoligonalLassoState = "changePoligonalLassoState";
// Posted by the editor on every menu validation (object: the window controller); an open
// polygonal lasso closes so that the menu's command finds it finished.
inline constexpr std::string_view kPictavoValidationMenuItem = "PictavoValidationMenuItem";

// The painter tool's canvas: the view of a PaintCanvasModel (the image states with their undo
// cache, the selection mask, the erase results and the adjustments), drawn on its SampleCIView
// surface. The view turns pointer, key and scroll input into model changes, zooms and pans by
// moving and resizing itself inside the window's content view, shows the cursors and the lasso
// overlay, and runs the erase through its owner. Every operation of the model keeps its name
// here, forwarding to it, because the editor calls them on the canvas. Main thread only.
class CIMicroPaintView : public SampleCIView, private PaintCanvasModelDelegate
{
public:
    // In clone mode a click with one of these chooses the source: Ctrl, the key Linux photo
    // editors use (Alt-clicks usually move the window), or Alt where the window manager leaves
    // them to the window.
    static constexpr std::uint64_t kCloneSourceKeys = 0x100000 | 0x80000;

    // Answers null when the image has no bitmap.
    static std::unique_ptr<CIMicroPaintView> create(const Rect& frame, const std::shared_ptr<AppImage>& frontImage);
    ~CIMicroPaintView() override;

    PaintCanvasModel& model() { return *model_; }
    const PaintCanvasModel& model() const { return *model_; }

    // Lifecycle and modes
    std::int32_t mode() const { return model_->mode(); }
    // Leaving crop mode fits the image again.
    void setMode(std::int32_t mode);
    void viewBoundsDidChange(const Rect& rect) override;
    // Every frame change reaches viewBoundsDidChange, which rebuilds a dropped mask buffer.
    void setFrame(const Rect& frame) override;
    static double maxSizeForSmallResolution();
    std::optional<ColorSpace> colorSpace() const { return model_->colorSpace(); }
    // Every composition shown (overlays and the compare image too) holds the state's numbers.
    ColorSpace displayedColorSpace(const ci::Image&) const override
    {
        return model_->colorSpace().value_or(ColorSpace::sRGB());
    }
    double scaleFactorFromOriginal() const { return model_->scaleFactorFromOriginal(); }
    Point cloneCenter() const { return model_->cloneCenter(); }
    void setCloneCenter(Point point) { model_->setCloneCenter(point); }
    Point startPoint() const { return model_->startPoint(); }
    void setStartPoint(Point point) { model_->setStartPoint(point); }
    bool haveChanges() const { return model_->haveChanges(); }
    void setHaveChanges(bool changes) { model_->setHaveChanges(changes); }
    bool enabled() const { return enabled_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    CIMicroPaintViewOwner* owner() const { return owner_; }
    void setOwner(CIMicroPaintViewOwner* owner) { owner_ = owner; }
    UndoManager* undoManager() const { return model_->undoManager(); }
    void setUndoManager(UndoManager* undoManager) { model_->setUndoManager(undoManager); }
    double eraseQuality() const { return eraseQuality_; }
    void setEraseQuality(double quality) { eraseQuality_ = quality; }
    // The precision tag (0 to 2) of the erase quality.
    int erasePrecision() const;
    // The running erase's cancel byte, which its engine polls; 1 stops the erase.
    std::uint8_t cancelInpaintFlag() const { return model_->eraseCancelFlag(); }
    void setCancelInpaintFlag(std::uint8_t flag) { model_->setEraseCancelFlag(flag); }
    // Redraws everything when the zoom relative to the full-size image crosses 1.
    void setScale(double scale) override;
    const ci::Image& imageA() const { return model_->imageA(); }
    const ci::Image& originA() const { return model_->originA(); }
    const ci::Image& displayedImage() const { return image(); }
    std::optional<bool> blackMaskImageNumber() const { return model_->blackMaskImageNumber(); }
    void setBlackMaskImageNumber(std::optional<bool> value) { model_->setBlackMaskImageNumber(value); }

    // Image states and undo cache
    std::shared_ptr<AppImage> lastModifyedImage() const { return model_->lastModifyedImage(); }
    const QString& lastModifyedImagePath() const { return model_->lastModifyedImagePath(); }
    const QString& preparedPathForUndo() const { return model_->preparedPathForUndo(); }
    const std::vector<QString>& cashedImagesStack() const { return model_->cashedImagesStack(); }
    // The folder the image states are written to: the one handed over with
    // setUndoCacheDirectory, else "UndoCache" in the application's cache folder.
    static QString undoCacheDirectory() { return UndoImageCache::directory(); }
    // Each running instance hands its own folder over before making a canvas, so that one
    // instance never writes into, or clears, another's states. An empty path restores the default.
    static void setUndoCacheDirectory(const QString& path) { UndoImageCache::setDirectory(path); }
    void applyNewImage(const std::shared_ptr<AppImage>& image) { model_->applyNewImage(image); }
    void applyNewImageFromPath(const QString& path) { model_->applyNewImageFromPath(path); }
    void saveToDiskImage(const std::shared_ptr<AppImage>& image) { model_->saveToDiskImage(image); }
    void postNotificationWithName(std::string_view name) { PaintCanvasModel::postNotificationWithName(name); }
    void removeCashAfterPath(const QString& path) { model_->removeCashAfterPath(path); }
    void updateCurrentImageWithImageAOriginA(const ci::Image& working, const ci::Image& full)
    {
        model_->updateCurrentImageWithImageAOriginA(working, full);
    }
    void fastSaveCurrentStateWithProgress(bool progress, bool needUndo = true)
    {
        model_->fastSaveCurrentStateWithProgress(progress, needUndo);
    }
    std::uint64_t fastChangesCount() const { return model_->fastChangesCount(); }
    bool saveImageRepresentationToPath(const ci::Image& image, const QString& path)
    {
        return model_->saveImageRepresentationToPath(image, path);
    }
    void restoreCIImage(const ci::Image&) {}
    // Blocks until the full-size renders, undo-cache writes, state reads and tile renders
    // started so far have finished; their answers to the main queue may still be waiting there.
    void waitForBackgroundWork() const;
    // Cache files whose write failed; their states are kept in memory.
    std::vector<QString> failedCacheWrites() const { return model_->failedCacheWrites(); }

    // Selection mask
    const ci::Image& mask() const { return model_->mask(); }
    ci::ImageAccumulator* imageAccumulator() const { return model_->imageAccumulator(); }
    void applyMask(const ci::Image& mask) { model_->applyMask(mask); }
    void invertMask() { model_->invertMask(); }
    ci::Image undoMask() { return model_->undoMask(); }
    void setImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator)
    {
        model_->setImageAccumulator(std::move(accumulator));
    }
    bool isMaskCleared() { return model_->isMaskCleared(); }
    void validateMask();
    bool showMask() const { return model_->showMask(); }
    bool isShowMask() const { return model_->showMask(); }
    void setShowMask(bool show) { model_->setShowMask(show); }
    bool eraseMask() const { return model_->eraseMask(); }
    bool isEraseMask() const { return model_->eraseMask(); }
    void setEraseMask(bool erase) { model_->setEraseMask(erase); }
    void needUndoAgain() { model_->needUndoAgain(); }
    ci::Image originalSizeMask() { return model_->originalSizeMask(); }
    void restoreStartMask() { clearMask(); }
    void clearMask() { model_->clearMask(); }

    // Erase results (the erase itself is the document's startErase)
    void resetEraseDictionary() { model_->resetEraseDictionary(); }
    bool isMaskClear() { return model_->isMaskClear(); }
    // Without rendering anything: no mask, or one filled black, selects nothing; any other mask
    // may select something.
    bool mayHaveSelection() const;
    const EraseCache& eraseImagesDictionary() const { return model_->eraseImagesDictionary(); }

    // Display composition
    ci::Image currentZoomedCIImage(bool overlays);
    ci::Image currentFullSizeCIImageForDisplay(bool overlays);
    ci::Image accumulatedImageFromImage(const ci::Image& image)
    {
        return PaintCanvasModel::accumulatedImageFromImage(image);
    }
    std::shared_ptr<AppImage> resultImageFullSize(bool full) { return model_->resultImageFullSize(full); }
    std::shared_ptr<AppImage> fastResultImageFullSize(bool full) { return model_->fastResultImageFullSize(full); }
    void saveCurrentCIImage();
    void initializeAdvancedCompareCIImageWithImage(const std::shared_ptr<AppImage>& image);
    void showCompareView();
    void hideCompareView();
    PaintCanvasHistogram* histogram() const { return histogram_; }
    void setHistogram(PaintCanvasHistogram* histogram);
    // Hands the adjusted working image to the histogram: rendered small on a worker, at most one
    // rendition under way, the latest composition winning.
    void updateHistogram();

    // Adjustments
    // sizeFactor divides the size-like parameters: scaleFactorFromOriginal() for the working copy
    // (the default when input is imageA()), 1 for the full-size image.
    ci::Image colorizeImage(const ci::Image& input, std::optional<double> sizeFactor = {})
    {
        return model_->colorizeImage(input, sizeFactor);
    }
    ci::Image colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor = {})
    {
        return model_->colorizeBackgroundImage(input, sizeFactor);
    }
    static void filterRegistration();
    // One getter and setter per adjustment, named after its canvas value (setExposure ...).
#define KELVANE_CANVAS_ADJUSTMENT(Id, value, Value)                                                                    \
    double value() const                                                                                               \
    {                                                                                                                  \
        return model_->adjustment(AdjustmentId::Id);                                                                   \
    }                                                                                                                  \
    void set##Value(double v)                                                                                          \
    {                                                                                                                  \
        model_->setAdjustment(AdjustmentId::Id, v);                                                                    \
    }
    KELVANE_ADJUSTMENTS(KELVANE_CANVAS_ADJUSTMENT)
#undef KELVANE_CANVAS_ADJUSTMENT

    // Zoom, scrolling and frame
    Rect validateFrame(Rect rect);
    Rect realFrame() const override;
    void setFrameAnimated(bool animated, const Rect& frame);
    void zoomToFitRectAnimated(const Rect& rect, bool animated);
    void zoomToActualSize();
    void centerImage();
    void centerInRect(const Rect& rect);
    Rect calculateZoomInRectWithScaleModifier(float modifier);
    Rect calculateZoomOutRectWithScaleModifier(float modifier);
    void zoomInWithScaleModifier(double modifier);
    void zoomOutWithScaleModifier(double modifier);
    void scrollWheel(const Event& event) override;
    void magnifyWithEvent(const Event& event) override;
    void beginGestureWithEvent(const Event& event) override;
    void endGestureWithEvent(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void scrollFromEvent(const Event& event);
    void scrollingFromEvent(const Event& event);
    void horizontalScroll(Control* scroller);
    void verticalScroll(Control* scroller);
    void setControlVerticalScrollerHorizontalScrollerSquare(Scroller* vertical, Scroller* horizontal,
                                                            View* square);
    void setNeedsDisplayYES() { setNeedsDisplay(true); }
    bool isMoveImage() const { return moveImage_; }
    void setMoveImage(bool moveImage);
    bool isMoveImageUsingSpace() const { return moveImageUsingSpace_; }
    void setMoveImageUsingSpace(bool moveImage);
    // Turns the quick rendering on only while the slow shadow or clarity filters are in use;
    // it ends 1.0 s after the last request.
    void setNeedFastDraw(bool fast) override;
    void cancelFastDraw() { setNeedFastDraw(false); }
    double brushSize() const { return brushSize_; }
    void setBrushSize(double size);
    double storedBrushSize() const { return storedBrushSize_; }

    // Brush strokes and clone stamp
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    double brushSoftness() const { return brushSoftness_; }
    void setBrushSoftness(double softness) { brushSoftness_ = softness; }
    double brushOpacity() const { return brushOpacity_; }
    void setBrushOpacity(double opacity) { brushOpacity_ = opacity; }
    bool isDrawing() const { return model_->isDrawing(); }
    Point lastDrawedPoint() const { return model_->lastDrawedPoint(); }
    const std::shared_ptr<ci::Filter>& brushFilter() const { return model_->brushFilter(); }
    // Redraws the part of the view that changed (view coordinates; the infinite rectangle for all).
    void validateImageInDirtyRect(const Rect& rect);
    void hideClonePreviewIfNeaded();

    // Lasso
    bool isLassoTool() const { return lassoTool_; }
    void setLassoTool(bool lasso) { lassoTool_ = lasso; }
    bool isPoligonalLasso() const { return isPoligonalLasso_; }
    void setPoligonalLasso(bool polygonal) { isPoligonalLasso_ = polygonal; }
    TKLassoView* lassoView() const { return lassoView_.get(); }
    void finishLassoWithEvent(const Event& event);
    void cancelLasso();
    void addMonitors();
    void clearMonitors();
    void mouseMoved(const Event& event) override;
    bool shouldShowPoligonalCursor() const { return shouldShowPoligonalCursor_; }
    // While a polygonal lasso is open its cursor covers the owner's other views too, and the
    // crop canvas ignores the pointer.
    void setShouldShowPoligonalCursor(bool show);

    // Cursors and tracking
    std::shared_ptr<Cursor> currentBrushCursor();
    std::shared_ptr<Cursor> additionalDrawingCursorWithDiametr(double diameter);
    void validateCursor();
    void setCurrentCursorForced();
    void unhideCursor();
    void validateShowHandForDragging() { showHandForDragging_ = moveImage_ || moveImageUsingSpace_; }
    void resetCursorRects() override;
    void updateTrackingAreas() override;
    void flagsChanged(const Event& event) override;
    // The hand-tool setters report modifier changes without an event.
    void flagsChanged(std::uint64_t modifierFlags);
    void keyDown(const Event&) override {}
    void keyUp(const Event&) override {}
    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;
    bool isMouseEntered() const { return isMouseEntered_; }
    bool isEventInsideImage(const Event& event) const;
    // A picture of one dab for the tool panel's brush preview.
    std::shared_ptr<AppImage> previewImageWithSize(Size size, double brushSize, double brushSoftness,
                                                   double brushOpacity);
    const std::shared_ptr<Cursor>& currentCursor() const { return currentCursor_; }

    // Drag destination: the owner decides what can be dropped and opens it.
    unsigned draggingEntered(const DraggingInfo& info) override;
    bool prepareForDragOperation(const DraggingInfo& info) override;
    bool performDragOperation(const DraggingInfo& info) override;

    void drawRect(const Rect& dirtyRect) override;

private:
    explicit CIMicroPaintView(const Rect& frame);

    // The model's change signal and delegate
    void documentDidChange(const PaintDocumentChange& change);
    void startSmallProgress() override;
    void stopSmallProgress() override;
    void resetAdjustmentSliders() override;
    void imageSizeDidChange() override;
    void undoCacheWriteFailed(const QString& reason) override;
    void fullSizeRenderFailed() override;

    Rect superFrame() const;
    Point clampToScrollableArea(Point candidate, Point fallback, Size size) const;
    void startPan(const Event& event);
    Point locationInView(const Event& event) const;
    Point workingImagePosition(const Event& event) const;
    // A rectangle of working-image pixels in view coordinates.
    Rect viewRectForWorkingRect(const Rect& workingRect) const;
    void lassoMouseDown(const Event& event);
    void lassoMouseDragged(const Event& event);
    void lassoMouseUp(const Event& event);
    void makeLassoView(Point location);
    void removeLassoView();
    void updateStrokeCursor(const Rect& strokeBox, double diameter);

    std::unique_ptr<PaintCanvasModel> model_;
    double brushSize_ = 40;
    double storedBrushSize_ = 0;
    double brushSoftness_ = 100;
    double brushOpacity_ = 1;
    bool dragged_ = false;
    Point startPointForMoving_;
    Rect realFrame_;
    Size originalImageSize_;
    double widthMargin_ = 0;
    Scroller* vScroller_ = nullptr;
    Scroller* hScroller_ = nullptr;
    View* scrollerSqare_ = nullptr;
    bool isZoom_ = false;
    bool isGestureProcessed_ = false;
    bool moveImage_ = false;
    bool moveImageUsingSpace_ = false;
    bool isMouseEntered_ = false;
    bool showHandForDragging_ = false;
    bool showCroossForClone_ = false;
    bool needUpdateCursor_ = false;
    std::shared_ptr<Cursor> currentCursor_;
    std::shared_ptr<Cursor> additionalDrawingCursor_;
    double lastDiametr_ = -1;
    double insideLastDiametr_ = -1;
    double lastBrushOpacity_ = -1;
    std::shared_ptr<TrackingArea> trackingMouseOverArea_;
    ci::Image advancedCompareCIImage_;
    ci::Image advancedCompareCIImageSmall_;
    bool compareShown_ = false;
    ci::Image alternateCloneMask_;
    Point alternateStartPoint_;
    bool hideClonePreview_ = false;
    std::optional<Event> cloneDraggingEvent_;
    PaintCanvasHistogram* histogram_ = nullptr;
    bool histogramPending_ = false;
    bool histogramRendering_ = false;
    bool lassoTool_ = false;
    bool isPoligonalLasso_ = false;
    bool shouldShowPoligonalCursor_ = false;
    std::unique_ptr<TKLassoView> lassoView_;
    std::vector<unsigned long long> eventMonitors_;
    bool enabled_ = true;
    double eraseQuality_ = 0;
    CIMicroPaintViewOwner* owner_ = nullptr;
    std::shared_ptr<ci::Filter> pixelizeFilter_;
};
