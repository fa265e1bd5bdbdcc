/*
 * Turns mouse, trackpad, wheel and drop events into changes of the photo's position, angle and
 * scale and of the crop rectangle. A press decides what the following drag means and leaves the
 * answer in shared fields: cropDragCornerIndex_ holds the grip (0 to 3 corners, 4 to 7 edges, 8 to
 * 11 rotation zones, -1 none) and startCropPoint_ the anchor, where {0, 0} means that the photo is
 * panned. Dragging reads both and release clears the grip. Trackpad rotation and zooming shut each
 * other out through flags that the end of the gesture resets.
 */
#include "canvas/TKImageView.h"

#include "kit/Preferences.h"
#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>

namespace {

// Takes the layer's transform off for the scope and puts it back afterwards.
class SavedTransform
{
public:
    explicit SavedTransform(TKCanvasLayer* layer) : layer_(layer), saved_(layer->affineTransform())
    {
        if (!saved_.isIdentity())
            layer_->setAffineTransform(AffineTransform::identity());
    }
    // Runs on every way out of the scope, so a transform set on the layer inside it is overwritten
    // here.
    ~SavedTransform() { layer_->setAffineTransform(saved_); }

private:
    TKCanvasLayer* layer_;
    AffineTransform saved_;
};

// Brings an angle in radians back into -pi to pi with a single turn, which is enough for inputs
// within three pi of zero: 3.5 becomes about -2.78.
double wrapToPi(double a)
{
    if (a > TKImageView::kPi)
        a -= TKImageView::kTwoPi;
    if (a < -TKImageView::kPi)
        a += TKImageView::kTwoPi;
    return a;
}

} // namespace

Point TKImageView::locationInView(const Event& event) const
{
    return convertPointFromView(event.locationInWindow(), nullptr);
}

bool TKImageView::needsToShowOpenHand() const
{
    // The hand stands for panning, which mouseDragged refuses while a preview image is set.
    return !previewImage_ && !isCompareMode_ && image_;
}

void TKImageView::forceCustomCursorSet()
{
    // Lets resetCursorRects use the crosshair over the preview layer without asking the data
    // source. The flag stays up until a newly set preview image has been fitted.
    forceCustomCursor_ = true;
    invalidateCursorRects();
}

// Takes off quarter turns until the angle lies within -60 to 60 degrees, so the result is the tilt
// from a nearby multiple of 90: 100 gives 10, 75 gives -15, while 45 stays 45.
double TKImageView::validateCropAngle(double degrees)
{
    while (degrees > 60)
        degrees -= 90;
    while (degrees < -60)
        degrees += 90;
    return degrees;
}

// Snaps an angle in degrees to a count of quarter turns and returns it with the opposite sign. A
// remainder above 15 counts as one more quarter: 100 leaves 10 after one step and gives -90, 110
// leaves 20 and gives -180, and -100 gives 90.
double TKImageView::getValidatedRotationDegree(double a)
{
    // The sign is taken before the reductions below, since it also decides the sign of the result.
    const bool negative = a < 0;
    if (a >= 360)
        a -= 360;
    else if (a <= -360)
        a += 360;
    int n = 0;
    if (a >= 0) {
        while (a > 90) {
            a -= 90;
            ++n;
        }
    } else {
        while (a < -90) {
            a += 90;
            ++n;
        }
    }
    const int k = (a > 15 || a < -15) ? n + 1 : n;
    const double result = 90.0 * k;
    return negative ? result : -result;
}

double TKImageView::currentValidatedRotationDegree() const
{
    return getValidatedRotationDegree(rotationAngle());
}

void TKImageView::postAngleChanged()
{
    if (!isCropOn_)
        return;
    // Listeners get degrees with the sign turned round: a rotationAngle_ of pi/2 is posted as -90.
    const float degrees = float(-rotationAngle_ * 180.0 / kPi);
    NotificationCenter::defaultCenter().post(kAngleDegreesChanged, Value(degrees));
}

