#pragma once

#include "canvas/DisplayImageLevels.h"
#include "canvas/TKCanvasLayer.h"
#include "canvas/TKCropBounds.h"
#include "platform/appkit/View.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class AppImage;
class Bitmap;
class Cursor;
class Event;
class GraphicsContext;
class TKImageViewDelegate;

// Posted while the user rotates the picture by dragging (object: the angle in degrees); the angle
// slider follows it.
inline constexpr std::string_view kAngleDegreesChanged = "kAngleDegreesChanged";
// Posted by the editor when a rotation is dropped (object none); the canvas takes it back.
inline constexpr std::string_view CancelChangesForRotationTab = "CancelChangesForRotationTab";

// Asked for the height of a bottom bar and whether the preview wants the crosshair.
class TKImageViewDataSource
{
public:
    virtual ~TKImageViewDataSource() = default;
    virtual long appBottomContentViewHeight() { return 0; }
    virtual bool needsToShowCrosshairCursor() { return false; }
};

// Told of clicks on the preview.
class TKImageViewPostProcessDelegate
{
public:
    virtual ~TKImageViewPostProcessDelegate() = default;
    virtual void previewDoubleClickedWithActionString(const QString&) {}
    virtual void previewClickedAtPointPreviewFrame(Point, const Rect&) {}
};

// The canvas of the rotate and crop tools: the image in a layer that can be zoomed, panned,
// turned, flipped, straightened and cropped. Not flipped (y up); the crop rectangle is in view
// points, image pixels are points / scale. Angles at the interface are degrees clockwise
// positive; the stored layer rotation is radians counter-clockwise positive.
//
// The layers are geometry only (TKCanvasLayer) and the view draws them in drawRect with their
// transforms applied; frame changes and turns take effect at once, and the end of a turning
// animation arrives on the main queue after its duration.
class TKImageView : public View
{
public:
    static constexpr double kPi = 3.1415927410125732;
    static constexpr double kTwoPi = 6.2831854820251465;

    explicit TKImageView(const Rect& frame = Rect());
    ~TKImageView() override;

