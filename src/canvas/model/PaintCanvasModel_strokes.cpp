#include "canvas/model/PaintCanvasModel.h"

#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

#include <cmath>

bool PaintCanvasModel::beginStroke()
{
    assertMainThread("PaintCanvasModel::beginStroke");
    if (!acceptsEdits())
        return false;
    // A stroke whose release never came ends here.
    if (strokeCommandOpen_) {
        strokeCommandOpen_ = false;
        endCommand();
    }
    beginCommand();
    strokeCommandOpen_ = true;
    blackMaskImageNumber_.reset();
    drawing_ = true;
    if (!eraseImages_.empty())
        resetEraseDictionaryNow();
    undoMask();
    // The stroke is painted on its own and merged over the mask as it is now.
    if (!eraseMask_ && mode_ != PaintModeClone)
        previousMask_ = mask_;
    beginDrawing_ = true;
    return true;
}

std::optional<Rect> PaintCanvasModel::strokeTo(Point c, BrushStroke::Brush brush, Size cloneArea)
{
    assertMainThread("PaintCanvasModel::strokeTo");
    if (!imageAccumulator_)
        return std::nullopt;
    brush.eraseMask = eraseMask_;
    brush.skipsShortMotions = mode_ != PaintModeErase;
    std::shared_ptr<ci::ImageAccumulator> buffer = imageAccumulator_;
    if (beginDrawing_) {
        strokeBase_ = imageAccumulator_;
        strokeBox_.reset();
        buffer = BrushStroke::newStrokeBuffer(*imageAccumulator_, eraseMask_);
        beginDrawing_ = false;
    }
    if (!drawing_) {
        // A drag without a painting press (the clone source was chosen, then Option let go):
        // the stroke's command starts here.
        if (!acceptsEdits())
            return std::nullopt;
        if (!strokeCommandOpen_) {
            beginCommand();
            strokeCommandOpen_ = true;
        }
        undoMask();
        drawing_ = true;
        lastDrawedPoint_ = {};
    }
    if (!eraseImages_.empty())
        resetEraseDictionaryNow();

    const Point p = lastDrawedPoint_;
    lastDrawedPoint_ = c;
    if (mode_ == PaintModeClone) {
        // The first dab fixes the run's start; dabs whose source lies outside the image are cut.
        if (startPoint_ == Point{})
            startPoint_ = {std::round(float(c.x)), std::round(float(c.y))};
        brush.clip = Rect(startPoint_.x - cloneCenter_.x, startPoint_.y - cloneCenter_.y, cloneArea.width,
                          cloneArea.height);
    }
    blackMaskImageNumber_.reset();

    const BrushStroke::Radii radii = BrushStroke::radii(brush);
    const BrushStroke::Motion motion = BrushStroke::motion(p, c, radii.outer, brush.skipsShortMotions);
    if (2 * radii.outer < 1) {
        stroke_.paint(*buffer, {}, brush); // sets the dab filter up; nothing to paint
        return std::nullopt;
    }
    if (motion.tooShort) {
        // Neither drawn nor consumed: the next position measures from the same dab.
        lastDrawedPoint_ = p;
        return std::nullopt;
    }
    imageAccumulator_ = buffer;
    if (mode_ != PaintModeErase)
        haveChanges_ = true;
    stroke_.paint(*buffer, motion, brush);
    strokeBox_ = strokeBox_ ? strokeBox_->unionWith(motion.box) : motion.box;
    neeUpdateAccumulator_ = true;
    mask_ = stroke_.composeMask(*buffer, previousMask_, brush);
    redraw(motion.box);
    return motion.box;
}

void PaintCanvasModel::endStroke()
{
    assertMainThread("PaintCanvasModel::endStroke");
    needUndo_ = false;
    const bool hasMask = !mask_.isNull();
    const auto enableRegistration = [this] {
        if (undoManager_ && !undoManager_->isUndoRegistrationEnabled())
            undoManager_->enableUndoRegistration();
    };
    enableRegistration();
    if (mode_ == PaintModeClone && hasMask)
        fastSaveNow(needProgressAfterUndo_, false);
    else if (mode_ == PaintModeRetouch && hasMask)
        postNotificationWithName(StartDrawingRetouch);
    if (mode_ != PaintModeClone) {
        flattenStroke();
        needUndoAgain();
        previousMask_ = {};
    }
    changed(PaintDocumentChange::Mask, Rect());
    if (strokeCommandOpen_) {
        strokeCommandOpen_ = false;
        endCommand();
    }
    strokeBase_.reset();
    strokeBox_.reset();
}

void PaintCanvasModel::flattenStroke()
{
    if (!imageAccumulator_)
        return;
    if (mask_.isNull()) {
        imageAccumulator_->clear();
        return;
    }
    // Taking away paints at full strength in a copy of the mask itself, with no earlier mask
    // merged: that copy is the mask now.
    if (eraseMask_ && previousMask_.isNull()) {
        mask_ = imageAccumulator_->image();
        neeUpdateAccumulator_ = false;
        return;
    }
    // Adding: outside the stroke's dabs the mask is the one before the stroke, so only their
    // box is rendered, into a copy of that mask's buffer (which costs nothing to copy).
    if (!eraseMask_ && strokeBase_ && strokeBox_ && previousMask_ == strokeBase_->image()) {
        auto merged = std::make_shared<ci::ImageAccumulator>(strokeBase_->extent(), strokeBase_->format());
        merged->setImage(previousMask_);
        merged->setImageDirtyRect(mask_, *strokeBox_);
        imageAccumulator_ = merged;
        mask_ = merged->image();
        neeUpdateAccumulator_ = false;
        return;
    }
    imageAccumulator_->clear();
    imageAccumulator_->setImage(mask_);
    mask_ = imageAccumulator_->image();
    neeUpdateAccumulator_ = false;
}

void PaintCanvasModel::resetStrokeFlags()
{
    drawing_ = false;
    needProgressAfterUndo_ = false;
    if (strokeCommandOpen_) {
        strokeCommandOpen_ = false;
        endCommand();
    }
}
