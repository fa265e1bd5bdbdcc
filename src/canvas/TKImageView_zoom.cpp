/*
 * Computes the canvas scale and places the image layer for fitting, zooming in steps, actual size
 * and view resizing. A zoom sets the scale first, which notifies the observer and the delegate,
 * then works out a target rectangle and hands it to a shared routine that moves the active layer.
 * Where a crop selection must stay on the same part of the photo, its pixels are read under the
 * old scale and placed again under the new one. A turned layer's frame is its bounding box, so
 * several methods lift the transform while they measure and move it.
 */
#include "canvas/TKImageView.h"

#include "kit/TKImageViewDelegate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/AppImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Narrowing to float first absorbs tiny errors just under a half: 2.49999999 becomes 2.5 and
// rounds to 3, not 2.
double roundF(double v)
{
    return std::round(float(v));
}

// Takes the layer's transform off for the scope and puts it back afterwards.
class SavedTransform
{
public:
    // While this object lives, the layer's frame is its plain unturned rectangle, so it can be
    // read and set directly. The layer is borrowed and must outlive the scope unless dismiss is
    // called, which cancels the restoring.
    explicit SavedTransform(TKCanvasLayer* layer) : layer_(layer), saved_(layer->affineTransform())
    {
        if (!saved_.isIdentity())
            layer_->setAffineTransform(AffineTransform::identity());
    }
    ~SavedTransform()
    {
        if (layer_)
            layer_->setAffineTransform(saved_);
    }
    void dismiss() { layer_ = nullptr; }

private:
    TKCanvasLayer* layer_;
    AffineTransform saved_;
};

} // namespace

// Stores the scale and announces it, even when it has not changed, but does not resize a layer;
// the caller has to do that next. No limits are applied here, so callers clamp the value
// themselves.
void TKImageView::setScale(double scale)
{
    if (scale != scale_ && isCropOn_)
        cropLayer()->setNeedsDisplay();
    scale_ = scale;
    if (scaleObserver_)
        scaleObserver_(scale_);
    if (delegate_)
        delegate_->imageScaleDidChangeInView(scale_, this);
    setNeedsDisplay(true);
}

// The bottom margin both shortens the area and lifts its origin: a visible 1000 x 800 with margins
// of 200 right and 50 bottom gives 800 x 750 starting 50 higher.
Rect TKImageView::extraVisibleRect() const
{
    Rect r = visibleRect();
    r.size.width -= rightMargin_;
    r.size.height -= bottomMargin_;
    r.origin.y += bottomMargin_;
    if (isCompareMode_)
        r.size.height -= appBottomContentViewHeight();
    return r;
}

bool TKImageView::canZoomIn() const
{
    return scale_ < 1.0;
}

// Refuses only when both sides are under 300, so a long strip shown at 400 x 20 can still shrink.
bool TKImageView::canZoomOut() const
{
    return !(correctedSize_.width * scale_ < 300 && correctedSize_.height * scale_ < 300);
}

bool TKImageView::canZoomToActualSize() const
{
    return !(scale_ == 1.0 || previewImage_);
}

bool TKImageView::canZoomToFit() const
{
    const Rect area = extraVisibleRect().insetBy(0, 0);
    const double aw = area.width() - 30, ah = area.height() - 30;
    const double w = correctedSize_.width, h = correctedSize_.height;
    const bool fits = w <= aw && h <= ah;
    if (previewImage_ || fits)
        return !fits;
    if (!autoCenterEnabled_)
        return true;
    if (rotationAngle_ != 0)
        return true;
    // Already fitted means one side touches the area to within a point and the other is no larger.
    // For an 800 x 600 area, 1600 x 900 at scale 0.5 shows as 800 x 450, so there is nothing to
    // fit.
    const double fw = w * scale_, fh = h * scale_;
    const float dh = std::fabs(float(ah - fh));
    const float dw = std::fabs(float(aw - fw));
    if (aw > fw && dh < 1)
        return false;
    if (ah > fh && dw < 1)
        return false;
    if (dw < 1 && dh < 1)
        return false;
    return true;
}

