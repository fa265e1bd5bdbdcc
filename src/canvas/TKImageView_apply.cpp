#include "canvas/TKImageView.h"

#include "kit/ImageAdditional.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"

#include <cmath>

bool TKImageView::applyCrop()
{
    const std::shared_ptr<const Bitmap> g = image_ ? image_->bitmap() : nullptr;
    if (!g)
        return false;
    const int bitsPerComponent = g->bitsPerComponent();
    const ColorSpace colorSpace = g->colorSpace();
    const double w = g->width(), h = g->height();
    const double s = scale_;

    TKCanvasLayer* layer = imageLayer();
    const AffineTransform shown = layer->affineTransform();
    layer->setAffineTransform(AffineTransform::identity());
    const Rect L = layer->frame();

    ci::Image result = ci::Image::imageWithBitmap(g);
    if (isFlippedVertical_)
        result = result.imageByApplyingTransform(
            AffineTransform::makeTranslation(0, h / 2).scaled(1, -1).translated(0, -h / 2));
    if (isFlippedHorizontal_)
        result = result.imageByApplyingTransform(
            AffineTransform::makeTranslation(w / 2, 0).scaled(-1, 1).translated(-w / 2, 0));
    result = result.imageByApplyingTransform(AffineTransform::makeTranslation(L.minX() / s + w / 2, L.minY() / s + h / 2)
                                                 .rotated(rotationAngle_)
                                                 .translated(-w / 2, -h / 2));
    // The rectangle as drawn: within its limits.
    const Rect c = limitedCropFrame();
    const Rect cropRect(std::round(float(c.minX() / s)), std::round(float(c.minY() / s)), std::floor(float(c.width() / s)),
                        std::floor(float(c.height() / s)));
    result = result.imageByCroppingToRect(cropRect);
    const Rect E = result.extent();
    if (E.isNull() || E.isEmpty()) {
        // Nothing of the image under the rectangle: keep the image rather than empty it.
        layer->setAffineTransform(shown);
        return false;
    }
    result = result.imageByApplyingTransform(AffineTransform::makeTranslation(-E.minX(), -E.minY()));
    if (std::shared_ptr<ci::Filter> setAlpha = ci::FilterFactory::filterWithName("SetAlpha")) {
        setAlpha->setValueForKey(result.toValue(), "inputImage");
        setAlpha->setValueForKey(Value(1.0f), "inputParam1");
        result = setAlpha->outputImage();
    }
    std::shared_ptr<AppImage> cropped =
        ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(result, bitsPerComponent, colorSpace);
    if (!cropped || !cropped->bitmap()) {
        // The render failed (no memory for the result): the image and what is pending stay.
        layer->setAffineTransform(shown);
        return false;
    }
    haveChanges_ = false;
    replaceImageKeepingLayer(std::move(cropped));
    // The largest crop side follows the new image.
    const float cw = float(correctedSize_.width), ch = float(correctedSize_.height);
    maxCropWidthHeight_ = std::round(std::sqrt(cw * cw + ch * ch));
    rotationAngle_ = 0;
    removeImageLayer();
    imageLayer()->setFrame(Rect(E.minX() * s, E.minY() * s, E.width() * s, E.height() * s));
    imageLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
    isFlippedVertical_ = false;
    isFlippedHorizontal_ = false;
    return true;
}
