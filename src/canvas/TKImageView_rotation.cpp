/*
 * Turns, straightens and mirrors the photo on the canvas, and switches the crop tool on and off. A
 * turn rotates the present layer at once and swaps in a turned bitmap; a delayed callback then
 * replaces the layer, and the last callback pending refits the view. Straightening leaves the
 * bitmap alone: it stores an angle in radians and gives the layer a transform built from it. A
 * shared count of running turns keeps overlapping turns from refitting early.
 */
#include "canvas/TKImageView.h"

#include "kit/ImageAdditional.h"
#include "kit/ServiceUtils.h"
#include "kit/TKImageUtils.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"

#include <chrono>
#include <cmath>

namespace {

constexpr auto kTurnDuration = std::chrono::duration<double>(0.3);
constexpr auto kGestureTurnDuration = std::chrono::duration<double>(0.1);

} // namespace

// Gives degrees with the sign reversed, undoing the conversion in
// rotateImageForCropToAngleAnimated: a stored -kPi / 2 reads as 90.
double TKImageView::rotationAngle() const
{
    return rotationAngle_ / -kPi * 180.0;
}

// Rebuilds the whole transform from the stored angle and mirror flags, so callers can replace the
// old one outright. The mirroring acts on the points first and the turn follows.
AffineTransform TKImageView::straighteningTransform() const
{
    AffineTransform t = AffineTransform::identity().rotated(rotationAngle_);
    if (isFlippedVertical_)
        t = t.scaled(1, -1);
    if (isFlippedHorizontal_)
        t = t.scaled(-1, 1);
    return t;
}

// Hands back the very pointer it was given when there is nothing to turn or a quarter turn cannot
// be made; callers compare pointers to detect this.
std::shared_ptr<AppImage> TKImageView::rotatedImageWithAngle(const std::shared_ptr<AppImage>& image, double degrees)
{
    if (degrees == 0 || !image)
        return image;
    const std::shared_ptr<const Bitmap> bitmap = image->bitmap();
    if (!bitmap)
        return image;
    const double W = bitmap->width(), H = bitmap->height();
    const bool quarter = degrees == 90 || degrees == 270 || degrees == -90 || degrees == -270;
    if (quarter || degrees == 180 || degrees == -180) {
        // Whole quarters move pixels without resampling them.
        const int turns = int(degrees / 90);
        // A negative odd count leaves a remainder of -1, hence the test against zero: -90 turns a
        // 4000 x 3000 bitmap into 3000 x 4000.
        const bool odd = turns % 2 != 0;
        if (auto turned = TKImageUtils::newPermutedImage(*bitmap, turns, false, false,
                                                         Rect(0, 0, odd ? H : W, odd ? W : H)))
            return AppImage::withBitmap(std::move(turned));
        return image;
    }
    const Size out = quarter ? Size{H, W} : Size{W, H};
    const AffineTransform t = AffineTransform::makeTranslation(out.width / 2, out.height / 2)
                                  .rotated(degrees / 180.0 * M_PI)
                                  .translated(-W / 2, -H / 2);
    const ci::Image turned = ci::Image::imageWithBitmap(bitmap).imageByApplyingTransform(t);
    // Quarter turns land on whole pixels; snap away the last bits of trigonometry.
    const Rect e = turned.extent();
    const ci::Image placed = turned.imageByApplyingTransform(
        AffineTransform::makeTranslation(std::round(e.minX()) - e.minX(), std::round(e.minY()) - e.minY()));
    return ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(placed, bitmap->bitsPerComponent(),
                                                                         bitmap->colorSpace());
}