void TKImageView::mouseDown(const Event& event)
{
    if (isDisabled_)
        return;
    // A double click is finished here and leaves the drag anchors of the first press untouched.
    if (event.clickCount() == 2) {
        const QString stored = Preferences::doubleClickAction();
        // Matching ignores case, but the delegate further down receives the string as it was
        // stored.
        const QString action = stored.toLower();
        const auto fit = [this] {
            zoomToFitAnimated(true);
            commitChangesAnimated(false);
        };
        if (action == QLatin1String("image fit to screen")) {
            fit();
        } else if (action == QLatin1String("hide bottom menu")) {
            // With no delegate, or none that names a tool, the tool counts as 0 and the click goes
            // to the post-process delegate instead of fitting the photo.
            const long tool = delegate_ ? delegate_->currentMainTool().value_or(0) : 0;
            if (tool == 0 || tool == 4) {
                if (postProcessDelegate_)
                    postProcessDelegate_->previewDoubleClickedWithActionString(stored);
            } else {
                fit();
            }
        }
        return;
    }
    // The press point and the view's origin at that moment are the base from which mouseDragged
    // works out each pan.
    clickPoint_ = locationInView(event);
    originalOrigin_ = bounds().origin;
    TKCanvasLayer* layer = imageLayer();
    {
        // The frame origins read below must be those of the unrotated layer, because panTo sets
        // the frame with the transform off as well.
        SavedTransform saved(layer);
        if (previewImage_ && previewLayer_ && dataSourceWantsCrosshair() && Cursor::currentCursor() == crosshairCursor_
            && postProcessDelegate_) {
            const Rect pf = previewLayer_->frame();
            // The click is passed relative to the preview's corner: a press at (130, 90) on a
            // frame starting at (100, 50) arrives as (30, 40).
            postProcessDelegate_->previewClickedAtPointPreviewFrame(
                {clickPoint_.x - pf.minX(), clickPoint_.y - pf.minY()}, pf);
        }
        if (isCropOn_) {
            // Default for a press inside the rectangle that hits no grip: the drag then moves the
            // whole rectangle.
            startCropPoint_ = cropFrame_.origin;
            cropDragCornerIndex_ = -1;
            (needsToShowOpenHand() ? Cursor::closedHandCursor() : Cursor::arrowCursor())->set();
            struct Hit
            {
                Rect rect;
                int index;
                std::shared_ptr<Cursor> cursor;
                Point start;
                bool edge;
            };
            // With fixed proportions the edge grips are neither drawn nor hit, as a single side
            // could not move without changing the ratio.
            const bool free = proportionsConstrain_ == 0;
            const Point window = event.locationInWindow();
            // The first rectangle that contains the click wins, so the order ranks corners over
            // edges and edges over rotation zones. The index must agree with the handle numbers in
            // drawCropLayer and the cases of rotateWithDragEventClickPosition. Rotation zones
            // start from the window point, since that method measures in window coordinates; the
            // other grips start from a point of the rectangle.
            const Hit hits[] = {
                {ltCornerRect(), 0, cropLeftCursor_, lt_, false},
                {rtCornerRect(), 1, cropRightCursor_, rt_, false},
                {rbCornerRect(), 2, cropLeftCursor_, rb_, false},
                {lbCornerRect(), 3, cropRightCursor_, lb_, false},
                {lEdgeRect(), 4, cropHorizontalCursor_, lb_, true},
                {rEdgeRect(), 5, cropHorizontalCursor_, rb_, true},
                {tEdgeRect(), 6, cropVerticalCursor_, rb_, true},
                {bEdgeRect(), 7, cropVerticalCursor_, lt_, true},
                {leftTopRotateRect(), 8, tlRotateCursor_, window, false},
                {topLeftRotateRect(), 8, tlRotateCursor_, window, false},
                {leftBottomRotateRect(), 9, blRotateCursor_, window, false},
                {bottomLeftRotateRect(), 9, blRotateCursor_, window, false},
                {bottomRightRotateRect(), 10, brRotateCursor_, window, false},
                {rightBottomRotateRect(), 10, brRotateCursor_, window, false},
                {rightTopRotateRect(), 11, trRotateCursor_, window, false},
                {topRightRotateRect(), 11, trRotateCursor_, window, false},
            };
            for (const Hit& hit : hits) {
                if (hit.edge && !free)
                    continue;
                if (hit.rect.contains(clickPoint_)) {
                    hit.cursor->set();
                    cropDragCornerIndex_ = hit.index;
                    startCropPoint_ = hit.start;
                    activeCropCursor_ = hit.cursor;
                    break;
                }
            }
            // A press outside the rectangle and off the grips pans the photo; the zero start point
            // is what tells mouseDragged so.
            if (!cropFrame_.contains(clickPoint_) && cropDragCornerIndex_ == -1) {
                autoCenterEnabled_ = false;
                startCropPoint_ = {0, 0};
                startDragPoint_ = layer->frame().origin;
            }
        } else {
            autoCenterEnabled_ = false;
            // Centring comes before the origin is read, so that the drag starts from the frame
            // this call leaves.
            if (event.modifierFlags() & CommandKeyMask)
                centerImageAnimated(true);
            startDragPoint_ = layer->frame().origin;
            if (needsToShowOpenHand() && Cursor::currentCursor() == Cursor::openHandCursor())
                Cursor::closedHandCursor()->set();
            else if (!dataSourceWantsCrosshair())
                Cursor::arrowCursor()->set();
        }
    }
    if (cropLayer_)
        cropLayer_->setNeedsDisplay();
    setNeedsDisplay(true);
}