    // --- Model -------------------------------------------------------------------------
    TKImageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TKImageViewDelegate* delegate) { delegate_ = delegate; }
    TKImageViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TKImageViewDataSource* dataSource) { dataSource_ = dataSource; }
    TKImageViewPostProcessDelegate* postProcessDelegate() const { return postProcessDelegate_; }
    void setPostProcessDelegate(TKImageViewPostProcessDelegate* d) { postProcessDelegate_ = d; }

    const std::shared_ptr<AppImage>& image() const { return image_; }
    void setImage(std::shared_ptr<AppImage> image);
    void setImageAnimated(std::shared_ptr<AppImage> image, bool animated);
    const std::shared_ptr<AppImage>& previewImage() const { return previewImage_; }
    void setPreviewImage(std::shared_ptr<AppImage> image);
    void setPreviewImageAnimated(std::shared_ptr<AppImage> image, bool) { setPreviewImage(std::move(image)); }

    Size correctedSize() const { return correctedSize_; }
    Size correctedPreviewSize() const { return correctedPreviewSize_; }
    double maxCropWidthHeight() const { return maxCropWidthHeight_; }
    bool haveChanges() const { return haveChanges_; }
    bool isFlippedHorizontal() const { return isFlippedHorizontal_; }
    bool isFlippedVertical() const { return isFlippedVertical_; }
    bool isCropOn() const { return isCropOn_; }
    std::uint64_t countRotations() const { return countRotations_; }
    int cropDragCornerIndex() const { return cropDragCornerIndex_; }
    int operation() const { return operation_; }
    double rotationRadians() const { return rotationAngle_; }

    bool isDisabled() const { return isDisabled_; }
    void setDisabled(bool disabled);
    void cancelChangesForRotationTab();
    void setBackgroundColor(int) {}

    double rightMargin() const { return rightMargin_; }
    void setRightMargin(double m) { rightMargin_ = m; }
    double bottomMargin() const { return bottomMargin_; }
    void setBottomMargin(double m) { bottomMargin_ = m; }
    bool autoCenterEnabled() const { return autoCenterEnabled_; }
    void setAutoCenterEnabled(bool enabled) { autoCenterEnabled_ = enabled; }
    bool isCompareMode() const { return isCompareMode_; }
    void setIsCompareMode(bool compare) { isCompareMode_ = compare; }

    // Layers (made on first use).
    TKCanvasLayer* imageLayer();
    TKCanvasLayer* previewLayer();
    TKCanvasLayer* cropLayer();
    TKCanvasLayer* existingPreviewLayer() const { return previewLayer_.get(); }
    TKCanvasLayer* existingCropLayer() const { return cropLayer_.get(); }
    TKCanvasLayer* activeLayer() const { return activeLayer_; }
    // Back to front.
    std::vector<const TKCanvasLayer*> sublayers() const;
    // The photo is drawn from its own pictures, not the coarse stand-in shown while a large
    // photo's are made on a worker.
    bool isPictureComplete() const;

    // Cursors.
    const std::shared_ptr<Cursor>& customCrosshairCursor() const { return crosshairCursor_; }
    const std::shared_ptr<Cursor>& customCropLeftCursor() const { return cropLeftCursor_; }
    const std::shared_ptr<Cursor>& customCropRightCursor() const { return cropRightCursor_; }
    const std::shared_ptr<Cursor>& customCropVerticalCursor() const { return cropVerticalCursor_; }
    const std::shared_ptr<Cursor>& customCropHorizontalCursor() const { return cropHorizontalCursor_; }
    const std::shared_ptr<Cursor>& customTLRotateCursor() const { return tlRotateCursor_; }
    const std::shared_ptr<Cursor>& customBLRotateCursor() const { return blRotateCursor_; }
    const std::shared_ptr<Cursor>& customBRRotateCursor() const { return brRotateCursor_; }
    const std::shared_ptr<Cursor>& customTRRotateCursor() const { return trRotateCursor_; }

    // --- Zoom and centring ---------------------------------------------------------------
    double scale() const { return scale_; }
    void setScale(double scale);
    // Told the scale at every setScale (the editor shows the zoom from it).
    void setScaleObserver(std::function<void(double)> observer) { scaleObserver_ = std::move(observer); }
    Rect extraVisibleRect() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    bool canZoomToActualSize() const;
    bool canZoomToFit() const;
    void zoomToFitAnimated(bool animated);
    void zoomToFitAnimatedCompletionBlock(bool animated, std::function<void()> completion);
    void zoomToFitRectCenterPointAnimated(const Rect& rect, Point, bool animated);
    void zoomInAnimatedFactor(bool animated, double factor);
    void zoomOutAnimatedFactor(bool animated, double factor);
    void zoomToActualSizeAnimated(bool animated);
    // The photo is shown as the last fit left it: neither zoomed nor moved since.
    bool isFitted() const { return fitted_; }
    void commitChangesAnimated(bool animated);
    void centerImageAnimated(bool animated);
    void validateCropLayerFrame();
    void keepImageVisible();
    void fitImageIfNeededAnimated(bool animated);
    void delayedSetNeedDisplayForImageLayer();
    void setFrameAnimated(const Rect& frame, bool animated);
    // The layers keep their distance from the top when the view's height changes.
    void setFrame(const Rect& frame) override;

    // --- Rotation and flips --------------------------------------------------------------
    double rotationAngle() const;
    void rotateImageForCropToAngle(double degrees) { rotateImageForCropToAngleAnimated(false, degrees); }
    void rotateImageForCropToAngleAnimated(bool animated, double degrees);
    void rotate(double radians);
    void rotateViewAfterGesture(double degrees);
    double rotateLeftAnimated(bool animated);
    double rotateRightAnimated(bool animated);
    void setRotationAngleCenterPointAnimated(double degrees, Point, bool);
    static std::shared_ptr<AppImage> rotatedImageWithAngle(const std::shared_ptr<AppImage>& image, double degrees);
    static double validateAngleForLeftRotationFromAngle(double a);
    static double validateAngleForRightRotationFromAngle(double a);
    static double validateAngleForAngle(double a);
    void animationDidStop();
    void zoom();
    void flipHorizontalAnimated(bool animated);
    void flipVerticalAnimated(bool animated);
    void setCropToolOn(bool on);

    // --- Preview and compare mode ----------------------------------------------------------
    bool readyToEnterCompareMode() const;
    void enterCompareMode();
    void leaveCompareMode();
    void fitCompareModeAnimated(bool animated);
    Point previewCenter() const;

    // --- Crop rectangle ----------------------------------------------------------------
    Rect cropFrame() const { return cropFrame_; }
    // The crop rectangle (view points) pulled back into its limits about its centre: at least
    // 40 image pixels each way, and below maxSide image pixels on its longer side (then the
    // other side follows the aspect when one is chosen). `scale` is points per image pixel.
    // Pure: drawing shows it, applying crops to it, and the end of a drag stores it.
    static Rect cropFrameWithinLimits(const Rect& frame, double scale, double maxSide, bool constrained, Point aspect);
    // The crop rectangle within its limits and inside the photo as it is turned, as drawn and
    // applied.
    Rect limitedCropFrame() const;
    // Where the crop rectangle may lie: the photo as shown (turned about its centre), less one
    // image pixel along its edges while it is straightened, so that no pixel of the result is
    // sampled from outside it.
    TKCropBounds cropBounds() const;
    // The photo's layer without its turn and flips.
    Rect uprightImageFrame() const;
    // The largest rectangle of the chosen proportion (free: the photo's own, as turned) inside
    // the photo, within the view.
    Rect fittedCropFrame() const;
    // The crop rectangle is the fitted one and follows the photo's turns and zoom as such, until
    // the user gives it another place or size.
    bool cropFollowsImage() const { return cropFollowsImage_; }
    // A crop side in image pixels is never below this, nor above the image's diagonal (or this,
    // when the diagonal is shorter).
    static constexpr double kMinimumCropSide = 40.0;
    double maxCropSide() const;
    void setCropFrame(const Rect& frame);
    void setCropSize(Size pixels);
    unsigned long cropWidthInPixels() const;
    unsigned long cropHeightInPixels() const;
    Point ltCornerPosition() const { return lt_; }
    Point rtCornerPosition() const { return rt_; }
    Point rbCornerPosition() const { return rb_; }
    Point lbCornerPosition() const { return lb_; }
    Rect ltCornerRect() const;
    Rect rtCornerRect() const;
    Rect rbCornerRect() const;
    Rect lbCornerRect() const;
    Rect lEdgeRect() const;
    Rect rEdgeRect() const;
    Rect tEdgeRect() const;
    Rect bEdgeRect() const;
    Rect topLeftRotateRect() const;
    Rect leftTopRotateRect() const;
    Rect leftBottomRotateRect() const;
    Rect bottomLeftRotateRect() const;
    Rect bottomRightRotateRect() const;
    Rect rightBottomRotateRect() const;
    Rect topRightRotateRect() const;
    Rect rightTopRotateRect() const;
    void addTLRotateCursorRect();
    void addBLRotateCursorRect();
    void addBRRotateCursorRect();
    void addTRRotateCursorRect();
    int proportionsConstrain() const { return proportionsConstrain_; }
    void setProportionsConstrain(int value);
    Point proportionsConstrainAspect() const { return proportionsConstrainAspect_; }
    const QString& proportionsConstrainText() const { return proportionsConstrainText_; }
    void setProportionsConstrainText(const QString& text) { proportionsConstrainText_ = text; }
    bool isCropRectValid(const Rect&) const;
    Size calcConstrainedSize(const Rect& rect) const;
    void validateCropButton();
    void setLtCornerPosition(Point p);
    void setRtCornerPosition(Point p);
    void setRbCornerPosition(Point p);
    void setLbCornerPosition(Point p);
    void setLEdgePosition(Point p);
    void setREdgePosition(Point p);
    void setTEdgePosition(Point p);
    void setBEdgePosition(Point p);

    // --- Pointer and gestures -----------------------------------------------------------
    bool acceptsFirstResponder() const override { return false; }
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void scrollWheel(const Event& event) override;
    void magnifyWithEvent(const Event& event) override;
    void rotateWithEvent(const Event& event) override;
    void beginGestureWithEvent(const Event& event) override;
    void endGestureWithEvent(const Event& event) override;
    void resetCursorRects() override;
    unsigned draggingEntered(const DraggingInfo& info) override;
    bool prepareForDragOperation(const DraggingInfo& info) override;
    bool performDragOperation(const DraggingInfo& info) override;
    void scrollFromEvent(const Event& event);
    void rotateWithDragEventClickPosition(const Event& event, Point clickPosition);
    static double validateCropAngle(double degrees);
    static double getValidatedRotationDegree(double degrees);
    double currentValidatedRotationDegree() const;
    void applyRotationByAngle(double degrees) { rotateViewAfterGesture(degrees); }
    bool needsToShowOpenHand() const;
    void forceCustomCursorSet();

    // --- Drawing and applying -----------------------------------------------------------
    bool isNeedShowCropFrameSize() const;
    void drawRect(const Rect& dirtyRect) override;
    // Draws the crop overlay into a context set up in the view's space (y up).
    void drawCropLayer(GraphicsContext& context);
    // Bakes flips, straightening and the crop rectangle into a new image. Answers NO and
    // changes nothing when the rectangle misses the image altogether.
    bool applyCrop();

    // Generic linear RGB colours the canvas draws with, as red, green, blue, alpha.
    struct Rgba
    {
        double r, g, b, a;
    };
    static Rgba layerBackgroundColor() { return {0, 0, 0, 0.5}; }
    static Rgba yellowCGColor() { return {1, 0.85, 0.24, 1}; }
    static Rgba grayCGColor() { return {0.64, 0.64, 0.64, 1}; }

