/*
 * Zooms, pans and scrolls the canvas inside its superview. Each change of geometry works on
 * realFrame_, the rectangle of the whole scaled image, which may reach far beyond the visible
 * area. validateFrame stores that rectangle, sets the scrollers from it and returns the clipped
 * part that becomes the view's frame. Zoom methods compute a new scale and size, keep the point at
 * the view's centre in place and signal a refused step with an empty Rect. Wheel, gesture, drag
 * and scroller input all end in validateFrame, and most of them ask for fast drawing while the
 * movement lasts.
 */
#include "canvas/CIMicroPaintView.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Scroller.h"
#include "platform/foundation/Dispatch.h"

#include <chrono>
#include <cmath>

namespace {

constexpr double DrawingViewToolbarWidth = 263;
constexpr double DrawingViewTopMargin = 22;
constexpr double kSlack = 10;
constexpr std::uint64_t kOptionKey = 0x80000;

// Goes through float first, so the value is cut to single precision before it is rounded.
double roundSingle(double value)
{
    return std::round(float(value));
}

// Usable length of a scroller along its axis. Without a scroller it is 0, so callers also test the
// pointer before they compare sizes with it.
double track(const Scroller* scroller, double widthMargin, bool horizontal)
{
    if (!scroller)
        return 0;
    return (horizontal ? scroller->frame().size.width : scroller->frame().size.height) - widthMargin;
}

bool shown(const Scroller* scroller)
{
    return scroller && !scroller->isHidden();
}

// Where a scroller's knob stands for `offset` into `room` (negative: the image is larger than the
// track by that much). Without room to scroll the knob stays at `still`.
double knobValue(double offset, double room, double still)
{
    return room < 0 ? offset / room : still;
}

} // namespace

Rect CIMicroPaintView::superFrame() const
{
    return superview() ? superview()->frame() : Rect();
}

// Limits each axis whose scroller is shown; the other axis takes its value from fallback. For an
// area 1000 wide, an image 1500 wide and no vertical scroller, a candidate x of 50 becomes 10. A
// candidate of -600 would put the right edge at 900, short of 990, so x becomes -510. The far edge
// is tested last and therefore wins.
Point CIMicroPaintView::clampToScrollableArea(Point candidate, Point fallback, Size size) const
{
    // While scrollable, no more than the slack shows beside the image.
    const Rect sf = superFrame();
    const Size area{sf.size.width - DrawingViewToolbarWidth, sf.size.height - DrawingViewTopMargin};
    Point o = fallback;
    if (shown(hScroller_)) {
        // The vertical scroller takes its width, less 3, from the space at the right.
        const double v = shown(vScroller_) ? vScroller_->frame().size.width - 3 : 0;
        o.x = std::min(candidate.x, kSlack);
        if (o.x + size.width < area.width - kSlack - v)
            o.x = area.width - kSlack - v - size.width;
    }
    if (shown(vScroller_)) {
        const double b = shown(hScroller_) ? hScroller_->frame().size.height - 3 + kSlack : kSlack;
        o.y = std::min(candidate.y, b);
        if (o.y + size.height < area.height - kSlack)
            o.y = area.height - kSlack - size.height;
    }
    return o;
}

// Before validateFrame has stored a rectangle, the view's own frame stands in for it.
Rect CIMicroPaintView::realFrame() const
{
    return realFrame_ == Rect() ? frame() : realFrame_;
}

Point CIMicroPaintView::locationInView(const Event& event) const
{
    return convertPointFromView(event.locationInWindow(), nullptr);
}

void CIMicroPaintView::setScale(double newScale)
{
    const double before = scale() / scaleFactorFromOriginal() + 0.0001;
    SampleCIView::setScale(newScale);
    setNeedFastDraw(true);
    const double after = scale() / scaleFactorFromOriginal() + 0.0001;
    if ((before > 1 && after < 1) || (before < 1 && after > 1))
        validateMask();
    else
        setNeedsDisplay(true);
}