void TKImageView::mouseDragged(const Event& event)
{
    if (isDisabled_)
        return;
    const Point p = locationInView(event);
    // A start point other than {0, 0} marks a drag of the crop rectangle or one of its grips;
    // otherwise the photo itself is panned.
    if (isCropOn_ && !(startCropPoint_.x == 0 && startCropPoint_.y == 0)) {
        // Kept as the last accepted rectangle, from which the step towards the new one is limited
        // below.
        const Rect before = cropFrame_;
        if (cropDragCornerIndex_ == -1) {
            moveCropFrame(p);
        } else {
            if (activeCropCursor_)
                activeCropCursor_->set();
            if (cropDragCornerIndex_ >= 8)
                rotateWithDragEventClickPosition(event, startCropPoint_);
            else
                dragCropHandle(p);
            cleanUpCropSize();
        }
        // Rotation grips are left out here, as they turn the photo rather than drag the rectangle.
        // The aspect matters only when a handle is pulled, since a plain move (index -1) keeps the
        // size anyway.
        if (cropDragCornerIndex_ < 8 && imageRef_ && scale_ > 0) {
            // The rectangle goes no further than the photo's edge; a side that can still move
            // slides along it.
            cropFollowsImage_ = false;
            setCropFrame(cropBounds().stepTowards(before, cropFrame_, cropKeepsAspect() && cropDragCornerIndex_ >= 0));
        }
        cropLayer()->setNeedsDisplay();
        setNeedsDisplay(true);
    } else if (!previewImage_) {
        // Measured from the press, not from the previous event, so the photo does not lag after
        // being held at a limit. Frame origin (50, 40), press (200, 100) and pointer (230, 90)
        // give (80, 30) when the view's origin is zero.
        panTo({startDragPoint_.x + (p.x - clickPoint_.x) - originalOrigin_.x,
               startDragPoint_.y + (p.y - clickPoint_.y) - originalOrigin_.y});
        if (imageLayer()->frame().contains(p))
            Cursor::closedHandCursor()->set();
    }
    validateCropButton();
}

// Moves the photo's unrotated frame to the given origin, held back so that a strip of 100 points
// stays in reach on every side. Dragging and scrolling both end here.
void TKImageView::panTo(Point o)
{
    fitted_ = false;
    TKCanvasLayer* layer = imageLayer();
    // Must be read before the layer moves, as it ties the rectangle to the photo's present
    // position.
    const Rect pixels = cropInImagePixels();
    {
        SavedTransform saved(layer);
        const Rect f = layer->frame();
        const Rect vf = frame();
        const double bottom = appBottomContentViewHeight();
        // For a photo 800 wide and a view starting at 0, an origin of -750 is pulled back to -700.
        if (vf.minX() > o.x + f.width() - 100)
            o.x = 100 - f.width();
        // The lower limit is raised by the height of the content at the bottom, so the strip stays
        // above it.
        if (bottom + vf.minY() > o.y + f.height() - 100)
            o.y = 100 - f.height() + bottom;
        // In a view 1000 wide the origin stops at 900.
        if (o.x > vf.width() - 100)
            o.x = vf.width() - 100;
        if (o.y > vf.height() - 100)
            o.y = vf.height() - 100;
        layer->setFrame(Rect(o, f.size));
    }
    // The crop rectangle stays on the same pixels of the photo.
    placeCropAtImagePixels(pixels);
    setNeedsDisplay(true);
}

