/*
 * Keeps the selection mask in two places that must agree: mask_, the image the compositions read,
 * and imageAccumulator_, the working-size buffer behind it. Edits come in through applyMask,
 * invertMask and mergeLassoRaster, which refuse while acceptsEdits() is false and do their work
 * inside command(), so that mask, haveChanges_ and dropped erase results undo as one step.
 * replaceMask and mergeLassoNow open no command themselves. neeUpdateAccumulator_ marks a mask_
 * the buffer may not hold yet, and undoMask settles it. Black means unselected; full-size masks
 * are scaled up from the working one on request.
 */
#include "canvas/model/PaintCanvasModel.h"

#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

namespace {

// A colour image has no bounds of its own, so the crop gives it the buffer's extent.
ci::Image opaqueBlack(const Rect& extent)
{
    return ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
}

ci::Image scaled(const ci::Image& image, double factor)
{
    if (image.isNull() || factor == 1)
        return image;
    return image.imageByApplyingTransform(AffineTransform::makeScale(factor, factor));
}

// A software context without colour matching, tagged with the state's colour space.
ci::Context maskContext(const std::optional<ColorSpace>& colorSpace)
{
    Dictionary options;
    options.set(ci::kCIContextUseSoftwareRenderer, true);
    if (colorSpace)
        options.set(ci::kCIContextOutputColorSpace, ci::Context::colorSpaceValue(*colorSpace));
    return ci::Context(ci::Context::turnOffColorSpaceConversionFromOptions(options));
}

} // namespace

// Builds the buffer when there is none, or when no image is shown and rect differs from the
// buffer's extent. rect only decides whether to rebuild: the new size is that of the working
// image. fitAccumulatorToState drops the old buffer first, so there the new one starts black.
void PaintCanvasModel::viewBoundsDidChange(const Rect& rect, bool imageShown)
{
    if (imageAccumulator_ && (imageShown || imageAccumulator_->extent() == rect))
        return;
    const Rect extent = state_.working.isNull() ? Rect() : state_.working.extent();
    auto accumulator = std::make_shared<ci::ImageAccumulator>(extent, ci::kCIFormatRGBA16);
    accumulator->setImage(opaqueBlack(extent));
    if (imageAccumulator_) {
        // Keep the selection painted so far where the extents overlap.
        auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
        over->setValueForKey(imageAccumulator_->image().toValue(), "inputImage");
        over->setValueForKey(accumulator->image().toValue(), "inputBackgroundImage");
        accumulator->setImage(over->outputImage().imageByCroppingToRect(extent));
    }
    imageAccumulator_ = accumulator;
    mask_ = imageAccumulator_->image();
    adjustments_.brightnessSaturationContrastChanged = true;
    redrawAll();
}

bool PaintCanvasModel::applyMask(const ci::Image& newMask)
{
    assertMainThread("PaintCanvasModel::applyMask");
    if (!acceptsEdits())
        return false;
    // haveChanges_ is set inside the command, after the snapshot was taken, so undo brings its old
    // value back too. Clearing leaves it alone.
    command([&] {
        if (!newMask.isNull())
            haveChanges_ = true;
        replaceMask(newMask);
    });
    return true;
}

bool PaintCanvasModel::clearMask()
{
    // Reset here as well because replaceMask returns early, before its own reset, when mask_ is
    // already null.
    lastDrawedPoint_ = {};
    return applyMask({});
}

// Shared by edits and by applySnapshot during undo, so it must not register an undo step itself. A
// null mask means clear: with a buffer, mask_ then becomes its black image, not null.
void PaintCanvasModel::replaceMask(const ci::Image& newMask)
{
    if (newMask.isNull() && mask_.isNull())
        return;
    if (!newMask.isNull()) {
        if (imageAccumulator_) {
            const double maskWidth = newMask.extent().size.width;
            // Brings a mask of another size to working size, by width alone: a 4000 wide mask over
            // a 1000 wide working image is scaled by 0.25.
            const double factor = maskWidth > 0 ? state_.working.extent().size.width / maskWidth : 1.0;
            imageAccumulator_->setImage(scaled(newMask, factor));
        }
    } else if (imageAccumulator_) {
        imageAccumulator_->setImage(opaqueBlack(imageAccumulator_->extent()));
    }
    mask_ = imageAccumulator_ ? imageAccumulator_->image() : ci::Image();
    previousMask_ = {};
    redrawAll();
    neeUpdateAccumulator_ = true;
    undoMask();
    if (undoingOrRedoing() && mode_ == PaintModeRetouch) {
        postNotificationWithName(retouchApplyButtonsReseted);
        postNotificationWithName(StartDrawingRetouch);
    }
    lastDrawedPoint_ = {};
    changed(PaintDocumentChange::Mask, Rect());
}

bool PaintCanvasModel::invertMask()
{
    assertMainThread("PaintCanvasModel::invertMask");
    if (!imageAccumulator_ || !acceptsEdits())
        return false;
    command([this] {
        // The cached results were made with the old selection; the inverted one starts afresh.
        if (!eraseImages_.empty())
            resetEraseDictionaryNow();
        // The filter below reads the buffer, not mask_, so a pending mask has to be copied in
        // first.
        undoMask();
        auto invert = ci::FilterFactory::filterWithName("CIColorInvert");
        invert->setValueForKey(imageAccumulator_->image().toValue(), "inputImage");
        imageAccumulator_->setImage(invert->outputImage());
        mask_ = imageAccumulator_->image();
        previousMask_ = {};
        redrawAll();
        neeUpdateAccumulator_ = true;
        haveChanges_ = true;
        undoMask();
        changed(PaintDocumentChange::Mask, Rect());
    });
    return true;
}