// Takes the rectangle of the whole image and returns the part that fits the visible area. An axis
// that needs scrolling keeps its origin and gets its knob set, while an axis that fits is centred.
// Callers have to pass in the full rectangle, not an earlier result, or the clipped part would be
// lost from the image size.
Rect CIMicroPaintView::validateFrame(Rect r)
{
    r = Rect(roundSingle(r.origin.x), roundSingle(r.origin.y), roundSingle(r.size.width), roundSingle(r.size.height));
    realFrame_ = r;
    const Rect sf = superFrame();
    const double hTrack = track(hScroller_, widthMargin_, true);
    const double vTrack = track(vScroller_, widthMargin_, false);
    // Height taken by the horizontal scroller, or 0. The vertical knob and the lower clip depend
    // on it, so the horizontal axis has to be settled first.
    double h = 0;
    bool centredHorizontally = false;
    // Scrolling starts 5 points before the image fills the track. If the height needs scrolling
    // too, the width of the vertical scroller is added to the range, so the image can be moved out
    // from under it.
    if (hScroller_ && r.size.width + 5 > hTrack) {
        const double v = vScroller_ && r.size.height + 5 > vTrack ? vScroller_->frame().size.width - 3 : 0;
        hScroller_->setHidden(false);
        hScroller_->setKnobProportion(hTrack / (r.size.width + v));
        hScroller_->setDoubleValue(knobValue(r.origin.x - kSlack, hTrack - (r.size.width + v), 0));
        h = hScroller_->frame().size.height - 3;
    } else {
        // Centres in the superview less its margins: with a superview at 0 that is 1293 wide and
        // an image 400 wide, x is 15 + 500 - 200 = 315.
        r.origin.x = std::round(sf.origin.x + 15 + (sf.size.width - 293) / 2 - r.size.width / 2);
        centredHorizontally = true;
    }
    double rightInset = DrawingViewToolbarWidth;
    if (vScroller_ && r.size.height + 5 > vTrack) {
        vScroller_->setHidden(false);
        rightInset = vScroller_->frame().size.width - 3 + DrawingViewToolbarWidth;
        vScroller_->setKnobProportion(vTrack / (r.size.height + h));
        // The vertical knob runs the other way, hence the 1 minus. For a track of 800, a height of
        // 1200 and h of 0, y = 10 gives 1 and y = -190 gives 0.5. verticalScroll holds the inverse
        // and must change together with this.
        vScroller_->setDoubleValue(1 - knobValue(r.origin.y - kSlack - h, vTrack - (r.size.height + h), 0));
        if (scrollerSqare_)
            scrollerSqare_->setHidden(false);
    } else {
        r.origin.y = std::round(sf.origin.y + 15 + (sf.size.height - 52) / 2 - r.size.height / 2);
        // The corner square goes only when neither axis scrolls.
        if (scrollerSqare_)
            scrollerSqare_->setHidden(centredHorizontally);
    }
    // Stored before clipping, because panning and zooming start from the full rectangle.
    realFrame_ = r;

    Rect f = r;
    if (superview()) {
        const double areaWidth = sf.size.width - rightInset;
        const double areaHeight = sf.size.height - DrawingViewTopMargin;
        // Cutting the left or lower edge shrinks the size by the same amount, which keeps the
        // opposite edge in place for the tests that follow. With x = -200 and a width of 1500, the
        // frame becomes x = 0 and width 1300, then 1000 in an area that wide.
        if (f.origin.x < 0) {
            f.size.width += f.origin.x;
            f.origin.x = 0;
        }
        if (f.origin.y < h) {
            f.size.height -= h - f.origin.y;
            f.origin.y = h;
        }
        if (f.origin.x + f.size.width > areaWidth)
            f.size.width = areaWidth - f.origin.x;
        if (f.origin.y + f.size.height > areaHeight)
            f.size.height = areaHeight - f.origin.y;
    }

    // Scrollers show at once and hide a moment later.
    Dispatch::performAfterDelay(
        this, "hideScrollers",
        [this] {
            // The sizes are read when the delay ends, so a scroller that has become necessary in
            // the meantime stays visible.
            if (vScroller_ && realFrame_.size.height + 5 < track(vScroller_, widthMargin_, false))
                vScroller_->setHidden(true);
            if (hScroller_ && realFrame_.size.width + 5 < track(hScroller_, widthMargin_, true))
                hScroller_->setHidden(true);
            if (owner_)
                owner_->validateMoveButton();
        },
        std::chrono::duration<double>(0.1));
    return f;
}