void TKImageView::mouseUp(const Event& event)
{
    if (isDisabled_)
        return;
    if (delegate_)
        delegate_->imageScaleDidChangeInView(scale_, this);
    if (needsToShowOpenHand() && imageLayer()->frame().contains(locationInView(event)))
        Cursor::openHandCursor()->set();
    else if (!dataSourceWantsCrosshair())
        Cursor::arrowCursor()->set();
    // Comes after the hand and arrow choices so that the cursor of the grip just used wins over
    // them.
    if (activeCropCursor_ && isCropOn_)
        activeCropCursor_->set();
    activeCropCursor_.reset();
    invalidateCursorRects();
    // The drag ends with the rectangle within its limits, as it was drawn.
    if (isCropOn_)
        setCropFrame(limitedCropFrame());
    // Also takes the yellow highlight off the handle, as drawCropLayer compares its index with
    // this field.
    cropDragCornerIndex_ = -1;
    if (cropLayer_)
        cropLayer_->setNeedsDisplay();
    setNeedsDisplay(true);
}

void TKImageView::rightMouseDown(const Event& event)
{
    Point p = locationInView(event);
    const TKCanvasLayer* layer = previewImage_ && previewLayer_ ? previewLayer_.get() : imageLayer();
    const bool inside = layer->frame().contains(p);
    // While cropping, the menu opens only for clicks outside the photo, and 45 points further up
    // the y axis.
    if (isCropOn_) {
        if (inside)
            return;
        p.y += 45;
    }
    if (delegate_)
        delegate_->showBackgroundPopUpFromPointInView({std::round(float(p.x)), std::round(float(p.y))}, nullptr);
}

// Turns the photo by the pointer's movement since the last event. The larger of the two components
// counts, with a sign chosen for the corner, and 300 points make one radian: on grip 8 a step from
// (100, 100) to (70, 110) gives 30, which adds 0.1.
void TKImageView::rotateWithDragEventClickPosition(const Event& event, Point c)
{
    const Point l = event.locationInWindow();
    const double dx = c.x - l.x, dy = c.y - l.y;
    float d = 0;
    switch (cropDragCornerIndex_) {
    case 8: d = float(std::fabs(dy) < std::fabs(dx) ? dx : dy); break;
    case 9: d = float(std::fabs(dx) > std::fabs(dy) ? -dx : dy); break;
    case 10: d = -float(std::fabs(dy) < std::fabs(dx) ? dx : dy); break;
    case 11: d = float(std::fabs(dx) > std::fabs(dy) ? dx : -dy); break;
    default: break;
    }
    rotate(wrapToPi(rotationAngle_ + double(d / 300.0f)));
    validateCropButton();
    postAngleChanged();
    // Each event starts where this one ended; without this the whole distance would be added again
    // every time.
    startCropPoint_ = l;
}

void TKImageView::rotateWithEvent(const Event& event)
{
    if (event.type() != EventType::Rotate || isZoomingProcessed_)
        return;
    // Claims the gesture for rotation, even if the angle is refused below; magnifying is ignored
    // until the gesture ends.
    isRotationProcessed_ = true;
    const double a = rotationAngle_ + double(float(event.rotation()) / 130.0f);
    const double checked = validateCropAngle(a / kPi * 180.0);
    // The trackpad reaches only angles within 20 degrees of a multiple of 90: 75 passes as -15, 45
    // is refused.
    if (checked > 20 || checked < -20)
        return;
    rotate(wrapToPi(a));
    validateCropButton();
    postAngleChanged();
}

void TKImageView::magnifyWithEvent(const Event& event)
{
    if (event.type() != EventType::Magnify || isRotationProcessed_)
        return;
    // Claims the gesture for zooming, so rotation events are ignored until it ends.
    isZoomingProcessed_ = true;
    const float m = float(event.magnification());
    // Only the sign of the magnification is used; each event above this threshold zooms by the
    // same factor.
    if (std::fabs(m) < 0.01f)
        return;
    const double factor = double(1.1f);
    if (m > 0)
        zoomInAnimatedFactor(false, factor);
    else
        zoomOutAnimatedFactor(false, factor);
    validateCropButton();
}