// Copies mask_ into the buffer if that is still pending, then hands mask_ back. Without a buffer
// the flag stays set, so the copy happens once there is one.
ci::Image PaintCanvasModel::undoMask()
{
    if (neeUpdateAccumulator_ && imageAccumulator_) {
        // A mask that is the buffer's own contents needs no copy into it.
        if (!(mask_ == imageAccumulator_->image())) {
            imageAccumulator_->clear();
            if (!mask_.isNull())
                imageAccumulator_->setImage(mask_);
        }
        neeUpdateAccumulator_ = false;
    }
    return mask_;
}

// Swaps the buffer only. mask_ keeps its image, which undoMask copies into the new buffer only
// while neeUpdateAccumulator_ is set.
void PaintCanvasModel::setImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator)
{
    imageAccumulator_ = std::move(accumulator);
}

// Gives the exact answer where maskLooksCleared settles for the cheap one: unless the mask is null
// or the buffer is uniform, the whole mask is rendered and scanned. The answer is also kept in
// blackMaskImageNumber_.
bool PaintCanvasModel::isMaskCleared()
{
    if (mask_.isNull()) {
        blackMaskImageNumber_ = true;
        return true;
    }
    // A buffer filled with one colour and not painted since answers at once.
    if (imageAccumulator_ && mask_ == imageAccumulator_->image()) {
        if (const auto colour = imageAccumulator_->uniformColor()) {
            const bool cleared = (*colour)[0] <= 0 && (*colour)[1] <= 0 && (*colour)[2] <= 0;
            blackMaskImageNumber_ = cleared;
            return cleared;
        }
    }
    // Every pixel black: no colour component above zero (a mask that cannot be rendered counts
    // as empty).
    const auto bitmap = maskContext(state_.colorSpace).createBitmapFromRect(mask_, mask_.extent());
    bool cleared = true;
    if (bitmap) {
        for (int y = 0; y < bitmap->height() && cleared; ++y) {
            const std::uint8_t* argb = bitmap->row(y);
            for (int x = 0; x < bitmap->width(); ++x, argb += 4) {
                // Byte 0 is alpha and is left out: opaque black, 255 0 0 0, still counts as
                // cleared.
                if (argb[1] | argb[2] | argb[3]) {
                    cleared = false;
                    break;
                }
            }
        }
    }
    blackMaskImageNumber_ = cleared;
    return cleared;
}

void PaintCanvasModel::setShowMask(bool show)
{
    showMask_ = show;
    redrawAll();
}

void PaintCanvasModel::needUndoAgain()
{
    needUndo_ = true;
    undoMask();
}

// Returns null for a cleared mask, so callers needn't test for black. The result is scaled but not
// cropped to the full image.
ci::Image PaintCanvasModel::originalSizeMask()
{
    if (isMaskCleared())
        return {};
    return scaled(mask_, scaleFactorFromOriginal());
}

bool PaintCanvasModel::mergeLassoRaster(const ci::Image& raster)
{
    assertMainThread("PaintCanvasModel::mergeLassoRaster");
    std::shared_ptr<ci::Filter> merge =
        eraseMask_ ? compositeEraseFilter_ : ci::FilterFactory::filterWithName("ComposeEraseMasks");
    // Checked before the command opens: the kept erase filter can be null, and without a mask
    // there is nothing to merge with.
    if (!merge || raster.isNull() || mask_.isNull() || !acceptsEdits())
        return false;
    command([&] {
        merge->setValueForKey(raster.toValue(), "inputImage");
        undoMask();
        merge->setValueForKey(mask_.toValue(), "inputImageSecond");
        mergeLassoNow(merge->outputImage());
    });
    return true;
}

void PaintCanvasModel::mergeLassoNow(const ci::Image& merged)
{
    // A new selection: results cached for the old one no longer belong to it.
    if (!eraseImages_.empty())
        resetEraseDictionaryNow();
    // By now undoMask has usually dropped the pending flag, so needUndoAgain may copy nothing; the
    // explicit write to the buffer below is what puts the merged mask there.
    mask_ = merged;
    needUndoAgain();
    if (imageAccumulator_) {
        imageAccumulator_->clear();
        imageAccumulator_->setImage(mask_);
    }
    previousMask_ = {};
    // A lasso changes what a retouch shows just as a stroke does.
    if (mode_ != PaintModeErase)
        haveChanges_ = true;
    if (mode_ == PaintModeRetouch)
        postNotificationWithName(StartDrawingRetouch);
    changed(PaintDocumentChange::Mask | PaintDocumentChange::Composition, ci::Image::infiniteRect());
}

std::shared_ptr<AppImage> PaintCanvasModel::renderMaskFullSize()
{
    return renderMaskAtFullSize(mask_, scaleFactorFromOriginal(), state_.full.extent(), state_.colorSpace);
}

// Uses only its arguments, because startErase has it run on the erase's worker with values taken
// on the main thread. A null mask, an empty extent or a failed render gives nullptr.
std::shared_ptr<AppImage> PaintCanvasModel::renderMaskAtFullSize(const ci::Image& mask, double factor,
                                                                 const Rect& fullExtent,
                                                                 const std::optional<ColorSpace>& colorSpace)
{
    if (mask.isNull() || fullExtent.isEmpty())
        return nullptr;
    // At factor 1 the mask is the full size already: only cropped to the image's pixels.
    const ci::Image full = scaled(mask, factor).imageByCroppingToRect(fullExtent);
    // The crop matters when sizes were rounded: a 1000 x 667 mask at factor 4 is 2668 high, one
    // row more than a 4000 x 2667 image.
    auto bitmap = maskContext(colorSpace).createBitmapFromRect(full, full.extent());
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}