void CIMicroPaintView::setFrameAnimated(bool animated, const Rect& newFrame)
{
    if (animated)
        animator().setFrame(newFrame);
    else
        setFrame(newFrame);
}

// Fits the working image into the given rectangle, or into the superview less its margins when
// that is empty. It also sets originalImageSize_, on which the other zoom methods base their
// sizes.
void CIMicroPaintView::zoomToFitRectAnimated(const Rect& given, bool)
{
    Rect rect = given;
    if (rect == Rect()) {
        const Rect sf = superFrame();
        rect = Rect(sf.origin.x + 15, sf.origin.y + 15, sf.size.width - 293, sf.size.height - 52);
    }
    originalImageSize_ = imageA().extent().size;
    const double w0 = originalImageSize_.width;
    const double h0 = originalImageSize_.height;
    if (!(w0 > 0) || !(h0 > 0))
        return;
    const float rx = float(rect.size.width / w0);
    const float ry = float(rect.size.height / h0);
    // Never enlarges: a 500 by 300 image in a 1000 by 600 space stays at 1. A 2000 by 900 image
    // has ratios of 0.5 and about 0.67, and the smaller one makes both sides fit.
    setScale(rx > 1 && ry > 1 ? 1.0 : double(std::min(rx, ry)));
    const Size size{w0 * scale(), h0 * scale()};
    const Point origin{std::round(rect.origin.x + rect.size.width / 2 - size.width / 2),
                       std::round(rect.origin.y + rect.size.height / 2 - size.height / 2)};
    const Rect f = validateFrame(Rect(origin, size));
    // Comes after validateFrame, which shows the scrollers for an image that nearly fills the
    // track.
    for (View* view : {static_cast<View*>(vScroller_), static_cast<View*>(hScroller_), scrollerSqare_})
        if (view)
            view->setHidden(true);
    setFrameAnimated(false, f);
}

void CIMicroPaintView::zoomToActualSize()
{
    const Size size{std::round(originalImageSize_.width * scaleFactorFromOriginal()),
                    std::round(originalImageSize_.height * scaleFactorFromOriginal())};
    setScale(scaleFactorFromOriginal());
    const Rect current = frame();
    const Point origin{std::round(current.origin.x + current.size.width / 2 - size.width / 2),
                       std::round(current.origin.y + current.size.height / 2 - size.height / 2)};
    setFrameAnimated(false, validateFrame(Rect(origin, size)));
    centerImage();
    Dispatch::performAfterDelay(this, "setNeedsDisplayYES", [this] { setNeedsDisplay(true); },
                                std::chrono::duration<double>(0.1));
}

void CIMicroPaintView::centerInRect(const Rect& rect)
{
    // The rectangle's origin is not used: the view is centred in a rectangle at the origin.
    const Rect f = frame();
    setFrameOrigin({(rect.size.width - f.size.width) / 2, (rect.size.height - f.size.height) / 2});
}

// Moves the stored full rectangle so that its middle matches the middle of the visible frame. The
// size stays the same and the scrollers follow.
void CIMicroPaintView::centerImage()
{
    const Rect r = realFrame();
    const Rect current = frame();
    validateFrame(Rect(std::round(current.origin.x + current.size.width / 2 - r.size.width / 2),
                       std::round(current.origin.y + current.size.height / 2 - r.size.height / 2), r.size.width,
                       r.size.height));
    setNeedsDisplay(true);
}

namespace {

// New origin that keeps the point under the view's centre in place.
Point keepCentre(const Rect& viewFrame, const Rect& oldReal, const Size& size)
{
    const Point c{viewFrame.origin.x + viewFrame.size.width / 2, viewFrame.origin.y + viewFrame.size.height / 2};
    const Point t{c.x - oldReal.origin.x, c.y - oldReal.origin.y};
    const double x = std::round(c.x - size.width / 2) + size.width / 2 -
                     (oldReal.size.width > 0 ? size.width * t.x / oldReal.size.width : 0);
    const double y = std::round(c.y - size.height / 2) + size.height / 2 -
                     (oldReal.size.height > 0 ? size.height * t.y / oldReal.size.height : 0);
    return {x, y};
}

} // namespace

