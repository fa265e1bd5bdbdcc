/*
 * Turns mouse events into strokes, pans, zooms, clone source picks or lasso steps. mouseDown
 * settles which one applies, and for a stroke it opens the model's stroke and passes the same
 * event on to mouseDragged. That method converts the pointer to working-image pixels and lets the
 * model paint; mouseUp closes the stroke and restores cursor and drawing mode. The brush size is
 * held in view points, so it is divided by the scale before it reaches the model.
 */
#include "canvas/CIMicroPaintView.h"

#include "kit/NGView.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

#include <cmath>

namespace {

constexpr std::uint64_t kShiftKey = 0x20000;
constexpr std::uint64_t kControlKey = 0x40000;

double roundSingle(double value)
{
    return std::round(float(value));
}

bool insideBounds(const Rect& bounds, Point p)
{
    // The upper edges lie outside: bounds from 0 to 100 accept 0 but not 100.
    return p.x >= bounds.origin.x && p.y >= bounds.origin.y && p.x < bounds.origin.x + bounds.size.width
        && p.y < bounds.origin.y + bounds.size.height;
}

} // namespace

// The inverse of viewRectForWorkingRect. At scale 0.5, with the frame at 0 and the image at x =
// 10, a view x of 60 gives (60 - 10) / 0.5 = 100.
Point CIMicroPaintView::workingImagePosition(const Event& event) const
{
    const Point p = locationInView(event);
    const Rect f = frame();
    const Rect r = realFrame();
    const double s = scale() > 0 ? scale() : 1;
    return {(p.x + f.origin.x - r.origin.x) / s, (p.y + f.origin.y - r.origin.y) / s};
}

// The order of the tests is the precedence: Control zooms whatever the tool, then come the clone
// source keys, the lasso and panning, and only what is left can paint.
void CIMicroPaintView::mouseDown(const Event& event)
{
    assertMainThread("CIMicroPaintView::mouseDown");
    if (!enabled_) {
        postNotificationWithName(CloseCompareIfNeed);
        return;
    }
    const std::uint64_t flags = event.modifierFlags();
    // Only a press with Shift lets the last point of the previous stroke live on into this one.
    if (!(flags & kShiftKey))
        model_->setLastDrawedPoint({});
    if (flags & kControlKey) {
        zoomInWithScaleModifier(double(1.15f));
        return;
    }
    // A press proves that the pointer is here, even if the enter event was ignored during a drag.
    isMouseEntered_ = true;
    UndoManager* undo = undoManager();
    if (mode() == PaintModeClone && (flags & kCloneSourceKeys)) {
        const Point c = workingImagePosition(event);
        // One group, so that a single undo reverts both the source and the start point.
        if (undo)
            undo->beginUndoGrouping();
        setCloneCenter({roundSingle(c.x), roundSingle(c.y)});
        setStartPoint({});
        if (undo)
            undo->endUndoGrouping();
        dragged_ = false;
        model_->resetStrokeFlags();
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
        // The closed hand while the pan holds the image.
        (insideBounds(bounds(), locationInView(event)) ? Cursor::closedHandCursor() : Cursor::arrowCursor())->set();
        return;
    }
    // A default point stands for a source that hasn't been chosen; without one there is nothing to
    // copy from.
    if (mode() == PaintModeClone && cloneCenter() == Point{}) {
        if (owner_) {
            const Bundle& bundle = Bundle::mainBundle();
            owner_->showAlert(bundle.localizedString("Source Point Undefined"),
                              bundle.localizedString("You must option-click on the image to define a source point"),
                              bundle.localizedString("Ok"));
        }
        return;
    }
    if (mode() == PaintModeAdjust)
        return;
    dragged_ = false;
    model_->beginStroke();
    // Paints at the press position too, so a click without movement leaves a dab. The stroke has
    // to be open by then.
    mouseDragged(event);
    alternateCloneMask_ = {};
    alternateStartPoint_ = {};
}

// A cheap test that renders nothing and may err towards true: it answers false only for a missing
// mask or one known to be black all over.
bool CIMicroPaintView::mayHaveSelection() const
{
    const ci::Image& mask = model_->mask();
    if (mask.isNull())
        return false;
    const ci::ImageAccumulator* buffer = model_->imageAccumulator();
    // The uniform colour describes the accumulator, so it says something about the mask only while
    // the mask is the accumulator's own image.
    if (buffer && mask == buffer->image())
        if (const auto colour = buffer->uniformColor())
            return (*colour)[0] > 0 || (*colour)[1] > 0 || (*colour)[2] > 0;
    return true;
}