void TKImageView::handleLayerZoomSetAnimatedWithFrame(bool, const Rect& frame)
{
    // Frame changes take effect at once; the completion follows directly.
    if (!activeLayer_)
        activeLayer_ = imageLayer();
    if (isCompareMode_) {
        activeLayer_->setPosition({frame.midX(), frame.midY()});
        activeLayer_->setBoundsSize(frame.size);
    } else {
        activeLayer_->setFrame(frame);
        if (activeLayer_ == previewLayer_.get())
            imageLayer()->setFrame(frame);
    }
    setNeedsDisplay(true);
    fitRightShadow();
    if (operation_ == 6) {
        operation_ = 7;
    } else if (operation_ == 0) {
        // Set before the call because moveImageInContent can come back into this method through
        // centerImageAnimated; with the value 7 neither branch runs again and the recursion ends.
        operation_ = 7;
        moveImageInContent();
    }
    invalidateCursorRects();
}

// Runs the completion before returning, so whatever the caller does after this call happens later
// than the completion. Unlike the routine above, it leaves operation_ alone and does not recentre.
void TKImageView::handleLayerZoomSetAnimatedWithFrameCompletion(bool, const Rect& frame,
                                                                const std::function<void()>& completion)
{
    if (!activeLayer_)
        activeLayer_ = imageLayer();
    activeLayer_->setFrame(frame);
    if (!isCompareMode_ && activeLayer_ == previewLayer_.get())
        imageLayer()->setFrame(frame);
    setNeedsDisplay(true);
    if (completion)
        completion();
}

// Fits the box around the turned photo but sizes the unturned layer. With 4000 x 3000 at 90
// degrees and an area of 1030 x 830, the box is 3000 x 4000, the ratios are 1000 / 3000 and 800 /
// 4000, and the scale is 0.2. The layer becomes 800 x 600 and appears as 600 x 800. The scale is
// capped at 1.
void TKImageView::zoomToFitAnimated(bool)
{
    if (isCompareMode_) {
        fitCompareModeAnimated(true);
        return;
    }
    const bool preview = previewImage_ != nullptr;
    activeLayer_ = preview ? previewLayer() : imageLayer();
    const Size size = preview ? correctedPreviewSize_ : correctedSize_;
    const double w = size.width, h = size.height;
    if (w == 0 || h == 0)
        return;
    const double degrees = rotationAngle_ / kPi * 180.0;
    const double radians = degrees * M_PI / 180.0;
    const double rotW = std::fabs(w * std::cos(radians)) + std::fabs(h * std::sin(radians));
    const double rotH = std::fabs(w * std::sin(radians)) + std::fabs(h * std::cos(radians));
    const Rect area = extraVisibleRect();
    // Has to be read before setScale, since the conversion to image pixels depends on the current
    // scale.
    const Rect pixelsBefore = cropInImagePixels();
    const double rw = float((area.width() - 30) / rotW);
    const double rh = float((area.height() - 30) / rotH);
    autoCenterEnabled_ = true;
    setScale(rw > 1 && rh > 1 ? 1.0 : std::min(rw, rh));
    const double width = w * scale_, height = h * scale_;
    const Rect target(roundF(area.minX() + area.width() / 2 - width / 2),
                      roundF(area.minY() + area.height() / 2 - height / 2), width, height);
    {
        // The inner scope ends before the crop is placed, so the crop code below sees the layer
        // with its turn restored.
        SavedTransform saved(activeLayer_);
        if (!(activeLayer_->frame() == target))
            handleLayerZoomSetAnimatedWithFrame(false, target);
    }
    fitRightShadow();
    fitted_ = true;
    // A fitted crop rectangle is fitted again; one the user placed keeps its pixels.
    if (isCropOn_ && !cropFollowsImage_ && imageRef_)
        placeCropAtImagePixels(pixelsBefore);
    else if (proportionsConstrain_ == 0 || proportionsConstrain_ == 8 || cropFollowsImage_)
        setCropFrame(imageRef_ ? fittedCropFrame() : imageLayer()->frame());
    imageLayer()->setNeedsDisplay();
    if (cropLayer_)
        cropLayer_->setNeedsDisplay();
}