// Picks the value that, with the 90 added by rotateLeftAnimated, is the next quarter to the left.
// At 30 it gives -90, so the turn goes to 0 and only levels the photo; at -30 it gives 0, so the
// turn goes to 90.
double TKImageView::validateAngleForLeftRotationFromAngle(double a)
{
    if (a > 0 && a <= 90)
        return -90;
    if (a > 90 && a < 180)
        return -180;
    if (a >= 180 && a < 270)
        return -270;
    if (a >= 270 && a < 360)
        return 0;
    if (a > -90 && a < 0)
        return 0;
    if (a > -180 && a < -90)
        return 90;
    if (a > -270 && a < -180)
        return 180;
    if (a > -360 && a < -270)
        return 270;
    return 0;
}

// Counterpart for a caller that subtracts 90: 30 gives 0 and a turn to -90, while -30 gives 90 and
// a turn to 0.
double TKImageView::validateAngleForRightRotationFromAngle(double a)
{
    if (a > 0 && a <= 90)
        return 0;
    if (a > 90 && a < 180)
        return -90;
    if (a >= 180 && a < 270)
        return -180;
    if (a >= 270 && a < 360)
        return -270;
    if (a > -90 && a < 0)
        return 90;
    if (a > -180 && a < -90)
        return 180;
    if (a > -270 && a < -180)
        return 270;
    return 0;
}

// Rounds to the nearest quarter by magnitude, then restores the sign. The fraction is dropped
// first, so 44.9 counts as 44 and gives 0; -200 gives -180, and from 315 up the result is 0 again.
double TKImageView::validateAngleForAngle(double a)
{
    const long whole = long(std::fabs(a));
    double result = 0;
    if (whole >= 45 && whole <= 134)
        result = 90;
    else if (whole >= 135 && whole <= 224)
        result = 180;
    else if (whole >= 225 && whole <= 314)
        result = 270;
    return a < 0 ? -result : result;
}

double TKImageView::rotateLeftAnimated(bool animated)
{
    const double t = validateAngleForLeftRotationFromAngle(rotationAngle()) + 90;
    setRotationAngleCenterPointAnimated(t, {}, animated);
    Dispatch::performAfterDelay(this, "validateCropButton", [this] { validateCropButton(); },
                                std::chrono::duration<double>(0.5));
    return t;
}

double TKImageView::rotateRightAnimated(bool animated)
{
    const double t = validateAngleForRightRotationFromAngle(rotationAngle()) - 90;
    setRotationAngleCenterPointAnimated(t, {}, animated);
    Dispatch::performAfterDelay(this, "validateCropButton", [this] { validateCropButton(); },
                                std::chrono::duration<double>(0.5));
    return t;
}

void TKImageView::setRotationAngleCenterPointAnimated(double degrees, Point, bool)
{
    haveChanges_ = true;
    // Paired with the decrement in animationDidStop, which is scheduled before the early return
    // below, so the count balances even if the bitmap stays the same.
    ++countRotations_;
    // The turn is shown at its end value at once (the old bitmap turned); the layer is
    // replaced when the turn's time is up.
    imageLayer()->setAffineTransform(AffineTransform::makeRotation(double(float(degrees / 180.0 * kPi))));
    setNeedsDisplay(true);
    Dispatch::performAfterDelay(this, "animationDidStop", [this] { animationDidStop(); }, kTurnDuration);
    std::shared_ptr<AppImage> turned = rotatedImageWithAngle(image_, degrees);
    if (turned == image_)
        return;
    replaceImageKeepingLayer(std::move(turned));
}

void TKImageView::animationDidStop()
{
    if (countRotations_ > 0)
        --countRotations_;
    // The centre must be read before the old layer is removed. The new frame keeps it: 3000 x 4000
    // at scale 0.1 around (500, 400) starts at (350, 200).
    const Rect old = imageLayer()->frame();
    const double width = correctedSize_.width * scale_, height = correctedSize_.height * scale_;
    const Rect frame(old.midX() - width / 2, old.midY() - height / 2, width, height);
    removeImageLayer();
    imageLayer()->setFrame(frame);
    delayedSetNeedDisplayForImageLayer();
    // Of several overlapping turns only the last to finish asks for the refit. It is queued, and
    // zoom checks the count again in case another turn began meanwhile.
    if (countRotations_ == 0)
        Dispatch::performAfterDelay(this, "zoom", [this] { zoom(); }, std::chrono::duration<double>(0));
}

