/*
 * Holds the canvas's setup, its layers and its current picture. Construction prepares the drawing
 * caches, then the image layer, cursors and notification handlers. Layers are made when first
 * asked for, from the view's geometry at that moment, and stay until removed. A new picture passes
 * from the application image to its bitmap, which the image layer then draws and from which the
 * size and diagonal are taken.
 */
#include "canvas/TKImageView.h"

#include "kit/ServiceUtils.h"
#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"

#include <cmath>

namespace {

std::shared_ptr<Cursor> namedCursor(PicturePtr image, Point hotSpot)
{
    // A picture that cannot be found gives the arrow, so no null picture reaches Cursor::make.
    return image ? Cursor::make(std::move(image), hotSpot) : Cursor::arrowCursor();
}

} // namespace

TKImageView::TKImageView(const Rect& frame) : View(frame)
{
    // Made before initialization(), whose display profile handler calls remake on each of them
    // without a null check.
    for (auto& levels : drawnImages_)
        levels = std::make_unique<DisplayImageLevels>([this] { setNeedsDisplay(true); });
    initialization();
}

TKImageView::~TKImageView()
{
    // The handlers capture this as a plain pointer, so they must be gone before the view is.
    NotificationCenter::defaultCenter().removeObserver(this);
    discardCursorRects();
}

void TKImageView::initialization()
{
    haveChanges_ = false;
    // Called for its side effect: it makes the image layer, which becomes the active one.
    imageLayer();
    cropDragCornerIndex_ = -1;
    isCompareMode_ = false;
    crosshairCursor_ = namedCursor(Picture::imageNamed("target_cursor"), {19, 19});
    cropLeftCursor_ = namedCursor(Picture::imageNamed("crop_resize_cursor_l"), {8, 8});
    cropRightCursor_ = namedCursor(Picture::imageNamed("crop_resize_cursor_r"), {8, 8});
    tlRotateCursor_ = namedCursor(Picture::imageNamed("tl"), {7, 7});
    blRotateCursor_ = namedCursor(Picture::imageNamed("bl"), {7, 7});
    trRotateCursor_ = namedCursor(Picture::imageNamed("tr"), {7, 7});
    brRotateCursor_ = namedCursor(Picture::imageNamed("br"), {7, 7});
    cropVerticalCursor_ = namedCursor(Picture::imageNamed("crop_resize_cursor_v"), {12, 12});
    cropHorizontalCursor_ = namedCursor(Picture::imageNamed("crop_resize_cursor_h"), {12, 12});
    NotificationCenter::defaultCenter().addObserver(this, CancelChangesForRotationTab,
                                                    [this](const Notification&) { cancelChangesForRotationTab(); });
    // Another monitor profile: the photo is converted for the screen again.
    NotificationCenter::defaultCenter().addObserver(this, kKelvaneDisplayProfileDidChangeNotification,
                                                    [this](const Notification&) {
                                                        for (auto& levels : drawnImages_)
                                                            levels->remake();
                                                        setNeedsDisplay(true);
                                                    });
}

TKCanvasLayer* TKImageView::imageLayer()
{
    // After removeImageLayer the next call lands here again, and the new layer starts with the
    // view's bounds, no transform and the current bitmap.
    if (!imageLayer_) {
        imageLayer_ = std::make_unique<TKCanvasLayer>("photo");
        const Rect b = bounds();
        imageLayer_->setBoundsSize(b.size);
        imageLayer_->setPosition({b.midX(), b.midY()});
        imageLayer_->setNeedsDisplay();
        layerBitmap_ = imageRef_;
        // A layer that is already active keeps that role.
        if (!activeLayer_)
            activeLayer_ = imageLayer_.get();
        setNeedsDisplay(true);
    }
    return imageLayer_.get();
}