// Clears any turn instead of fitting around it. A given completion runs once on each path: for an
// empty image, when the layer is already in place, and after a move.
void TKImageView::zoomToFitAnimatedCompletionBlock(bool animated, std::function<void()> completion)
{
    const bool preview = previewImage_ != nullptr;
    activeLayer_ = preview ? previewLayer() : imageLayer();
    const Size size = preview ? correctedPreviewSize_ : correctedSize_;
    const double w = size.width, h = size.height;
    if (w == 0 || h == 0) {
        if (completion)
            completion();
        return;
    }
    const Rect area = extraVisibleRect();
    double rw = float((area.width() - 30) / w);
    double rh = float((area.height() - 30) / h);
    // If the full image fits unscaled, its preview is stretched to the same size: a 300 x 200
    // preview of a 600 x 400 image gets scale 2. A preview may therefore exceed 1.
    if (!canZoomToFit() && preview) {
        rw = correctedSize_.width / correctedPreviewSize_.width;
        rh = correctedSize_.height / correctedPreviewSize_.height;
    }
    setScale(!preview && rw >= 1 && rh >= 1 ? 1.0 : std::min(rw, rh));
    if (!activeLayer_->affineTransform().isIdentity()) {
        activeLayer_->setAffineTransform(AffineTransform::identity());
        rotationAngle_ = 0;
    }
    const double width = w * scale_, height = h * scale_;
    const Rect target(roundF(area.minX() + area.width() / 2 - width / 2),
                      area.minY() + area.height() / 2 - height / 2, width, height);
    if (activeLayer_->frame() == target) {
        if (completion)
            completion();
    } else {
        handleLayerZoomSetAnimatedWithFrameCompletion(animated, target, completion);
    }
    autoCenterEnabled_ = true;
    fitRightShadow();
}

void TKImageView::zoomToFitRectCenterPointAnimated(const Rect& rect, Point, bool animated)
{
    const double w = correctedSize_.width, h = correctedSize_.height;
    if (w == 0 || h == 0)
        return;
    // Not capped at 1, so a small image is enlarged. The rectangle must be over 30 points each way
    // to give a positive scale.
    setScale(std::min((rect.width() - 30) / w, (rect.height() - 30) / h));
    TKCanvasLayer* layer = imageLayer();
    if (!layer->affineTransform().isIdentity()) {
        layer->setAffineTransform(AffineTransform::identity());
        rotationAngle_ = 0;
    }
    const double width = w * scale_, height = h * scale_;
    const Rect target(roundF(rect.midX() - width / 2), roundF(rect.midY() - height / 2), width, height);
    activeLayer_ = layer;
    handleLayerZoomSetAnimatedWithFrame(animated, target);
    // Cleared after the move, because the move can reach centerImageAnimated, which switches
    // auto-centring on.
    autoCenterEnabled_ = false;
    fitted_ = false;
}

// Gives the image layer the size of the current scale about its own centre; a redraw is due
// unless the image was and stays at one point per pixel or more.
void TKImageView::resizeImageLayerAboutItsCentre(double oldScale)
{
    TKCanvasLayer* layer = imageLayer();
    fitted_ = false;
    // The crop rectangle (in pixels of the old scale) stays on the same pixels of the photo.
    const double newScale = scale_;
    // Written directly instead of through setScale, so that observers do not hear of the brief
    // return to the old scale.
    scale_ = oldScale;
    const Rect pixels = cropInImagePixels();
    scale_ = newScale;
    {
        SavedTransform saved(layer);
        const double width = correctedSize_.width * scale_, height = correctedSize_.height * scale_;
        const Rect f = layer->frame();
        const Rect target(roundF(f.midX() - width / 2), roundF(f.midY() - height / 2), width, height);
        activeLayer_ = layer;
        handleLayerZoomSetAnimatedWithFrame(false, target);
    }
    placeCropAtImagePixels(pixels);
    if (!(oldScale >= 1 && scale_ >= 1))
        delayedSetNeedDisplayForImageLayer();
}

void TKImageView::zoomInAnimatedFactor(bool, double factor)
{
    if (previewImage_)
        return;
    const double oldScale = scale_;
    setScale(std::min(1.0, scale_ * factor));
    resizeImageLayerAboutItsCentre(oldScale);
}

void TKImageView::zoomOutAnimatedFactor(bool, double factor)
{
    if (previewImage_ || !canZoomOut())
        return;
    // With 0 here the frame change goes on to moveImageInContent, which recentres the image if its
    // centre fails the test there.
    operation_ = 0;
    const double oldScale = scale_;
    setScale(scale_ / factor);
    resizeImageLayerAboutItsCentre(oldScale);
}

void TKImageView::zoomToActualSizeAnimated(bool)
{
    if (previewImage_)
        return;
    // With this value the frame change skips the recentring step, so the image grows about its
    // present centre.
    operation_ = 2;
    fitted_ = false;
    const Rect pixels = cropInImagePixels();
    setScale(1.0);
    TKCanvasLayer* layer = imageLayer();
    {
        SavedTransform saved(layer);
        const Size size = image_ ? image_->size() : Size{};
        const Rect f = layer->frame();
        const Rect target(roundF(f.midX() - size.width / 2), roundF(f.midY() - size.height / 2), size.width,
                          size.height);
        activeLayer_ = layer;
        handleLayerZoomSetAnimatedWithFrame(false, target);
    }
    placeCropAtImagePixels(pixels);
    layer->setNeedsDisplay();
}