private:
    void initialization();
    static Rect cropFrameWithinLimitsOnce(const Rect& frame, double scale, double maxSide, bool constrained, Point aspect);
    void invalidateCursorRects();
    AffineTransform straighteningTransform() const;
    void handleLayerZoomSetAnimatedWithFrame(bool animated, const Rect& frame);
    void resizeImageLayerAboutItsCentre(double oldScale);
    void handleLayerZoomSetAnimatedWithFrameCompletion(bool animated, const Rect& frame,
                                                       const std::function<void()>& completion);
    void moveImageInContent();
    void fitRightShadow() {}
    void fitImageLayerToCompareAnimated(bool animated);
    void fitPreviewLayerToCompareAnimated(bool animated);
    void replaceImageKeepingLayer(std::shared_ptr<AppImage> image);
    void removeImageLayer();
    void dragCropHandle(Point pointer);
    void cleanUpCropSize();
    void moveCropFrame(Point pointer);
    void panTo(Point origin);
    void postAngleChanged();
    bool cropKeepsAspect() const;
    // The number of counter-clockwise quarter turns an angle is, when it is one (up to the
    // single-precision angles kept here).
    static std::optional<int> wholeQuarterTurns(double radians);
    // After the photo turned: the fitted rectangle again, or the user's moved (or shrunk) inside.
    void keepCropInsideImage();
    // The crop rectangle in image pixels about the photo's centre, to be put back after the photo
    // moved or was scaled.
    Rect cropInImagePixels() const;
    void placeCropAtImagePixels(const Rect& pixels);
    // Slot 0 is the image layer's, 1 the preview layer's.
    void drawImageLayer(GraphicsContext& context, const TKCanvasLayer& layer, const std::shared_ptr<const Bitmap>& bitmap,
                        int slot);
    double appBottomContentViewHeight() const;
    bool dataSourceWantsCrosshair() const;
    Point locationInView(const Event& event) const;

    TKImageViewDelegate* delegate_ = nullptr;
    TKImageViewDataSource* dataSource_ = nullptr;
    TKImageViewPostProcessDelegate* postProcessDelegate_ = nullptr;
    std::shared_ptr<AppImage> image_;
    std::shared_ptr<const Bitmap> imageRef_;
    // What the image layer draws: the bitmap it was made for, so that a layer still turning
    // shows the old picture while `imageRef_` already holds the turned one.
    std::shared_ptr<const Bitmap> layerBitmap_;
    std::shared_ptr<AppImage> previewImage_;
    std::shared_ptr<const Bitmap> previewImageRef_;
    std::unique_ptr<TKCanvasLayer> imageLayer_;
    std::unique_ptr<TKCanvasLayer> previewLayer_;
    std::unique_ptr<TKCanvasLayer> cropLayer_;
    TKCanvasLayer* activeLayer_ = nullptr;
    Rect cropFrame_;
    int cropDragCornerIndex_ = -1;
    Point lt_, rt_, rb_, lb_;
    int proportionsConstrain_ = 0;
    Point proportionsConstrainAspect_;
    QString proportionsConstrainText_;
    double scale_ = 0.0;
    bool isCropOn_ = false;
    Point startCropPoint_;
    double rotationAngle_ = 0.0;
    bool isFlippedVertical_ = false;
    bool isFlippedHorizontal_ = false;
    Point clickPoint_;
    Point originalOrigin_;
    Point startDragPoint_;
    int operation_ = 0;
    bool autoCenterEnabled_ = false;
    bool isCompareMode_ = false;
    double rightMargin_ = 0.0;
    double bottomMargin_ = 0.0;
    bool isDisabled_ = false;
    std::shared_ptr<Cursor> crosshairCursor_;
    std::shared_ptr<Cursor> cropLeftCursor_;
    std::shared_ptr<Cursor> cropRightCursor_;
    std::shared_ptr<Cursor> tlRotateCursor_;
    std::shared_ptr<Cursor> blRotateCursor_;
    std::shared_ptr<Cursor> trRotateCursor_;
    std::shared_ptr<Cursor> brRotateCursor_;
    std::shared_ptr<Cursor> cropVerticalCursor_;
    std::shared_ptr<Cursor> cropHorizontalCursor_;
    std::shared_ptr<Cursor> activeCropCursor_;
    bool forceCustomCursor_ = false;
    double maxCropWidthHeight_ = 0.0;
    std::uint64_t countRotations_ = 0;
    bool isGestureProcessed_ = false;
    bool isRotationProcessed_ = false;
    bool isZoomingProcessed_ = false;
    Rect previousBoundsRect_;
    Size correctedPreviewSize_;
    Size correctedSize_;
    bool haveChanges_ = false;
    bool cropFollowsImage_ = false;
    bool fitted_ = false;
    std::function<void(double)> scaleObserver_;
    // The bitmaps converted for drawing, kept while they are shown (drags redraw often): the
    // photo's and the preview's.
    std::unique_ptr<DisplayImageLevels> drawnImages_[2];
};
