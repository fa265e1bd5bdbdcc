/*
 * Keeps the selection mask in step with the accumulator that backs it. A change first records the
 * present mask for undo, then writes the accumulator, takes mask_ back from it and redraws.
 * Finally undoMask reseeds the accumulator from mask_, which neeUpdateAccumulator_ requests. Undo
 * passes the recorded mask to the owner's applyMask.
 */
#include "canvas/CIMicroPaintView.h"

#include "kit/ImageAdditional.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

namespace {

ci::Image opaqueBlack(const Rect& extent)
{
    // A colour image has no bounds of its own, so it is cropped to the wanted area.
    return ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
}

} // namespace

void CIMicroPaintView::applyMask(const ci::Image& newMask)
{
    // A null mask is a request to clear; with nothing to clear it returns before an undo step is
    // recorded.
    if (!newMask.isNull())
        haveChanges_ = true;
    else if (mask_.isNull())
        return;
    if (undoManager_ && undoManager_->isUndoRegistrationEnabled() && owner_) {
        // Fetched before the accumulator changes, since undo has to bring back this state.
        const ci::Image present = undoMask();
        CIMicroPaintViewOwner* target = owner_;
        undoManager_->registerUndo(static_cast<const void*>(target), [target, present] { target->applyMask(present); });
    }
    postNotificationWithName(UndoManagerStackChanged);
    if (!newMask.isNull()) {
        if (imageAccumulator_) {
            const double maskWidth = newMask.extent().size.width;
            // Brings a mask of another resolution to the working width: 4000 pixels over an image
            // of 1000 give 0.25. A width of zero leaves the scale at 1.
            const double factor = maskWidth > 0 ? imageA_.extent().size.width / maskWidth : 1.0;
            imageAccumulator_->setImage(scaledImageFromImage(newMask, factor));
        }
    } else if (imageAccumulator_) {
        // A cleared mask is black rather than null as long as there is an accumulator.
        imageAccumulator_->setImage(opaqueBlack(imageAccumulator_->extent()));
    }
    mask_ = imageAccumulator_ ? imageAccumulator_->image() : ci::Image();
    previousMask_ = {};
    validateMask();
    neeUpdateAccumulator_ = true;
    undoMask();
    if (undoingOrRedoing() && mode_ == PaintModeRetouch) {
        postNotificationWithName("retouchApplyButtonsReseted");
        postNotificationWithName("StartDrawingRetouch");
    }
    lastDrawedPoint_ = {};
}

void CIMicroPaintView::invertMask()
{
    if (!imageAccumulator_)
        return;
    // The cached results were made with the old selection; a new one starts afresh.
    if (!eraseImages_.empty())
        resetEraseDictionary();
    if (undoManager_ && owner_) {
        const ci::Image present = undoMask();
        CIMicroPaintViewOwner* target = owner_;
        undoManager_->registerUndo(static_cast<const void*>(target), [target, present] { target->applyMask(present); });
    }
    postNotificationWithName(UndoManagerStackChanged);
    auto invert = ci::FilterFactory::filterWithName("CIColorInvert");
    invert->setValueForKey(imageAccumulator_->image().toValue(), "inputImage");
    imageAccumulator_->setImage(invert->outputImage());
    mask_ = imageAccumulator_->image();
    previousMask_ = {};
    validateMask();
    neeUpdateAccumulator_ = true;
    haveChanges_ = true;
    undoMask();
}

// Returns the current mask and undoes nothing itself. Callers also use it just to carry out a
// pending reseeding of the accumulator.
ci::Image CIMicroPaintView::undoMask()
{
    if (neeUpdateAccumulator_ && imageAccumulator_) {
        imageAccumulator_->clear();
        if (!mask_.isNull())
            imageAccumulator_->setImage(mask_);
        neeUpdateAccumulator_ = false;
    }
    return mask_;
}

void CIMicroPaintView::setImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator)
{
    if (accumulator == imageAccumulator_)
        return;
    auto present = imageAccumulator_;
    // Undo runs this same setter with the previous accumulator, which in turn records the way
    // back.
    registerOnSelf([this, present] { setImageAccumulator(present); });
    postNotificationWithName(UndoManagerStackChanged);
    imageAccumulator_ = std::move(accumulator);
}

bool CIMicroPaintView::isMaskCleared()
{
    // A missing mask counts as cleared, and so does one that fails to render below. Otherwise the
    // whole mask is rendered to look for anything but black, which makes this a costly question.
    if (mask_.isNull()) {
        blackMaskImageNumber_ = true;
        return true;
    }
    Dictionary options;
    options.set(ci::kCIContextUseSoftwareRenderer, true);
    if (colorSpace_)
        options.set(ci::kCIContextOutputColorSpace, ci::Context::colorSpaceValue(*colorSpace_));
    ci::Context context(ci::Context::turnOffColorSpaceConversionFromOptions(options));
    const auto bitmap = context.createBitmapFromRect(mask_, mask_.extent());
    const auto image = bitmap ? ImageAdditional::initWithCGImageOrientation(bitmap, 0) : nullptr;
    const bool cleared = !image || ImageAdditional::isBlackColorImage(*image);
    blackMaskImageNumber_ = cleared;
    return cleared;
}

void CIMicroPaintView::setShowMask(bool show)
{
    showMask_ = show;
    validateMask();
}

void CIMicroPaintView::needUndoAgain()
{
    needUndo_ = true;
    undoMask();
}

ci::Image CIMicroPaintView::originalSizeMask()
{
    // An empty selection is reported as a null image, which spares the scaling.
    if (isMaskCleared())
        return {};
    return scaledImageFromImage(mask_, scaleFactorFromOriginal_);
}

void CIMicroPaintView::clearMask()
{
    applyMask({});
}