void TKImageView::commitChangesAnimated(bool)
{
    imageLayer()->setNeedsDisplay();
    if (previewImage_ && previewLayer_)
        previewLayer_->setNeedsDisplay();
    setNeedsDisplay(true);
}

void TKImageView::moveImageInContent()
{
    operation_ = 7;
    const Rect f = imageLayer()->frame();
    const double cx = f.midX(), cy = f.midY();
    const Rect vf = frame();
    if (!(vf.minX() < cx && cx < vf.width() && vf.minY() < cy && cy < vf.height()))
        centerImageAnimated(true);
}

void TKImageView::centerImageAnimated(bool animated)
{
    autoCenterEnabled_ = true;
    TKCanvasLayer* layer = imageLayer();
    const Rect b = bounds();
    // Half the growth of the bounds is the shift that keeps the image centred. If the height goes
    // from 800 to 900, setFrame has already raised the layers by 100, and subtracting 50 here
    // leaves the needed 50. This relies on previousBoundsRect_ still holding the earlier size.
    const double dx = float(b.width() / 2 - previousBoundsRect_.width() / 2);
    const double dy = float(b.height() / 2 - previousBoundsRect_.height() / 2);
    {
        SavedTransform saved(layer);
        const double width = correctedSize_.width * scale_, height = correctedSize_.height * scale_;
        const Point pos = layer->position();
        const Rect target(pos.x + dx - width / 2, pos.y - dy - height / 2, width, height);
        activeLayer_ = layer;
        handleLayerZoomSetAnimatedWithFrame(animated, target);
    }
    setCropFrame(Rect(cropFrame_.minX() + dx, cropFrame_.minY() - dy, cropFrame_.size.width, cropFrame_.size.height));
    validateCropLayerFrame();
}

void TKImageView::validateCropLayerFrame()
{
    TKCanvasLayer* crop = cropLayer();
    const Rect b = bounds();
    Rect c = cropFrame_;
    // Uses the crop layer's old height, so it must precede the resize below. Once the heights
    // agree, a repeated call shifts nothing.
    c.origin.y -= crop->frame().height() - b.height();
    setCropFrame(c);
    crop->setFrame(Rect(0, 0, b.width(), b.height()));
    crop->setNeedsDisplay();
    setNeedsDisplay(true);
    fitRightShadow();
}

void TKImageView::keepImageVisible()
{
    TKCanvasLayer* layer = imageLayer();
    // Measured with the turn still applied, so it is the visible right edge that lines up: an edge
    // at 900 against 800 moves the layer left by 100.
    const double d = layer->frame().maxX() - extraVisibleRect().maxX();
    SavedTransform saved(layer);
    activeLayer_ = layer;
    handleLayerZoomSetAnimatedWithFrame(false, layer->frame().offsetBy(-d, 0));
}

void TKImageView::fitImageIfNeededAnimated(bool)
{
    if (imageLayer()->frame().maxX() >= extraVisibleRect().maxX())
        keepImageVisible();
    if (isCropOn_) {
        cropLayer()->setFrame(extraVisibleRect());
        cropLayer()->setNeedsDisplay();
    }
}

void TKImageView::delayedSetNeedDisplayForImageLayer()
{
    // Dropping the pending request first merges a burst of zoom steps into one redraw, 0.1 seconds
    // after the last.
    Dispatch::cancelPreviousPerformRequests(this, "setNeedDisplayForImageLayer");
    Dispatch::performAfterDelay(
        this, "setNeedDisplayForImageLayer",
        [this] {
            imageLayer()->setNeedsDisplay();
            setNeedsDisplay(true);
        },
        std::chrono::duration<double>(0.1));
}

void TKImageView::setFrame(const Rect& frame)
{
    // The old height must be read before the base class stores the new frame. Shifting the layers
    // by the difference keeps their distance from the upper edge; the pointers are read directly
    // as they may be null.
    const double dy = frame.height() - View::frame().height();
    View::setFrame(frame);
    if (dy == 0)
        return;
    for (TKCanvasLayer* layer : {imageLayer_.get(), previewLayer_.get(), cropLayer_.get()}) {
        if (layer)
            layer->setPosition({layer->position().x, layer->position().y + dy});
    }
}

void TKImageView::setFrameAnimated(const Rect& frame, bool)
{
    setFrame(frame);
    centerImageAnimated(false);
}
