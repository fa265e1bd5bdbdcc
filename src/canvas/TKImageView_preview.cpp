/*
 * Shows a processed picture on its own layer above the photo, and lays the two side by side for
 * comparison. Setting a preview stores the picture and its bitmap and then fits it; clearing one
 * hands its frame back to the photo's layer. In compare mode each layer is fitted to its half of
 * the visible area, the photo left and the preview right. Both fits write the shared scale_ and
 * activeLayer_, so the one that runs last decides them.
 */
#include "canvas/TKImageView.h"

#include "kit/TKImageViewDelegate.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

double roundF(double v)
{
    return std::round(float(v));
}

} // namespace

void TKImageView::setPreviewImage(std::shared_ptr<AppImage> image)
{
    if (image == previewImage_)
        return;
    if (!image) {
        // The photo takes over the preview's place, so the view does not jump when the preview
        // goes.
        if (previewLayer_)
            imageLayer()->setFrame(previewLayer_->frame());
        imageLayer()->setHidden(false);
        // activeLayer_ has to be moved off the preview layer before that layer is released.
        if (activeLayer_ == previewLayer_.get())
            activeLayer_ = imageLayer();
        previewLayer_.reset();
        previewImage_.reset();
        previewImageRef_.reset();
        imageLayer()->setNeedsDisplay();
        setNeedsDisplay(true);
        invalidateCursorRects();
        return;
    }
    // Moves from the argument, which is empty afterwards; later code must use previewImage_.
    const auto take = [this, &image] {
        previewImage_ = std::move(image);
        previewImageRef_ = previewImage_->bitmap();
    };
    // The cross-fade of the old picture is not drawn; the new one shows at once.
    if (isCompareMode_) {
        // No new fit is run here, so the side-by-side layout stays while the picture changes.
        take();
        previewLayer()->setNeedsDisplay();
        setNeedsDisplay(true);
        invalidateCursorRects();
        return;
    }
    take();
    // A picture without a bitmap gets a zero size, which the compare fit treats as nothing to lay
    // out.
    correctedPreviewSize_ = previewImageRef_ ? previewImageRef_->size() : Size{};
    zoomToFitAnimatedCompletionBlock(false, [this] {
        previewLayer()->setNeedsDisplay();
        setNeedsDisplay(true);
        invalidateCursorRects();
        forceCustomCursor_ = false;
        if (delegate_)
            delegate_->compareModeIsReady(true);
    });
}

bool TKImageView::readyToEnterCompareMode() const
{
    return previewImage_ && previewLayer_;
}

void TKImageView::enterCompareMode()
{
    isCompareMode_ = true;
    imageLayer()->setHidden(false);
    imageLayer()->setNeedsDisplay();
    // The photo goes first, so that the preview's scale and layer remain the current ones.
    fitImageLayerToCompareAnimated(true);
    fitPreviewLayerToCompareAnimated(true);
    autoCenterEnabled_ = false;
    invalidateCursorRects();
}

void TKImageView::leaveCompareMode()
{
    operation_ = 6;
    // Cleared before the fit, which thus already runs in the ordinary mode.
    isCompareMode_ = false;
    zoomToFitAnimated(true);
    if (previewLayer_)
        previewLayer_->setNeedsDisplay();
    invalidateCursorRects();
}

void TKImageView::fitCompareModeAnimated(bool animated)
{
    fitImageLayerToCompareAnimated(animated);
    fitPreviewLayerToCompareAnimated(animated);
}

// Fits the photo into the left half with 30 points to spare and never enlarges it. With a visible
// area of 1000 by 600 at the origin, a photo of 940 by 1140 gets scale 0.5, becomes 470 by 570 and
// is placed at (15, 15).
void TKImageView::fitImageLayerToCompareAnimated(bool animated)
{
    const Rect r = extraVisibleRect();
    const double mx = r.minX() + r.width() / 2, my2 = r.minY() + r.height();
    const double w = correctedSize_.width, h = correctedSize_.height;
    if (w == 0 || h == 0)
        return;
    const double rw = float((mx - 30) / w), rh = float((my2 - 30) / h);
    setScale(rw >= 1 && rh >= 1 ? 1.0 : std::min(rw, rh));
    TKCanvasLayer* layer = imageLayer();
    if (!layer->affineTransform().isIdentity()) {
        layer->setAffineTransform(AffineTransform::identity());
        // The stored angle must agree with the transform just removed.
        rotationAngle_ = 0;
    }
    const double width = w * scale_, height = h * scale_;
    const Rect target(roundF(r.minX() + mx / 2 - width / 2), roundF(r.minY() + my2 / 2 - height / 2), width, height);
    activeLayer_ = layer;
    handleLayerZoomSetAnimatedWithFrame(animated, target);
}

// Does the same for the preview in the right half.
void TKImageView::fitPreviewLayerToCompareAnimated(bool animated)
{
    const Rect r = extraVisibleRect();
    const double mx = r.minX() + r.width() / 2, my2 = r.minY() + r.height();
    const double pw = correctedPreviewSize_.width, ph = correctedPreviewSize_.height;
    if (pw == 0 || ph == 0)
        return;
    double rw = (mx - 30) / pw, rh = (my2 - 30) / ph;
    // A preview smaller than its half is scaled towards the photo's size instead: 200 by 150
    // beside a photo of 400 by 300 gets scale 2, so both appear equally large.
    if (rw >= 1 && rh >= 1) {
        rw = correctedSize_.width / pw;
        rh = correctedSize_.height / ph;
    }
    setScale(float(std::min(rw, rh)));
    TKCanvasLayer* layer = previewLayer();
    if (!layer->affineTransform().isIdentity()) {
        layer->setAffineTransform(AffineTransform::identity());
        rotationAngle_ = 0;
    }
    const double width = pw * scale_, height = ph * scale_;
    const Rect target(roundF(mx + mx / 2 - width / 2), roundF(r.minY() + my2 / 2 - height / 2), width, height);
    activeLayer_ = layer;
    handleLayerZoomSetAnimatedWithFrame(animated, target);
}

// With a preview image but no layer for it yet, the result is the zero point, not the photo's
// centre.
Point TKImageView::previewCenter() const
{
    const TKCanvasLayer* layer = previewImage_ ? previewLayer_.get() : imageLayer_.get();
    if (!layer)
        return {};
    const Rect f = layer->frame();
    return {f.midX(), f.midY()};
}
