#pragma once

#include "canvas/CIMicroPaintViewOwner.h"
#include "canvas/TKLassoView.h"
#include "platform/appkit/View.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/foundation/Dictionary.h"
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
class TrackingArea;
class DispatchQueue;
class Event;
class Scroller;
class UndoManager;

inline constexpr std::string_view UndoManagerStackChanged = "UndoManagerStackChanged";
inline constexpr std::string_view CIMicroPaintImageDidFinishGeneratingInBackgroundNotification =
    "CIMicroPaintImageDidFinishGeneratingInBackgroundNotification";
inline constexpr std::string_view CIMicroPaintViewMaskDidChange = "CIMicroPaintViewMaskDidChange";
inline constexpr std::string_view CIMicroPaintIsMaskCleared = "CIMicroPaintIsMaskCleared";
inline constexpr std::string_view kUnselectMethodButtons = "kUnselectMethodButtons";
inline constexpr std::string_view kResetEraseDictionary = "kResetEraseDictionary";
inline constexpr char kOriginalImageKey[] = "kOriginalImageKey";

enum PaintMode : std::int32_t {
    PaintModeErase = 0,
    PaintModeClone = 1,
    PaintModeRetouch = 2,
    PaintModeAdjust = 3,
    PaintModeCrop = 4,
};

// The painter tool's canvas: the current image state at full and working size, the selection
// mask, the erase and its cached results, the adjustments and the undo cache of image states.
class CIMicroPaintView : public View
{
public:
    // Answers null when the image has no bitmap.
    static std::unique_ptr<CIMicroPaintView> create(const Rect& frame, const std::shared_ptr<AppImage>& frontImage);
    ~CIMicroPaintView() override;

    // Lifecycle and modes
    std::int32_t mode() const { return mode_; }
    void setMode(std::int32_t mode);
    void viewBoundsDidChange(const Rect& rect);
    // Every frame change reaches viewBoundsDidChange, which rebuilds a dropped mask buffer.
    void setFrame(const Rect& frame) override;
    static double maxSizeForSmallResolution();
    std::optional<ColorSpace> colorSpace() const { return colorSpace_; }
    double scaleFactorFromOriginal() const { return scaleFactorFromOriginal_; }
    Point cloneCenter() const { return cloneCenter_; }
    void setCloneCenter(Point point);
    Point startPoint() const { return startPoint_; }
    void setStartPoint(Point point);
    bool haveChanges() const { return haveChanges_; }
    void setHaveChanges(bool changes) { haveChanges_ = changes; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    CIMicroPaintViewOwner* owner() const { return owner_; }
    void setOwner(CIMicroPaintViewOwner* owner) { owner_ = owner; }
    UndoManager* undoManager() const { return undoManager_; }
    void setUndoManager(UndoManager* undoManager) { undoManager_ = undoManager; }
    double eraseQuality() const { return eraseQuality_; }
    void setEraseQuality(double quality) { eraseQuality_ = quality; }
    // The engine reads the byte atomically from its worker threads; so is it written here.
    std::uint8_t cancelInpaintFlag() const;
    void setCancelInpaintFlag(std::uint8_t flag);
    double scale() const { return scale_; }
    // Redraws everything when the zoom relative to the full-size image crosses 1.
    void setScale(double scale);
    const ci::Image& imageA() const { return imageA_; }
    const ci::Image& originA() const { return originA_; }
    const ci::Image& displayedImage() const { return displayedImage_; }
    std::optional<bool> blackMaskImageNumber() const { return blackMaskImageNumber_; }

    // Image states and undo cache
    const std::shared_ptr<AppImage>& lastModifyedImage() const { return lastModifyedImage_; }
    const QString& lastModifyedImagePath() const { return lastModifyedImagePath_; }
    const QString& preparedPathForUndo() const { return preparedPathForUndo_; }
    const std::vector<QString>& cashedImagesStack() const { return cashedImagesStack_; }
    // The folder the image states are written to: the one handed over with
    // setUndoCacheDirectory, else "UndoCache" in the application's data folder.
    static QString undoCacheDirectory();
    // Each running instance hands its own folder over before making a canvas, so that one
    // instance never writes into, or clears, another's states. An empty path restores the default.
    static void setUndoCacheDirectory(const QString& path);
    void applyNewImage(const std::shared_ptr<AppImage>& image);
    void applyNewImageFromPath(const QString& path);
    void saveToDiskImage(const std::shared_ptr<AppImage>& image);
    void updateCurrentImageWithImageAOriginA(const ci::Image& working, const ci::Image& full);
    void fastSaveCurrentStateWithProgress(bool progress, bool needUndo = true);
    std::uint64_t fastChangesCount() const { return fastChangesCount_; }
    // Blocks until the full-size renders queued and the undo-cache writes started so far have
    // finished; their answers to the main queue may still be waiting there.
    void waitForBackgroundWork() const;
    // Cache files whose write failed; their undo steps do nothing.
    std::vector<QString> failedCacheWrites() const;

    // Selection mask
    const ci::Image& mask() const { return mask_; }
    ci::ImageAccumulator* imageAccumulator() const { return imageAccumulator_.get(); }
    void applyMask(const ci::Image& mask);
    void invertMask();
    ci::Image undoMask();
    void setImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator);
    bool isMaskCleared();
    void validateMask();
    bool showMask() const { return showMask_; }
    void setShowMask(bool show);
    bool eraseMask() const { return eraseMask_; }
    void setEraseMask(bool erase) { eraseMask_ = erase; }
    void needUndoAgain();
    ci::Image originalSizeMask();
    void clearMask();
    static ci::Image scaledImageFromImage(const ci::Image& image, double scale);