// Returns an empty Rect and leaves the scale alone when the new scale would reach 20 or the brush
// cannot be made large enough. A modifier of 0 stands for 1.15.
Rect CIMicroPaintView::calculateZoomInRectWithScaleModifier(float modifier)
{
    if (modifier == 0)
        modifier = 1.15f;
    const double s1 = double(modifier) * scale();
    const Size size{std::round(originalImageSize_.width * s1), std::round(originalImageSize_.height * s1)};
    if (s1 >= 20)
        return Rect();
    // Keep a dab at least one working-image pixel wide.
    while (brushSize_ / s1 < 1) {
        // Remembers the size from before the first enlargement, with 0 meaning that none is
        // stored. Zooming out puts it back.
        if (storedBrushSize_ == 0)
            storedBrushSize_ = brushSize_;
        isZoom_ = true;
        const double before = brushSize_ / s1;
        if (owner_ && owner_->drawingToolbar())
            owner_->drawingToolbar()->setBrushSize(s1);
        // The toolbar call is expected to change brushSize_. If it does not grow, because there is
        // no toolbar or it refuses the size, leaving here prevents an endless loop.
        if (!(brushSize_ / s1 > before))
            return Rect();
    }
    // Both rectangles are taken before validateFrame overwrites realFrame_, since keepCentre needs
    // the old position.
    const Rect oldReal = realFrame();
    const Rect viewFrame = frame();
    setScale(s1);
    Point o = keepCentre(viewFrame, oldReal, size);
    o = clampToScrollableArea(o, o, size);
    return validateFrame(Rect(o, size));
}

Rect CIMicroPaintView::calculateZoomOutRectWithScaleModifier(float modifier)
{
    const double s1 = scale() / double(modifier);
    const Size size{std::round(originalImageSize_.width * s1), std::round(originalImageSize_.height * s1)};
    Point o = keepCentre(frame(), realFrame(), size);
    // Refuses the step once both sides would be 300 or less; an image with one longer side can
    // still shrink.
    if (size.width <= 300 && size.height <= 300)
        return Rect();
    o = clampToScrollableArea(o, o, size);
    setScale(s1);
    if (storedBrushSize_ != 0) {
        isZoom_ = true;
        // Gives back the remembered size unless the scale is still above it: with 2 stored, a
        // scale of 2.5 sets 2.5 and a scale of 1.8 sets 2.
        if (owner_ && owner_->drawingToolbar())
            owner_->drawingToolbar()->setBrushSize(s1 > storedBrushSize_ ? s1 : storedBrushSize_);
        storedBrushSize_ = 0;
    }
    return validateFrame(Rect(o, size));
}

void CIMicroPaintView::zoomInWithScaleModifier(double modifier)
{
    const Rect r = calculateZoomInRectWithScaleModifier(float(modifier));
    if (r == Rect())
        return;
    setFrameAnimated(false, r);
    setNeedsDisplay(true);
    if (owner_)
        owner_->validateMoveButton();
}

void CIMicroPaintView::zoomOutWithScaleModifier(double modifier)
{
    const Rect r = calculateZoomOutRectWithScaleModifier(float(modifier));
    if (r == Rect())
        return;
    setFrameAnimated(false, r);
    setNeedsDisplay(true);
}

// Pans during a gesture and zooms otherwise; the option key forces zooming. Precise deltas outside
// a gesture are ignored unless that key is down. The size of the delta does not matter, as each
// event zooms by one step of 1.15.
void CIMicroPaintView::scrollWheel(const Event& event)
{
    if (!enabled_)
        return;
    const bool option = event.modifierFlags() & kOptionKey;
    if (isGestureProcessed_ && !option) {
        scrollFromEvent(event);
        return;
    }
    if (event.hasPreciseScrollingDeltas() && !option)
        return;
    if (event.deltaY() > 0)
        zoomInWithScaleModifier(double(1.15f));
    else if (event.deltaY() < 0)
        zoomOutWithScaleModifier(double(1.15f));
}

