#include "canvas/CIMicroPaintView.h"

#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <cmath>

namespace {

constexpr std::uint64_t kShiftKey = 0x20000;
constexpr std::uint64_t kControlKey = 0x40000;
constexpr std::uint64_t kOptionKey = 0x80000;

double roundSingle(double value)
{
    return std::round(float(value));
}

ci::Image opaqueBlack(const Rect& extent)
{
    return ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
}

} // namespace

Point CIMicroPaintView::workingImagePosition(const Event& event) const
{
    const Point p = locationInView(event);
    const Rect f = frame();
    const Rect r = realFrame();
    const double s = scale_ > 0 ? scale_ : 1;
    return {(p.x + f.origin.x - r.origin.x) / s, (p.y + f.origin.y - r.origin.y) / s};
}

void CIMicroPaintView::registerMaskUndoStep()
{
    if (undoManager_ && owner_) {
        const ci::Image present = undoMask();
        CIMicroPaintViewOwner* target = owner_;
        undoManager_->registerUndo(static_cast<const void*>(target), [target, present] { target->applyMask(present); });
    }
    postNotificationWithName(UndoManagerStackChanged);
}

void CIMicroPaintView::mouseDown(const Event& event)
{
    if (!enabled_) {
        postNotificationWithName("CloseCompareIfNeed");
        return;
    }
    const std::uint64_t flags = event.modifierFlags();
    if (!(flags & kShiftKey))
        lastDrawedPoint_ = {};
    if (flags & kControlKey) {
        zoomInWithScaleModifier(double(1.15f));
        return;
    }
    if (mode_ == PaintModeClone && (flags & kOptionKey)) {
        const Point c = workingImagePosition(event);
        if (undoManager_)
            undoManager_->beginUndoGrouping();
        setCloneCenter({roundSingle(c.x), roundSingle(c.y)});
        setStartPoint({});
        if (undoManager_)
            undoManager_->endUndoGrouping();
        dragged_ = false;
        drawing_ = false;
        return;
    }
    if (lassoTool_) {
        lassoMouseDown(event);
        return;
    }
    if (moveImage_ || moveImageUsingSpace_) {
        if (event.clickCount() == 2) {
            zoomToFitRectAnimated(Rect(), true);
            return;
        }
        startPan(event);
        setNeedFastDraw(true);
        mouseDragged(event);
        return;
    }
    if (mode_ == PaintModeClone && cloneCenter_ == Point{}) {
        if (owner_) {
            const Bundle& bundle = Bundle::mainBundle();
            owner_->showAlert(bundle.localizedString("Source Point Undefined"),
                              bundle.localizedString("You must option-click on the image to define a source point"),
                              bundle.localizedString("Ok"));
        }
        return;
    }
    if (mode_ == PaintModeAdjust)
        return;
    blackMaskImageNumber_.reset();
    dragged_ = false;
    drawing_ = true;
    if (!eraseImages_.empty())
        resetEraseDictionary();
    if (!eraseMask_ && mode_ != PaintModeClone)
        previousMask_ = mask_;
    if (needUndo_ && mode_ != PaintModeClone)
        registerMaskUndoStep();
    beginDrawing_ = true;
    mouseDragged(event);
}