void CIMicroPaintView::mouseDragged(const Event& event)
{
    assertMainThread("CIMicroPaintView::mouseDragged");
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
    if (mode() == PaintModeClone && (flags & kCloneSourceKeys))
        return;
    if (mode() != PaintModeErase && mode() != PaintModeClone && mode() != PaintModeRetouch)
        return;
    const double s = scale() > 0 ? scale() : 1;
    // A pen presses the dab smaller; a mouse always presses fully.
    double d = brushSize_ * event.pressure();
    // The dab never gets smaller than one working pixel. At scale 4 a size of 2 covers half a
    // pixel, so d becomes 4.
    if (d / s < 1)
        d = s;

    BrushStroke::Brush brush;
    // From a diameter in view points to a radius in working pixels: 40 at scale 2 gives 10.
    brush.radius = 0.5 * d / s;
    brush.softness = brushSoftness_;
    brush.opacity = brushOpacity_;
    const Rect r = realFrame();
    const Size cloneArea{std::floor(r.size.width / s), std::floor(r.size.height / s)};
    const std::optional<Rect> box = model_->strokeTo(workingImagePosition(event), brush, cloneArea);
    if (mode() == PaintModeClone) {
        // The marker shows the source pixel being copied.
        const Point v = locationInView(event);
        // The distance from start to source is in working pixels, hence the factor s. A start at x
        // = 100 and a source at x = 60 put the marker 80 points left of the pointer at scale 2.
        const Point start = startPoint();
        const Point source = cloneCenter();
        showCloneCursorAtPoint({v.x - (start.x - source.x) * s, v.y - (start.y - source.y) * s});
    }
    // Without a box from the model the cursor stays as it is.
    if (!box)
        return;
    updateStrokeCursor(*box, d);
}

void CIMicroPaintView::updateStrokeCursor(const Rect& box, double diameter)
{
    // The ring follows the pointer while the stroke box touches the view.
    const Rect real = realFrame();
    // View points per working pixel, taken from the two widths; an image without width counts as
    // 1.
    const double k = imageA().extent().size.width > 0 ? real.size.width / imageA().extent().size.width : 1;
    const Rect f = frame();
    // The origin is rounded down and the size up to whole pixels before scaling. A box at x = 10.6
    // with k = 2, the frame at 0 and the image at 5 starts at 20 + 5 = 25.
    const Rect shown(std::floor(box.origin.x) * k - (f.origin.x - real.origin.x),
                     std::floor(box.origin.y) * k - (f.origin.y - real.origin.y), std::ceil(box.size.width) * k,
                     std::ceil(box.size.height) * k);
    if (shown.intersects(Rect(0, 0, f.size.width, f.size.height)))
        additionalDrawingCursorWithDiametr(diameter)->set();
    else
        Cursor::arrowCursor()->set();
}

void CIMicroPaintView::mouseUp(const Event& event)
{
    assertMainThread("CIMicroPaintView::mouseUp");
    const bool inside = insideBounds(bounds(), locationInView(event));
    if (lassoTool_) {
        lassoMouseUp(event);
    } else if ((moveImage_ || moveImageUsingSpace_) && dragged_) {
        // The open hand again once the image is let go.
        (inside ? Cursor::openHandCursor() : Cursor::arrowCursor())->set();
    } else if (model_->isDrawing()) {
        if (!inside)
            Cursor::arrowCursor()->set();
        if (mode() == PaintModeClone && !mask().isNull())
            hideCloneCursor();
        model_->endStroke();
        // The pointer is changed back only if the stroke's ring is still the one showing. The
        // second test keeps two null cursors from counting as a match.
        if (Cursor::currentCursor() == additionalDrawingCursor_ && additionalDrawingCursor_)
            currentBrushCursor()->set();
    }
    // A pan with the space key keeps fast drawing on after the release.
    if (!moveImageUsingSpace_)
        setNeedFastDraw(false);
    if (dragged_ || moveImageUsingSpace_)
        setNeedsDisplay(true);
    else
        // The release changes no pixel (the stroke's own redraws showed it all): the composition
        // is taken up again with nothing to render.
        validateImageInDirtyRect(Rect());
    // Cleared last, because the branches above still need to know whether the image was dragged.
    dragged_ = false;
    model_->resetStrokeFlags();
}

void CIMicroPaintView::setBrushSize(double size)
{
    if (size == brushSize_)
        return;
    const double s = scale() > 0 ? scale() : 1;
    // The size must cover at least one working pixel. At scale 4 a size of 3 covers 0.75, so the
    // toolbar is given 4 instead and brushSize_ isn't changed here.
    if (size / s >= 1) {
        brushSize_ = size;
        // A size set while isZoom_ is on leaves the stored size alone; any other accepted size
        // drops it.
        if (!isZoom_)
            storedBrushSize_ = 0;
        if (Window* w = window())
            w->invalidateCursorRectsForView(this);
    } else if (owner_ && owner_->drawingToolbar()) {
        owner_->drawingToolbar()->setBrushSize(s);
    }
    isZoom_ = false;
}

void CIMicroPaintView::hideClonePreviewIfNeaded()
{
    // Nothing ever gives the preview a mask, so there is never a preview to hide.
    if (alternateCloneMask_.isNull())
        return;
    const bool optionHeld = cloneDraggingEvent_ && (cloneDraggingEvent_->modifierFlags() & kCloneSourceKeys);
    if (!showHandForDragging_ && !showCroossForClone_ && mode() == PaintModeClone && !moveImage_
        && !moveImageUsingSpace_ && cloneCenter() != Point{} && !optionHeld) {
        hideClonePreview_ = false;
        return;
    }
    hideClonePreview_ = true;
    validateMask();
}