void CIMicroPaintView::magnifyWithEvent(const Event& event)
{
    if (event.type() != EventType::Magnify)
        return;
    // Only the sign sets the direction, and each event is one step of 1.1. Values below 0.01 are
    // dropped, so tiny movements do not cause a full step.
    const double m = event.magnification();
    if (std::abs(m) < 0.01)
        return;
    if (m > 0)
        zoomInWithScaleModifier(double(1.1f));
    else
        zoomOutWithScaleModifier(double(1.1f));
}

void CIMicroPaintView::beginGestureWithEvent(const Event&)
{
    // Makes scrollWheel pan until endGestureWithEvent clears it.
    isGestureProcessed_ = true;
}

void CIMicroPaintView::endGestureWithEvent(const Event&)
{
    isGestureProcessed_ = false;
}

void CIMicroPaintView::rightMouseDown(const Event& event)
{
    if (event.modifierFlags() & 0x40000)
        zoomOutWithScaleModifier(double(1.15f));
}

void CIMicroPaintView::scrollFromEvent(const Event& event)
{
    if (event.type() != EventType::ScrollWheel)
        return;
    const double dx = event.scrollingDeltaX();
    const double dy = event.scrollingDeltaY();
    const Rect r = realFrame();
    // Moves two points for each point of delta. The current origin is the fallback, so an axis
    // without a visible scroller stays put.
    const Point o = clampToScrollableArea({r.origin.x + 2 * dx, r.origin.y - 2 * dy}, r.origin, r.size);
    setNeedFastDraw(true);
    setFrame(validateFrame(Rect(o, r.size)));
    setNeedsDisplay(true);
}

// Stores where in the full image the drag took hold. With the image at x = -200 and the pointer at
// 300, that is 500; moving the pointer to 340 then gives an origin of -160.
void CIMicroPaintView::startPan(const Event& event)
{
    dragged_ = true;
    model_->resetStrokeFlags();
    const Point p = locationInView(event);
    const Rect r = realFrame();
    startPointForMoving_ = {p.x - r.origin.x, p.y - r.origin.y};
}

void CIMicroPaintView::scrollingFromEvent(const Event& event)
{
    // The first event of a drag sets the anchor. It stays in use for as long as dragged_ is true.
    if (!dragged_)
        startPan(event);
    const Point p = locationInView(event);
    const Rect r = realFrame();
    const Point o =
        clampToScrollableArea({p.x - startPointForMoving_.x, p.y - startPointForMoving_.y}, r.origin, r.size);
    setNeedFastDraw(true);
    setFrame(validateFrame(Rect(o, r.size)));
    setNeedsDisplay(true);
}

void CIMicroPaintView::horizontalScroll(Control* control)
{
    auto* scroller = static_cast<Scroller*>(control);
    setNeedFastDraw(true);
    const Rect sf = superFrame();
    const double areaWidth = sf.size.width - DrawingViewToolbarWidth;
    const double hTrack = track(hScroller_, widthMargin_, true);
    Rect r = realFrame();
    switch (scroller->hitPart()) {
    case ScrollerPart::IncrementPage: {
        r.origin.x -= hTrack;
        const double c = shown(vScroller_) ? vScroller_->frame().size.width - 3 : 0;
        // Paging stops when the right edge is 10 points short of the area, or of the vertical
        // scroller.
        if (areaWidth - kSlack - c > r.origin.x + r.size.width)
            r.origin.x = areaWidth - kSlack - c - r.size.width;
        break;
    }
    case ScrollerPart::Knob: {
        // Tests the size as validateFrame does, not whether the scroller is visible, so that both
        // use the same range. With a range of 500, a knob at 0.5 gives x = 10 - 250 = -240, which
        // validateFrame turns back into 0.5.
        const double v = vScroller_ && r.size.height + 5 > track(vScroller_, widthMargin_, false)
                             ? vScroller_->frame().size.width - 3
                             : 0;
        const double range = r.size.width + v - hTrack;
        r.origin.x = kSlack - scroller->doubleValue() * range;
        break;
    }
    case ScrollerPart::DecrementPage:
        r.origin.x = std::min(kSlack, r.origin.x + hTrack);
        break;
    default:
        return;
    }
    setFrameAnimated(false, validateFrame(r));
    setNeedsDisplay(true);
}