void CIMicroPaintView::mouseDragged(const Event& event)
{
    const std::uint64_t flags = event.modifierFlags();
    if (!enabled_ || (flags & kControlKey))
        return;
    if (moveImage_ || moveImageUsingSpace_) {
        setNeedFastDraw(true);
        scrollingFromEvent(event);
        return;
    }
    if (lassoTool_) {
        lassoMouseDragged(event);
        return;
    }
    if (mode_ == PaintModeClone && (flags & kOptionKey))
        return;
    if (mode_ != PaintModeErase && mode_ != PaintModeClone && mode_ != PaintModeRetouch)
        return;
    if (!imageAccumulator_ || !brushFilter_ || !compositeFilter_ || !compositeEraseFilter_)
        return;
    const double s = scale_ > 0 ? scale_ : 1;
    double d = brushSize_;
    if (d / s < 1)
        d = s;

    std::shared_ptr<ci::ImageAccumulator> a = imageAccumulator_;
    if (beginDrawing_) {
        a = std::make_shared<ci::ImageAccumulator>(imageAccumulator_->extent(), ci::kCIFormatRGBA16);
        a->setImage(eraseMask_ ? imageAccumulator_->image() : opaqueBlack(a->extent()));
        beginDrawing_ = false;
    }
    if (!drawing_) {
        registerMaskUndoStep();
        dragged_ = false;
        drawing_ = true;
        lastDrawedPoint_ = {};
    }
    if (!eraseImages_.empty())
        resetEraseDictionary();

    const Point p = lastDrawedPoint_;
    const Point c = workingImagePosition(event);
    lastDrawedPoint_ = c;

    std::optional<Rect> clip;
    if (mode_ == PaintModeClone) {
        if (startPoint_ == Point{})
            startPoint_ = {roundSingle(c.x), roundSingle(c.y)};
        const Rect r = realFrame();
        clip = Rect(startPoint_.x - cloneCenter_.x, startPoint_.y - cloneCenter_.y, std::floor(r.size.width / s),
                    std::floor(r.size.height / s));
    }

    const double r = 0.5 * d / s;
    const double r0 = r * (1 - brushSoftness_ / 100);
    const double r1 = 2 * r - r0;
    brushFilter_->setValueForKey(r0, "inputRadius0");
    brushFilter_->setValueForKey(r1, "inputRadius1");
    blackMaskImageNumber_.reset();
    ci::Filter& merge = eraseMask_ ? *compositeEraseFilter_ : *compositeFilter_;
    brushFilter_->setValueForKey(eraseMask_ ? brushOpacity_ * brushOpacity_ : 1.0, "inputOpacity");
    const double w = 2 * r1;
    if (w < 1)
        return;

    if (p != Point{}) {
        const double dx = c.x - p.x;
        const double dy = c.y - p.y;
        const long n = long(r1);
        const long k = n >= 3 ? n / 3 : 1;
        if (std::abs(dx) > std::abs(dy)) {
            if (double(k) > std::abs(dx) && mode_ != PaintModeErase) {
                lastDrawedPoint_ = p;
                return;
            }
            for (double x = std::trunc(std::min(p.x, c.x) + 1); x < std::trunc(std::max(p.x, c.x)); x += double(k)) {
                const double y = (p.y * c.x - c.y * p.x - (p.y - c.y) * x) / (c.x - p.x);
                placeDab(*a, merge, {x, y}, r1, clip);
            }
        } else {
            if (double(k) > std::abs(dy) && mode_ != PaintModeErase) {
                lastDrawedPoint_ = p;
                return;
            }
            for (double y = std::trunc(std::min(p.y, c.y) + 1); y < std::trunc(std::max(p.y, c.y)); y += double(k)) {
                const double x = (p.y * c.x - c.y * p.x - (c.x - p.x) * y) / (p.y - c.y);
                placeDab(*a, merge, {x, y}, r1, clip);
            }
        }
    }

    imageAccumulator_ = a;
    if (mode_ != PaintModeErase)
        haveChanges_ = true;
    placeDab(*a, merge, c, r1, clip);
    neeUpdateAccumulator_ = true;

    auto sourceIn = ci::FilterFactory::filterWithName("CISourceInCompositing");
    const double alpha = eraseMask_ ? 1.0 : 1 - (1 - brushOpacity_) * (1 - brushOpacity_);
    sourceIn->setValueForKey(a->image().toValue(), "inputImage");
    sourceIn->setValueForKey(ci::Image::imageWithColor(1, 1, 1, alpha).toValue(), "inputBackgroundImage");
    const ci::Image stroke = sourceIn->outputImage();
    if (!previousMask_.isNull()) {
        merge.setValueForKey(previousMask_.toValue(), "inputImage");
        merge.setValueForKey(stroke.toValue(), "inputImageSecond");
        mask_ = merge.outputImage();
    } else {
        mask_ = stroke;
    }
    // The ring follows the pointer while the stroke box touches the view.
    {
        const Rect real = realFrame();
        const double k = imageA_.extent().size.width > 0 ? real.size.width / imageA_.extent().size.width : 1;
        const Rect box = p != Point{} ? Rect(std::min(p.x, c.x) - r1, std::min(p.y, c.y) - r1,
                                             std::abs(c.x - p.x) + w, std::abs(c.y - p.y) + w)
                                      : Rect(c.x - r1, c.y - r1, w, w);
        const Rect f = frame();
        const Rect shown(std::floor(box.origin.x) * k - (f.origin.x - real.origin.x),
                         std::floor(box.origin.y) * k - (f.origin.y - real.origin.y),
                         std::ceil(box.size.width) * k, std::ceil(box.size.height) * k);
        if (shown.intersects(Rect(0, 0, f.size.width, f.size.height)))
            additionalDrawingCursorWithDiametr(d)->set();
        else
            Cursor::arrowCursor()->set();
    }
    validateImageInDirtyRect(ci::Image::infiniteRect());
    updateHistogram();
}