    // Erase
    void applyEraseWithMethod(int method, const std::vector<std::shared_ptr<AppImage>>& imageArray);
    void finishInpaintWithResultImage(const std::shared_ptr<AppImage>& result);
    void interruptInpaintWithMessage(const QString& message);
    void insertImageForKey(const std::shared_ptr<AppImage>& image, const QString& key);
    void removeImageForKey(const QString& key);
    void setIntoEraseDictionaryImageForKey(const std::shared_ptr<AppImage>& image, const QString& key);
    void resetEraseDictionary();
    bool isMaskClear();
    const std::map<QString, std::shared_ptr<AppImage>>& eraseImagesDictionary() const { return eraseImages_; }

    // Display composition
    ci::Image currentZoomedCIImage(bool overlays);
    ci::Image currentFullSizeCIImageForDisplay(bool overlays);
    std::shared_ptr<AppImage> resultImageFullSize(bool full);
    std::shared_ptr<AppImage> fastResultImageFullSize(bool full);
    void initializeAdvancedCompareCIImageWithImage(const std::shared_ptr<AppImage>& image);
    void showCompareView();
    void hideCompareView();
    PaintCanvasHistogram* histogram() const { return histogram_; }
    void setHistogram(PaintCanvasHistogram* histogram);
    void updateHistogram();

    // Adjustments
    // sizeFactor divides the size-like parameters: scaleFactorFromOriginal() for the working copy
    // (the default when input is imageA()), 1 for the full-size image.
    ci::Image colorizeImage(const ci::Image& input, std::optional<double> sizeFactor = {});
    ci::Image colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor = {});