void CIMicroPaintView::verticalScroll(Control* control)
{
    auto* scroller = static_cast<Scroller*>(control);
    setNeedFastDraw(true);
    const Rect sf = superFrame();
    const double areaHeight = sf.size.height - DrawingViewTopMargin;
    const double vTrack = track(vScroller_, widthMargin_, false);
    Rect r = realFrame();
    switch (scroller->hitPart()) {
    case ScrollerPart::IncrementPage: {
        // The lower edge may rise to 10 points above the horizontal scroller, or above the bottom
        // when that is hidden.
        const double b = shown(hScroller_) ? hScroller_->frame().size.height - 3 + kSlack : kSlack;
        r.origin.y = std::min(b, r.origin.y + vTrack);
        break;
    }
    case ScrollerPart::Knob: {
        const double h = hScroller_ && r.size.width + 5 > track(hScroller_, widthMargin_, true)
                             ? hScroller_->frame().size.height - 3
                             : 0;
        const double range = r.size.height + h - vTrack;
        // Solves the knob formula in validateFrame for y: with h = 0 and a range of 400, 0.5 gives
        // 200 - 400 + 10 = -190.
        r.origin.y = h + scroller->doubleValue() * range - range + kSlack;
        break;
    }
    case ScrollerPart::DecrementPage:
        r.origin.y -= vTrack;
        if (areaHeight - kSlack > r.origin.y + r.size.height)
            r.origin.y = areaHeight - kSlack - r.size.height;
        break;
    default:
        return;
    }
    setFrameAnimated(false, validateFrame(r));
    setNeedsDisplay(true);
}

// A newly attached scroller starts hidden and stays so until validateFrame finds that the image
// needs it. Passing the same objects again leaves their state alone.
void CIMicroPaintView::setControlVerticalScrollerHorizontalScrollerSquare(Scroller* vertical, Scroller* horizontal,
                                                                         View* square)
{
    if (vertical != vScroller_) {
        vScroller_ = vertical;
        if (vScroller_) {
            vScroller_->setHidden(true);
            vScroller_->setTargetAction(this, &CIMicroPaintView::verticalScroll);
        }
    }
    if (horizontal != hScroller_) {
        hScroller_ = horizontal;
        if (hScroller_) {
            hScroller_->setHidden(true);
            hScroller_->setTargetAction(this, &CIMicroPaintView::horizontalScroll);
        }
    }
    if (square != scrollerSqare_) {
        scrollerSqare_ = square;
        if (scrollerSqare_)
            scrollerSqare_->setHidden(true);
    }
    // Taken off both track lengths, so it moves the point at which scrolling starts as well as the
    // knob range.
    widthMargin_ = ServiceUtils::currentVersionCompare("10.7.0") == 1 ? 33 : 0;
}

void CIMicroPaintView::setMoveImage(bool moveImage)
{
    if (moveImage == moveImage_)
        return;
    moveImage_ = moveImage;
    flagsChanged(std::uint64_t(0));
}

void CIMicroPaintView::setMoveImageUsingSpace(bool moveImage)
{
    if (moveImage != moveImageUsingSpace_) {
        moveImageUsingSpace_ = moveImage;
        flagsChanged(std::uint64_t(0));
        setNeedFastDraw(moveImage);
    }
    // Outside the change test, so that a repeated call sets the cursor again while the mouse is
    // over the view.
    if (isMouseEntered_ && currentCursor_)
        currentCursor_->set();
}

// A request for fast drawing is ignored when the model uses no slow filters. Otherwise the
// one-second timer restarts even if the mode is already on, so it runs out one second after the
// last movement and not in the middle of a scroll.
void CIMicroPaintView::setNeedFastDraw(bool fast)
{
    if (fast) {
        if (!model_->usesSlowFilters())
            return;
        Dispatch::cancelPreviousPerformRequests(this, "cancelFastDraw");
        Dispatch::performAfterDelay(this, "cancelFastDraw", [this] { cancelFastDraw(); },
                                    std::chrono::duration<double>(1.0));
    }
    if (fast == needFastDraw())
        return;
    SampleCIView::setNeedFastDraw(fast);
}
