#include "canvas/CIMicroPaintView.h"

#include "kit/ImageAdditional.h"
#include "platform/coreimage/FilterFactory.h"

#include <cmath>

namespace {

ci::Image blend(const ci::Image& front, const ci::Image& back, const ci::Image& mask)
{
    auto filter = ci::FilterFactory::filterWithName("CIBlendWithMask");
    filter->setValueForKey(front.toValue(), "inputImage");
    filter->setValueForKey(back.toValue(), "inputBackgroundImage");
    filter->setValueForKey(mask.toValue(), "inputMaskImage");
    return filter->outputImage();
}

ci::Image redOverlay(const ci::Image& base, const ci::Image& mask, double alpha)
{
    auto sourceIn = ci::FilterFactory::filterWithName("CISourceInCompositing");
    sourceIn->setValueForKey(mask.toValue(), "inputImage");
    sourceIn->setValueForKey(ci::Image::imageWithColor(1, 1, 1, alpha).toValue(), "inputBackgroundImage");
    const ci::Image red = ci::Image::imageWithColor(1, 0, 0, 1).imageByCroppingToRect(base.extent());
    return blend(red, base, sourceIn->outputImage());
}

} // namespace

ci::Image CIMicroPaintView::composition(const ci::Image& base, double factor, bool overlays)
{
    // factor is 1 for the working copy and scaleFactorFromOriginal() for the full-size image.
    const ci::Image mask = scaledImageFromImage(mask_, factor);
    const double chainFactor = factor == 1 ? scaleFactorFromOriginal_ : 1.0;
    ci::Image result;
    if (mode_ == PaintModeRetouch && !mask.isNull()) {
        const ci::Image adjusted = colorizeImage(base, chainFactor);
        if (showMask_ && overlays) {
            result = redOverlay(adjusted, mask, 0.8);
        } else {
            ci::Image inMask = colorizeBackgroundImage(adjusted, chainFactor);
            if (inMask == adjusted)
                inMask = ImageAdditional::accumulatedImageFromImage(adjusted);
            result = blend(inMask, adjusted, mask);
        }
    } else if (mode_ == PaintModeCrop) {
        result = base;
    } else if (mode_ == PaintModeErase && !mask.isNull() && overlays) {
        result = redOverlay(base, mask, 0.6);
    } else if (mode_ == PaintModeClone && !mask.isNull()) {
        // Clone offsets are kept in working pixels.
        const double dx = startPoint_.x - cloneCenter_.x;
        const double dy = startPoint_.y - cloneCenter_.y;
        const ci::Image moved =
            scaledImageFromImage(scaledImageFromImage(base, 1.0 / factor)
                                     .imageByApplyingTransform(AffineTransform::makeTranslation(dx, dy)),
                                 factor);
        result = blend(moved, base, mask);
    } else {
        result = colorizeImage(base, chainFactor);
    }
    return result.imageByCroppingToRect(base.extent());
}

ci::Image CIMicroPaintView::currentZoomedCIImage(bool overlays)
{
    if (displayedImage_.isNull() || imageA_.isNull())
        return imageA_;
    return composition(imageA_, 1.0, overlays);
}

ci::Image CIMicroPaintView::currentFullSizeCIImageForDisplay(bool overlays)
{
    if (displayedImage_.isNull() || originA_.isNull())
        return originA_;
    return composition(originA_, scaleFactorFromOriginal_, overlays);
}

std::shared_ptr<AppImage> CIMicroPaintView::resultImageFullSize(bool full)
{
    if (!haveChanges_)
        return lastModifyedImage_;
    const ci::Image image = full ? currentFullSizeCIImageForDisplay(false) : currentZoomedCIImage(false);
    return ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(image, bitsPerComponent_,
                                                                        colorSpace_.value_or(ColorSpace::sRGB()));
}

std::shared_ptr<AppImage> CIMicroPaintView::fastResultImageFullSize(bool full)
{
    if (fastChangesCount_ > 0)
        return nullptr;
    return resultImageFullSize(full);
}

void CIMicroPaintView::validateMask()
{
    validateImageInDirtyRect(ci::Image::infiniteRect());
    updateHistogram();
}

void CIMicroPaintView::validateImageInDirtyRect(const Rect&)
{
    // The full-size image is shown from one view point per full-size pixel on.
    const double f = scale_ / scaleFactorFromOriginal_ + 0.0001;
    if (f >= 1 && !displayedImage_.isNull()) {
        ci::Image full = currentFullSizeCIImageForDisplay(true);
        if (!full.isNull() && pixelizeFilter_) {
            pixelizeFilter_->setValueForKey(full.toValue(), "inputImage");
            full = pixelizeFilter_->outputImage();
        }
        additionalSmallImage_ = currentZoomedCIImage(true);
        displayedImage_ = full;
    } else {
        displayedImage_ = currentZoomedCIImage(true);
        additionalSmallImage_ = {};
    }
    setNeedFastDraw(true);
    update();
}

void CIMicroPaintView::initializeAdvancedCompareCIImageWithImage(const std::shared_ptr<AppImage>& image)
{
    advancedCompareCIImage_ = {};
    advancedCompareCIImageSmall_ = {};
    const auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap)
        return;
    const ci::Image full = ci::Image::imageWithBitmapColorSpace(bitmap, bitmap->colorSpace());
    advancedCompareCIImage_ = full;
    if (pixelizeFilter_) {
        pixelizeFilter_->setValueForKey(full.toValue(), "inputImage");
        advancedCompareCIImage_ = pixelizeFilter_->outputImage();
    }
    const ci::Image scaled = scaledImageFromImage(full, 1.0 / scaleFactorFromOriginal_);
    const Rect extent = scaled.extent();
    const ci::Image cropped =
        scaled.imageByCroppingToRect(Rect(0, 0, std::floor(extent.size.width), std::floor(extent.size.height)));
    const auto rendered = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(
        cropped, bitsPerComponent_, colorSpace_.value_or(ColorSpace::sRGB()));
    advancedCompareCIImageSmall_ = rendered && rendered->bitmap()
                                       ? ci::Image::imageWithBitmapColorSpace(rendered->bitmap(), colorSpace_)
                                       : cropped;
}

void CIMicroPaintView::showCompareView()
{
    const double f = scale_ / scaleFactorFromOriginal_ + 0.0001;
    displayedImage_ = f >= 1 ? advancedCompareCIImage_ : advancedCompareCIImageSmall_;
    additionalSmallImage_ = {};
    update();
}

void CIMicroPaintView::hideCompareView()
{
    validateImageInDirtyRect(ci::Image::infiniteRect());
}

void CIMicroPaintView::setHistogram(PaintCanvasHistogram* histogram)
{
    histogram_ = histogram;
    updateHistogram();
}

void CIMicroPaintView::updateHistogram()
{
    if (histogram_)
        histogram_->setCIImage(currentZoomedCIImage(false));
}