void CIMicroPaintView::placeDab(ci::ImageAccumulator& accumulator, ci::Filter& merge, Point center, double r1,
                                const std::optional<Rect>& clip)
{
    brushFilter_->setValueForKey(ci::Filter::vectorValue({center.x, center.y}), "inputCenter");
    merge.setValueForKey(brushFilter_->outputImage().toValue(), "inputImage");
    merge.setValueForKey(accumulator.image().toValue(), "inputImageSecond");
    Rect dirty(center.x - r1, center.y - r1, 2 * r1, 2 * r1);
    if (clip)
        dirty = dirty.intersection(*clip);
    if (dirty.isNull() || dirty.isEmpty())
        return;
    // The accumulator replaces every pixel the rectangle touches; cover those pixels whole.
    accumulator.setImageDirtyRect(merge.outputImage(), dirty.integral());
}

void CIMicroPaintView::mouseUp(const Event& event)
{
    if (lassoTool_) {
        lassoMouseUp(event);
    } else if (!((moveImage_ || moveImageUsingSpace_) && dragged_) && drawing_) {
        needUndo_ = false;
        const bool hasMask = !mask_.isNull();
        if (mode_ == PaintModeClone && hasMask) {
            if (undoManager_ && !undoManager_->isUndoRegistrationEnabled())
                undoManager_->enableUndoRegistration();
            fastSaveCurrentStateWithProgress(needProgressAfterUndo_, false);
        } else if (mode_ == PaintModeRetouch && hasMask) {
            if (undoManager_ && !undoManager_->isUndoRegistrationEnabled())
                undoManager_->enableUndoRegistration();
            postNotificationWithName("StartDrawingRetouch");
        } else if (undoManager_ && !undoManager_->isUndoRegistrationEnabled()) {
            undoManager_->enableUndoRegistration();
        }
        if (Cursor::currentCursor() == additionalDrawingCursor_ && additionalDrawingCursor_)
            currentBrushCursor()->set();
        if (mode_ != PaintModeClone) {
            needUndoAgain();
            if (imageAccumulator_) {
                imageAccumulator_->clear();
                if (!mask_.isNull())
                    imageAccumulator_->setImage(mask_);
            }
            previousMask_ = {};
        }
    }
    if (!moveImageUsingSpace_)
        setNeedFastDraw(false);
    if (dragged_ || moveImageUsingSpace_)
        setNeedsDisplay(true);
    else
        validateImageInDirtyRect(ci::Image::infiniteRect());
    drawing_ = false;
    dragged_ = false;
    needProgressAfterUndo_ = false;
}

void CIMicroPaintView::setBrushSize(double size)
{
    if (size == brushSize_)
        return;
    const double s = scale_ > 0 ? scale_ : 1;
    if (size / s >= 1) {
        brushSize_ = size;
        if (!isZoom_)
            storedBrushSize_ = 0;
    } else if (owner_ && owner_->drawingToolbar()) {
        owner_->drawingToolbar()->setBrushSize(s);
    }
    isZoom_ = false;
}