TKCanvasLayer* TKImageView::previewLayer()
{
    if (!previewLayer_) {
        previewLayer_ = std::make_unique<TKCanvasLayer>("preview");
        // Starts where the image layer is now, making that layer if need be; later moves of either
        // are not passed on by this getter. For a turned image layer, frame() is the enclosing
        // box.
        previewLayer_->setFrame(imageLayer()->frame());
        if (ServiceUtils::isRetina())
            previewLayer_->setContentsScale(2.0);
        previewLayer_->setNeedsDisplay();
        setNeedsDisplay(true);
    }
    return previewLayer_.get();
}

TKCanvasLayer* TKImageView::cropLayer()
{
    if (!cropLayer_) {
        cropLayer_ = std::make_unique<TKCanvasLayer>("crop");
        const Rect b = bounds();
        cropLayer_->setBoundsSize(b.size);
        cropLayer_->setPosition({b.midX(), b.midY()});
        // The layer can be made while the crop tool is off, and must then not show.
        cropLayer_->setHidden(!isCropOn_);
        cropLayer_->setNeedsDisplay();
        setNeedsDisplay(true);
    }
    return cropLayer_.get();
}

std::vector<const TKCanvasLayer*> TKImageView::sublayers() const
{
    // The image and preview layers always lie below the crop layer.
    std::vector<const TKCanvasLayer*> layers;
    if (imageLayer_)
        layers.push_back(imageLayer_.get());
    if (previewLayer_)
        layers.push_back(previewLayer_.get());
    if (cropLayer_)
        layers.push_back(cropLayer_.get());
    return layers;
}

void TKImageView::removeImageLayer()
{
    // Cleared before the layer is destroyed, otherwise activeLayer_ would point at freed memory.
    if (activeLayer_ == imageLayer_.get())
        activeLayer_ = nullptr;
    imageLayer_.reset();
}

void TKImageView::setImage(std::shared_ptr<AppImage> image)
{
    // Compares pointers, not pixels: handing over the same object again does nothing, even if its
    // content has changed.
    if (image == image_)
        return;
    image_ = std::move(image);
    imageRef_ = image_ ? image_->bitmap() : nullptr;
    layerBitmap_ = imageRef_;
    imageLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
    // Without a bitmap the size, and with it the diagonal below, becomes zero.
    correctedSize_ = imageRef_ ? imageRef_->size() : Size{};
    const float w = float(correctedSize_.width);
    const float h = float(correctedSize_.height);
    // The diagonal in whole pixels: 4000 by 3000 gives 5000. No side of the picture's outline is
    // longer than this at any turn.
    maxCropWidthHeight_ = std::round(std::sqrt(w * w + h * h));
}

void TKImageView::setImageAnimated(std::shared_ptr<AppImage> image, bool animated)
{
    // Tested here as well as in setImage, so that an unchanged image keeps the user's zoom.
    if (image == image_)
        return;
    setImage(std::move(image));
    zoomToFitAnimated(animated);
}

void TKImageView::replaceImageKeepingLayer(std::shared_ptr<AppImage> image)
{
    // Unlike setImage, this leaves layerBitmap_ and maxCropWidthHeight_ alone and asks for no
    // redraw, so the layer goes on showing the earlier bitmap. The same object is read again, too.
    image_ = std::move(image);
    imageRef_ = image_ ? image_->bitmap() : nullptr;
    correctedSize_ = imageRef_ ? imageRef_->size() : Size{};
}

void TKImageView::setDisabled(bool disabled)
{
    isDisabled_ = disabled;
    invalidateCursorRects();
}

void TKImageView::cancelChangesForRotationTab()
{
    isFlippedVertical_ = false;
    isFlippedHorizontal_ = false;
    haveChanges_ = false;
}

void TKImageView::invalidateCursorRects()
{
    // A view outside any window has no cursor rectangles to renew.
    if (Window* w = window())
        w->invalidateCursorRectsForView(this);
}

double TKImageView::appBottomContentViewHeight() const
{
    // Without a data source the bar counts as having no height.
    return dataSource_ ? double(dataSource_->appBottomContentViewHeight()) : 0.0;
}

bool TKImageView::dataSourceWantsCrosshair() const
{
    return dataSource_ && dataSource_->needsToShowCrosshairCursor();
}