#define KELVANE_ADJUSTMENT(getter, setter) \
    double getter() const { return getter##_; } \
    void setter(double value);
    KELVANE_ADJUSTMENT(exposure, setExposure)
    KELVANE_ADJUSTMENT(brightness, setBrightness)
    KELVANE_ADJUSTMENT(saturation, setSaturation)
    KELVANE_ADJUSTMENT(contrast, setContrast)
    KELVANE_ADJUSTMENT(hue, setHue)
    KELVANE_ADJUSTMENT(blur, setBlur)
    KELVANE_ADJUSTMENT(temperature, setTemperature)
    KELVANE_ADJUSTMENT(tint, setTint)
    KELVANE_ADJUSTMENT(highlight, setHighlight)
    KELVANE_ADJUSTMENT(clarity, setClarity)
    KELVANE_ADJUSTMENT(shadowCustomValue, setShadowCustomValue)
    KELVANE_ADJUSTMENT(sharpen, setSharpen)
    KELVANE_ADJUSTMENT(noise, setNoise)
    KELVANE_ADJUSTMENT(brightnessBackground, setBrightnessBackground)
    KELVANE_ADJUSTMENT(contrastBackground, setContrastBackground)
    KELVANE_ADJUSTMENT(saturationBackground, setSaturationBackground)
    KELVANE_ADJUSTMENT(hueBackground, setHueBackground)
    KELVANE_ADJUSTMENT(clarityBackground, setClarityBackground)
    KELVANE_ADJUSTMENT(blurBackground, setBlurBackground)
    KELVANE_ADJUSTMENT(sharpenBackground, setSharpenBackground)
    KELVANE_ADJUSTMENT(lightenBackground, setLightenBackground)
    KELVANE_ADJUSTMENT(darkenBackground, setDarkenBackground)
    KELVANE_ADJUSTMENT(exposureBackground, setExposureBackground)
    KELVANE_ADJUSTMENT(shadowBackground, setShadowBackground)
    KELVANE_ADJUSTMENT(temperatureBackground, setTemperatureBackground)
    KELVANE_ADJUSTMENT(tintBackground, setTintBackground)
    KELVANE_ADJUSTMENT(highlightBackground, setHighlightBackground)
    KELVANE_ADJUSTMENT(redBackground, setRedBackground)
    KELVANE_ADJUSTMENT(greenBackground, setGreenBackground)
    KELVANE_ADJUSTMENT(blueBackground, setBlueBackground)
#undef KELVANE_ADJUSTMENT

    // Zoom, scrolling and frame
    Rect validateFrame(Rect rect);
    Rect realFrame() const;
    void setFrameAnimated(bool animated, const Rect& frame);
    void zoomToFitRectAnimated(const Rect& rect, bool animated);
    void zoomToActualSize();
    void centerImage();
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
    bool isMoveImage() const { return moveImage_; }
    void setMoveImage(bool moveImage);
    bool isMoveImageUsingSpace() const { return moveImageUsingSpace_; }
    void setMoveImageUsingSpace(bool moveImage);
    bool needFastDraw() const { return needFastDraw_; }
    void setNeedFastDraw(bool fast);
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
    bool isDrawing() const { return drawing_; }
    Point lastDrawedPoint() const { return lastDrawedPoint_; }
    const std::shared_ptr<ci::Filter>& brushFilter() const { return brushFilter_; }
    void validateImageInDirtyRect(const Rect& rect);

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

    // Cursors and tracking
    std::shared_ptr<Cursor> currentBrushCursor();
    std::shared_ptr<Cursor> additionalDrawingCursorWithDiametr(double diameter);
    void validateCursor();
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
    // A picture of one dab for the tool panel's brush preview.
    std::shared_ptr<AppImage> previewImageWithSize(Size size, double brushSize, double brushSoftness,
                                                   double brushOpacity);
    const ci::Image& additionalSmallImage() const { return additionalSmallImage_; }

    void drawRect(const Rect& dirtyRect) override;

private:
    Rect superFrame() const;
    Point clampToScrollableArea(Point candidate, Point fallback, Size size) const;
    void startPan(const Event& event);
    Point locationInView(const Event& event) const;
    Point workingImagePosition(const Event& event) const;
    void registerMaskUndoStep();
    void lassoMouseDown(const Event& event);
    void lassoMouseDragged(const Event& event);
    void lassoMouseUp(const Event& event);
    void makeLassoView(Point location);
    void removeLassoView();
    void setShouldShowPoligonalCursor(bool show);
    void placeDab(ci::ImageAccumulator& accumulator, ci::Filter& merge, Point center, double r1,
                  const std::optional<Rect>& clip);
    struct CacheWriter;

    explicit CIMicroPaintView(const Rect& frame);
    void postNotificationWithName(std::string_view name);
    void registerOnSelf(std::function<void()> action);
    bool undoingOrRedoing() const;
    void makeWorkingCopy();
    void finishSavingCurrentStateInBackground(const std::shared_ptr<AppImage>& image);
    void showHelpAboutErasingModes();
    // The "No objects selected" alert: nothing, or nothing strong enough, is selected.
    void refuseEmptySelection();
    std::shared_ptr<AppImage> renderMaskFullSize();
    ci::Image composition(const ci::Image& base, double factor, bool overlays);
    void setGlobalValue(double& field, double value, bool* flag);
    void setBackgroundValue(double& field, double value);

    std::int32_t mode_ = PaintModeErase;
    Point cloneCenter_;
    Point startPoint_;
    std::shared_ptr<std::uint8_t> cancelInpaintFlag_ = std::make_shared<std::uint8_t>(0);
    std::shared_ptr<ci::ImageAccumulator> imageAccumulator_;
    std::shared_ptr<ci::Filter> brushFilter_;
    std::shared_ptr<ci::Filter> compositeFilter_;
    std::shared_ptr<ci::Filter> compositeEraseFilter_;
    std::shared_ptr<ci::Filter> pixelizeFilter_;
    double brushSize_ = 40;
    double storedBrushSize_ = 0;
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
    bool needFastDraw_ = false;
    double brushSoftness_ = 100;
    double brushOpacity_ = 1;
    double scaleFactorFromOriginal_ = 1;
    double scale_ = 0;
    bool drawing_ = false;
    Point lastDrawedPoint_;
    std::shared_ptr<AppImage> lastModifyedImage_;
    QString lastModifyedImagePath_;
    std::vector<QString> cashedImagesStack_;
    QString preparedPathForUndo_;
    ci::Image originA_;
    ci::Image imageA_;
    ci::Image mask_;
    ci::Image previousMask_;
    ci::Image displayedImage_;
    ci::Image additionalSmallImage_;
    bool beginDrawing_ = false;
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
    PaintCanvasHistogram* histogram_ = nullptr;
    bool lassoTool_ = false;
    bool isPoligonalLasso_ = false;
    bool shouldShowPoligonalCursor_ = false;
    std::unique_ptr<TKLassoView> lassoView_;
    std::vector<unsigned long long> eventMonitors_;
    std::shared_ptr<ci::ImageAccumulator> strokeAccumulator_;
    int bitsPerComponent_ = 8;
    std::optional<ColorSpace> colorSpace_;
    bool showMask_ = false;
    bool eraseMask_ = false;
    UndoManager* undoManager_ = nullptr;
    CIMicroPaintViewOwner* owner_ = nullptr;
    bool neeUpdateAccumulator_ = false;
    bool needUndo_ = true;

    double exposure_ = 0, brightness_ = 0, saturation_ = 1, contrast_ = 1, hue_ = 0, blur_ = 0;
    double temperature_ = 6500, tint_ = 1, highlight_ = 0, clarity_ = 0, shadowCustomValue_ = 0;
    double sharpen_ = 0, noise_ = 0;
    double brightnessBackground_ = 0, contrastBackground_ = 1, saturationBackground_ = 1, hueBackground_ = 0;
    double clarityBackground_ = 0, blurBackground_ = 0, sharpenBackground_ = 0, lightenBackground_ = 0;
    double darkenBackground_ = 0, exposureBackground_ = 0, shadowBackground_ = 0;
    double temperatureBackground_ = 6500, tintBackground_ = 1, highlightBackground_ = 0;
    double redBackground_ = 1, greenBackground_ = 1, blueBackground_ = 1;
    double eraseQuality_ = 0;
    bool exposureChanged_ = false;
    bool brightnessSaturationContrastChanged_ = false;
    bool hueChanged_ = false;
    bool enabled_ = true;
    bool haveChanges_ = false;

    std::shared_ptr<CacheWriter> cacheWriter_;
    std::map<QString, std::shared_ptr<AppImage>> eraseImages_;
    std::uint64_t fastChangesCount_ = 0;
    std::shared_ptr<DispatchQueue> creatingFullSizeImageQueue_;
    bool needProgressAfterUndo_ = false;
    std::optional<bool> blackMaskImageNumber_;
};