void TKImageView::zoom()
{
    if (countRotations_ != 0)
        return;
    zoomToFitAnimated(true);
    commitChangesAnimated(true);
}

void TKImageView::rotateImageForCropToAngleAnimated(bool, double degrees)
{
    haveChanges_ = true;
    rotationAngle_ = degrees / 180.0 * -kPi;
    imageLayer()->setAffineTransform(straighteningTransform());
    keepCropInsideImage();
    setNeedsDisplay(true);
    Dispatch::performAfterDelay(this, "validateCropButton", [this] { validateCropButton(); },
                                std::chrono::duration<double>(0.1));
}

// Takes radians and stores them with their own sign. At most one full turn is taken off, so 370
// degrees becomes 10, while exactly 360 stays.
void TKImageView::rotate(double r)
{
    if (r / kPi * 180.0 > 360)
        r -= kTwoPi;
    if (r / kPi * 180.0 < -360)
        r += kTwoPi;
    rotationAngle_ = r;
    imageLayer()->setAffineTransform(straighteningTransform());
    keepCropInsideImage();
    setNeedsDisplay(true);
}

void TKImageView::rotateViewAfterGesture(double degrees)
{
    ++countRotations_;
    imageLayer()->setAffineTransform(AffineTransform::makeRotation(double(float(degrees / 180.0 * kPi))));
    setNeedsDisplay(true);
    Dispatch::performAfterDelay(this, "animationDidStop", [this] { animationDidStop(); }, kGestureTurnDuration);
    std::shared_ptr<AppImage> turned = rotatedImageWithAngle(image_, degrees);
    if (turned != image_)
        replaceImageKeepingLayer(std::move(turned));
    // The turn now belongs to the bitmap; a leftover angle would make the next fit measure the
    // photo as still tilted.
    rotationAngle_ = 0;
}

void TKImageView::flipHorizontalAnimated(bool)
{
    // Flag and live transform change together, because straighteningTransform later rebuilds the
    // mirroring from the flags and ignores what the layer held.
    isFlippedHorizontal_ = !isFlippedHorizontal_;
    TKCanvasLayer* layer = imageLayer();
    layer->setAffineTransform(layer->affineTransform().scaled(-1, 1));
    haveChanges_ = true;
    setNeedsDisplay(true);
    validateCropButton();
}

void TKImageView::flipVerticalAnimated(bool)
{
    isFlippedVertical_ = !isFlippedVertical_;
    TKCanvasLayer* layer = imageLayer();
    layer->setAffineTransform(layer->affineTransform().scaled(1, -1));
    haveChanges_ = true;
    setNeedsDisplay(true);
    validateCropButton();
}

void TKImageView::setCropToolOn(bool on)
{
    if (on && !isCropOn_) {
        validateCropLayerFrame();
        isCropOn_ = true;
        cropFollowsImage_ = true;
        setCropFrame(imageRef_ ? fittedCropFrame() : imageLayer()->frame());
        TKCanvasLayer* crop = cropLayer();
        crop->setHidden(false);
        crop->setContentsScale(ServiceUtils::isRetina() ? 2.0 : 1.0);
        crop->setNeedsDisplay();
    } else if (!on && isCropOn_) {
        isCropOn_ = false;
        cropLayer()->setHidden(true);
        imageLayer()->setAffineTransform(AffineTransform::identity());
        // Angle and flags are cleared along with the transform and before the refit below, which
        // sizes the photo by the stored angle.
        rotationAngle_ = 0;
        isFlippedVertical_ = false;
        isFlippedHorizontal_ = false;
        // The photo was fitted with its straightening: fit it again as it now stands.
        zoomToFitAnimated(false);
    }
    setNeedsDisplay(true);
    validateCropButton();
    invalidateCursorRects();
}
