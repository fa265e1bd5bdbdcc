#include "canvas/model/PaintCanvasModel.h"

#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

namespace {

ci::Image blend(const ci::Image& front, const ci::Image& back, const ci::Image& mask)
{
    auto filter = ci::FilterFactory::filterWithName("CIBlendWithMask");
    filter->setValueForKey(front.toValue(), "inputImage");
    filter->setValueForKey(back.toValue(), "inputBackgroundImage");
    filter->setValueForKey(mask.toValue(), "inputMaskImage");
    return filter->outputImage();
}

// Opaque red over the picture, with the mask's grey level scaled by alpha.
ci::Image redOverlay(const ci::Image& base, const ci::Image& mask, double alpha)
{
    auto sourceIn = ci::FilterFactory::filterWithName("CISourceInCompositing");
    sourceIn->setValueForKey(mask.toValue(), "inputImage");
    sourceIn->setValueForKey(ci::Image::imageWithColor(1, 1, 1, alpha).toValue(), "inputBackgroundImage");
    const ci::Image red = ci::Image::imageWithColor(1, 0, 0, 1).imageByCroppingToRect(base.extent());
    return blend(red, base, sourceIn->outputImage());
}

ci::Image scaled(const ci::Image& image, double factor)
{
    if (image.isNull() || factor == 1)
        return image;
    return image.imageByApplyingTransform(AffineTransform::makeScale(factor, factor));
}

} // namespace

ci::Image PaintCanvasModel::composition(const ci::Image& base, double factor, bool overlays, int size) const
{
    // factor: base pixels per working pixel (1 for the working copy, scaleFactorFromOriginal at
    // full size, below 1 for the thumbnail).
    const ci::Image mask = scaled(mask_, factor);
    const double chainFactor = scaleFactorFromOriginal() / factor;
    const ToneSource tone{state_.tone, base};
    ci::Image result;
    if (mode_ == PaintModeRetouch && !mask.isNull()) {
        const ci::Image adjusted = adjustments_.globalChain(base, chainFactor, &globalMemo_[size], &tone);
        if (showMask_ && overlays) {
            result = redOverlay(adjusted, mask, 0.8);
        } else {
            // With every in-mask value neutral the blend shows the adjusted image through the
            // mask over itself: the same pixels, without a flattened copy of the whole image.
            const ci::Image inMask = adjustments_.inMaskChain(adjusted, chainFactor, &inMaskMemo_[size], &tone);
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
        const ci::Image moved = scaled(
            scaled(base, 1.0 / factor).imageByApplyingTransform(AffineTransform::makeTranslation(dx, dy)), factor);
        result = blend(moved, base, mask);
    } else {
        result = adjustments_.globalChain(base, chainFactor, &globalMemo_[size], &tone);
    }
    return result.imageByCroppingToRect(base.extent());
}

ci::Image PaintCanvasModel::zoomedComposition(bool overlays) const
{
    if (state_.working.isNull())
        return state_.working;
    return composition(state_.working, 1.0, overlays, 0);
}

ci::Image PaintCanvasModel::fullSizeComposition(bool overlays) const
{
    if (state_.full.isNull())
        return state_.full;
    return composition(state_.full, scaleFactorFromOriginal(), overlays, 1);
}

ci::Image PaintCanvasModel::thumbnailComposition(bool overlays) const
{
    const ci::Image& thumbnail = state_.thumbnail;
    const double workingWidth = state_.working.isNull() ? 0 : state_.working.extent().size.width;
    if (thumbnail.isNull() || !(workingWidth > 0))
        return {};
    return composition(thumbnail, thumbnail.extent().size.width / workingWidth, overlays, 2);
}

ci::Image PaintCanvasModel::accumulatedImageFromImage(const ci::Image& image)
{
    if (!Dispatch::isMainThread()) {
        // The accumulator is a main-thread object: do the work there and hand the answer back.
        ci::Image answer;
        Dispatch::mainQueue().sync([&answer, &image] { answer = accumulatedImageFromImage(image); });
        return answer;
    }
    if (image.isNull() || ci::Image::isInfinite(image.extent()))
        return {};
    ci::ImageAccumulator accumulator(image.extent(), ci::kCIFormatRGBA16);
    accumulator.setImage(image);
    // Once more from its own contents, so that nothing of the given recipe stays behind.
    accumulator.setImage(accumulator.image());
    return accumulator.image();
}