void TKImageView::beginGestureWithEvent(const Event&)
{
    // While this is set, scrollWheel pans the photo instead of zooming it.
    isGestureProcessed_ = true;
}

void TKImageView::endGestureWithEvent(const Event&)
{
    validateCropButton();
    // Has to look at the rotation flag before it is cleared below.
    if (!isCropOn_ && isRotationProcessed_ && delegate_)
        delegate_->finalizeRotationGesture();
    isRotationProcessed_ = false;
    isZoomingProcessed_ = false;
    isGestureProcessed_ = false;
}

// During a gesture scrolling pans, unless Option is held. Outside one, fine-grained deltas are
// dropped without Option, and the rest zoom only while a modifier key is down.
void TKImageView::scrollWheel(const Event& event)
{
    if (isDisabled_ || previewImage_)
        return;
    const bool option = event.modifierFlags() & AlternateKeyMask;
    if (isGestureProcessed_ && !option) {
        scrollFromEvent(event);
        return;
    }
    if (event.hasPreciseScrollingDeltas() && !option)
        return;
    if (event.modifierFlags() & DeviceIndependentModifierFlagsMask) {
        if (event.deltaY() > 0)
            zoomInAnimatedFactor(false, 1.15);
        else if (event.deltaY() < 0)
            zoomOutAnimatedFactor(false, 1.15);
    }
    validateCropButton();
}

void TKImageView::scrollFromEvent(const Event& event)
{
    if (previewImage_)
        return;
    // The origin is read without the transform, and the scope closes before panTo opens its own.
    Point o;
    {
        SavedTransform saved(imageLayer());
        o = imageLayer()->frame().origin;
    }
    panTo({o.x + 2 * event.deltaX(), o.y - 2 * event.deltaY()});
}

// Registers the same grip rectangles and cursors that mouseDown tests, so the two lists must
// change together.
void TKImageView::resetCursorRects()
{
    if (isDisabled_)
        return;
    if (needsToShowOpenHand())
        addCursorRect(bounds(), Cursor::openHandCursor());
    if ((dataSourceWantsCrosshair() && previewImage_ && previewLayer_) || (forceCustomCursor_ && previewLayer_))
        addCursorRect(previewLayer_->frame(), crosshairCursor_);
    if (isCropOn_) {
        addCursorRect(ltCornerRect(), cropLeftCursor_);
        addCursorRect(lbCornerRect(), cropRightCursor_);
        addCursorRect(rtCornerRect(), cropRightCursor_);
        addCursorRect(rbCornerRect(), cropLeftCursor_);
        if (proportionsConstrain_ == 0) {
            addCursorRect(lEdgeRect(), cropHorizontalCursor_);
            addCursorRect(rEdgeRect(), cropHorizontalCursor_);
            addCursorRect(tEdgeRect(), cropVerticalCursor_);
            addCursorRect(bEdgeRect(), cropVerticalCursor_);
        }
        addTLRotateCursorRect();
        addBLRotateCursorRect();
        addBRRotateCursorRect();
        addTRRotateCursorRect();
    }
}

unsigned TKImageView::draggingEntered(const DraggingInfo& info)
{
    // A delegate that gives no answer counts as a refusal. The result is also zero when the source
    // does not offer copying.
    if (delegate_ && delegate_->canReadDataFromPasteboard(info.draggingPasteboard()).value_or(false))
        return info.draggingSourceOperationMask() & DragOperationCopy;
    return 0;
}

bool TKImageView::prepareForDragOperation(const DraggingInfo& info)
{
    return delegate_ && delegate_->canReadDataFromPasteboard(info.draggingPasteboard()).value_or(false);
}

bool TKImageView::performDragOperation(const DraggingInfo& info)
{
    // Asks again before reading; a true result also proves that delegate_ is set for the call
    // below.
    if (!prepareForDragOperation(info))
        return false;
    return delegate_->readDataFromPasteboard(info.draggingPasteboard());
}
