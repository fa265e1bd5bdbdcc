#include "canvas/TKImageView.h"

#include "kit/ImageAdditional.h"
#include "kit/TKImageUtils.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle in image pixels, each value rounded in single precision: the size is the one the
// crop's label and size fields show (a truncated size cut a pixel less than they said).
Rect wholePixels(double x, double y, double width, double height)
{
    return Rect(std::round(float(x)), std::round(float(y)), std::round(float(width)), std::round(float(height)));
}

// Cuts `pixels` (about the turned photo's centre, y up) back until the centre of every corner
// pixel, turned back into the w x h photo, lies half a pixel inside it: the smooth sampling of a
// straightened photo then never reaches past its edge. Answers an empty rectangle when nothing is
// left.
Rect insideTurnedPhoto(Rect pixels, double radians, double w, double h)
{
    const double c = std::cos(radians), s = std::sin(radians);
    const auto inside = [&](double x, double y) {
        // Into the photo's own axes, origin at its lower left.
        const double u = x * c + y * s + w / 2, v = -x * s + y * c + h / 2;
        return u >= 0.5 - 1e-9 && u <= w - 0.5 + 1e-9 && v >= 0.5 - 1e-9 && v <= h - 0.5 + 1e-9;
    };
    for (int guard = 0; guard < 64 && pixels.width() >= 1 && pixels.height() >= 1; ++guard) {
        const double x0 = pixels.minX() + 0.5, x1 = pixels.maxX() - 0.5;
        const double y0 = pixels.minY() + 0.5, y1 = pixels.maxY() - 0.5;
        const bool lb = inside(x0, y0), rb = inside(x1, y0), rt = inside(x1, y1), lt = inside(x0, y1);
        if (lb && rb && rt && lt)
            return pixels;
        Rect r = pixels;
        if (!lb || !lt)
            r = Rect(r.minX() + 1, r.minY(), r.width() - 1, r.height());
        if (!rb || !rt)
            r.size.width -= 1;
        if (!lb || !rb)
            r = Rect(r.minX(), r.minY() + 1, r.width(), r.height() - 1);
        if (!lt || !rt)
            r.size.height -= 1;
        pixels = r;
    }
    return Rect();
}

} // namespace

bool TKImageView::applyCrop()
{
    const std::shared_ptr<const Bitmap> g = image_ ? image_->bitmap() : nullptr;
    if (!g || !(scale_ > 0))
        return false;
    const int bitsPerComponent = g->bitsPerComponent();
    const ColorSpace colorSpace = g->colorSpace();
    const double w = g->width(), h = g->height();
    const double s = scale_;

    // A rectangle that misses the photo altogether cuts nothing out of it.
    if (!cropFrame_.intersects(imageLayer()->frame()))
        return false;
    // The rectangle as drawn: within its limits and inside the photo.
    const Rect c = limitedCropFrame();
    const Rect L = uprightImageFrame();
    std::shared_ptr<AppImage> cropped;
    Rect placed; // the new layer's frame, view points
    if (const std::optional<int> quarters = wholeQuarterTurns(rotationAngle_)) {
        // Upright, turned by quarters or mirrored: the result is the photo's own pixels, moved.
        const bool odd = *quarters % 2 != 0;
        const double tw = odd ? h : w, th = odd ? w : h;
        const Point corner{L.midX() - tw * s / 2, L.midY() - th * s / 2};
        const Rect cut =
            wholePixels((c.minX() - corner.x) / s, (c.minY() - corner.y) / s, c.width() / s, c.height() / s)
                .intersection(Rect(0, 0, tw, th));
        if (cut.isNull() || cut.isEmpty())
            return false;
        std::shared_ptr<const Bitmap> moved =
            TKImageUtils::newPermutedImage(*g, *quarters, isFlippedHorizontal_, isFlippedVertical_, cut);
        if (!moved)
            return false;
        cropped = AppImage::withBitmap(std::move(moved));
        placed = Rect(corner.x + cut.minX() * s, corner.y + cut.minY() * s, cut.width() * s, cut.height() * s);
    } else {
        // Straightened: turned about the photo's centre, which becomes the origin.
        ci::Image result = ci::Image::imageWithBitmap(g);
        if (isFlippedVertical_)
            result = result.imageByApplyingTransform(
                AffineTransform::makeTranslation(0, h / 2).scaled(1, -1).translated(0, -h / 2));
        if (isFlippedHorizontal_)
            result = result.imageByApplyingTransform(
                AffineTransform::makeTranslation(w / 2, 0).scaled(-1, 1).translated(-w / 2, 0));
        result = result.imageByApplyingTransform(AffineTransform::identity().rotated(rotationAngle_).translated(-w / 2, -h / 2));
        const Rect cut = insideTurnedPhoto(
            wholePixels((c.minX() - L.midX()) / s, (c.minY() - L.midY()) / s, c.width() / s, c.height() / s),
            rotationAngle_, w, h);
        if (cut.isNull() || cut.isEmpty())
            return false;
        result = result.imageByCroppingToRect(cut).imageByApplyingTransform(
            AffineTransform::makeTranslation(-cut.minX(), -cut.minY()));
        if (std::shared_ptr<ci::Filter> setAlpha = ci::FilterFactory::filterWithName("SetAlpha")) {
            setAlpha->setValueForKey(result.toValue(), "inputImage");
            setAlpha->setValueForKey(Value(1.0f), "inputParam1");
            result = setAlpha->outputImage();
        }
        cropped = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(result, bitsPerComponent, colorSpace);
        placed = Rect(L.midX() + cut.minX() * s, L.midY() + cut.minY() * s, cut.width() * s, cut.height() * s);
    }
    if (!cropped || !cropped->bitmap()) {
        // No memory for the result: the image and what is pending stay.
        return false;
    }
    haveChanges_ = false;
    replaceImageKeepingLayer(std::move(cropped));
    // The largest crop side follows the new image.
    const float cw = float(correctedSize_.width), ch = float(correctedSize_.height);
    maxCropWidthHeight_ = std::round(std::sqrt(cw * cw + ch * ch));
    rotationAngle_ = 0;
    removeImageLayer();
    imageLayer()->setFrame(placed);
    imageLayer()->setNeedsDisplay();
    isFlippedVertical_ = false;
    isFlippedHorizontal_ = false;
    // The rectangle now lies on the cut photo.
    setCropFrame(placed);
    cropFollowsImage_ = true;
    setNeedsDisplay(true);
    return true;
}
