/*
 * Keeps the crop rectangle, in view points, and fits, limits, resizes and moves it over the photo.
 * Changes go through setCropFrame, which stores cropFrame_ and the four corners the handle setters
 * measure from; pixel sizes come from dividing by scale_. A drag runs from dragCropHandle to a
 * handle setter, through isCropRectValid and calcConstrainedSize, and cleanUpCropSize then applies
 * the size limits using the same handle index. cropFollowsImage_ decides whether the crop is
 * fitted anew when the photo changes or merely pulled back inside it.
 */
#include "canvas/TKImageView.h"

#include "kit/TKImageViewDelegate.h"
#include "platform/graphics/AppImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Narrowing to float first absorbs tiny division errors: 99.49999999 becomes 99.5 and rounds to
// 100, where double precision would give 99. wholePixels in the apply code rounds the same way, so
// the shown size and the cut agree.
double roundF(double v)
{
    return std::round(float(v));
}

} // namespace

// A photo can be smaller than the least crop side: 20 x 20 pixels has a diagonal of 28, below the
// 40 that cleanUpCropSize enforces. The floor keeps the maximum from undercutting the minimum.
double TKImageView::maxCropSide() const
{
    return std::max(maxCropWidthHeight_, kMinimumCropSide);
}

Rect TKImageView::cropFrameWithinLimits(const Rect& c, double scale, double maxSide, bool constrained, Point a)
{
    // Both values must be positive, because the pass below divides by the scale; otherwise the
    // rectangle comes back untouched.
    if (!(scale > 0) || !(maxSide > 0))
        return c;
    // An image whose diagonal is below the smallest crop side would make the two limits
    // contradict each other: the smallest side is then also the largest.
    maxSide = std::max(maxSide, kMinimumCropSide);
    // One pass can leave a side that the next pass would change again (a height raised to the
    // minimum now past the maximum): repeat until the rectangle holds still, so that what is
    // drawn, stored and applied is one rectangle.
    Rect r = c;
    // At scale 1 with a maximum of 200 and no aspect, 300 x 10 becomes 300 x 40, then 200 x 40,
    // and the third pass changes nothing. The cap of four ends the loop even if the rectangle
    // never settles.
    for (int pass = 0; pass < 4; ++pass) {
        const Rect next = cropFrameWithinLimitsOnce(r, scale, maxSide, constrained, a);
        if (next == r)
            break;
        r = next;
    }
    return r;
}

// Tests are made in rounded pixels and corrections in view points. A corrected side moves its
// origin by half the difference, so the centre holds: a height of 10 points at scale 0.5 is 20
// pixels, becomes 20 points, and the origin drops by 5.
Rect TKImageView::cropFrameWithinLimitsOnce(const Rect& c, double scale, double maxSide, bool constrained, Point a)
{
    // A negative side counts as zero here and so falls under the minimum.
    const double wp = std::max(0.0, roundF(c.size.width / scale));
    const double hp = std::max(0.0, roundF(c.size.height / scale));
    const double M = float(maxSide * scale);
    const double m = maxSide;
    Rect r = c;
    // Raising the height skips the maximum test for this pass, so a width that is too large waits
    // for the next one.
    if (hp < 40) {
        const double newH = 40 * scale;
        r.origin.y -= (newH - r.size.height) / 2;
        r.size.height = newH;
    } else if (hp >= m || wp >= m) {
        // The longer side is set to M and the other follows: with aspect 2:3 and M = 200, a tall
        // crop gets a width of 200 * 2 / 3 = 133.3. Without an aspect, the shorter side changes
        // only if it is over the limit too.
        if (hp > wp) {
            r.origin.y -= (M - r.size.height) / 2;
            r.size.height = M;
            double newW = r.size.width;
            if (constrained)
                newW = M * a.x / a.y;
            else if (wp > m)
                newW = M;
            r.origin.x -= (newW - r.size.width) / 2;
            r.size.width = newW;
        } else if (wp > hp) {
            r.origin.x -= (M - r.size.width) / 2;
            r.size.width = M;
            double newH = r.size.height;
            if (constrained)
                newH = M * a.y / a.x;
            else if (hp > m)
                newH = M;
            r.origin.y -= (newH - r.size.height) / 2;
            r.size.height = newH;
        } else {
            // Equal pixel counts make both sides M, and the origin moves by whole points: from 225
            // to 200 the shift of 12.5 rounds to 13.
            r.origin.x -= std::round(float((M - r.size.width) / 2));
            r.origin.y -= std::round(float((M - r.size.height) / 2));
            r.size = {M, M};
        }
    }
    // wp was measured before the height branch, so a width narrowed there is checked against the
    // minimum only in the next pass.
    if (wp < 40) {
        const double newW = 40 * scale;
        r.origin.x -= (newW - r.size.width) / 2;
        r.size.width = newW;
    }
    return r;
}

// Computes the rectangle that applyCrop cuts, without changing cropFrame_. The size limits come
// first because growing about the centre can push a side off the photo; pulling inside has to be
// the last step.
Rect TKImageView::limitedCropFrame() const
{
    const Rect limited = cropFrameWithinLimits(cropFrame_, scale_, maxCropWidthHeight_, cropKeepsAspect(),
                                               proportionsConstrainAspect_);
    if (!imageRef_ || !(scale_ > 0))
        return limited;
    return cropBounds().pulledInside(limited, cropKeepsAspect());
}

// The choice number has to be tested as well as the sides, since choice 0 leaves the previous
// aspect stored. Callers divide by a.x or a.y once this answers true.
bool TKImageView::cropKeepsAspect() const
{
    // An aspect with a zero side (the own aspect of an empty image) constrains nothing.
    const Point a = proportionsConstrainAspect_;
    return proportionsConstrain_ != 0 && a.x > 0 && a.y > 0;
}

std::optional<int> TKImageView::wholeQuarterTurns(double radians)
{
    const double quarters = radians / (M_PI / 2);
    const double nearest = std::round(quarters);
    if (std::fabs(quarters - nearest) >= 1e-6)
        return std::nullopt;
    // fmod runs before the cast so that a large number of turns still fits an int; adding 4 lifts
    // a negative remainder into range.
    return ((int(std::fmod(nearest, 4.0)) % 4) + 4) % 4;
}

// Takes the layer's position as its centre and leaves the rotation out, since cropBounds passes
// the angle separately. Crop positions in pixels are measured from this rectangle's centre, which
// makes it the common base for placing and cutting.
Rect TKImageView::uprightImageFrame() const
{
    if (!imageLayer_)
        return Rect();
    const Point p = imageLayer_->position();
    const Size s = imageLayer_->boundsSize();
    return Rect(p.x - s.width / 2, p.y - s.height / 2, s.width, s.height);
}

// Uses the same quarter-turn test as applyCrop, so the limits and the cut take the same branch for
// a given angle.
TKCropBounds TKImageView::cropBounds() const
{
    const bool straightened = !wholeQuarterTurns(rotationAngle_);
    return TKCropBounds(uprightImageFrame(), rotationAngle_, straightened ? scale_ : 0.0);
}

Rect TKImageView::fittedCropFrame() const
{
    const std::optional<int> quarters = wholeQuarterTurns(rotationAngle_);
    Rect fitted;
    if (!cropKeepsAspect() && quarters) {
        // The whole photo, exactly as its layer lies.
        fitted = imageLayer_ ? imageLayer_->frame() : Rect();
    } else {
        const Point a = proportionsConstrainAspect_;
        const Size image = correctedSize_;
        double aspect = cropKeepsAspect() ? a.x / a.y : 1.0;
        if (!cropKeepsAspect() && image.width > 0 && image.height > 0) {
            // The photo's own proportion as it stands: turned by the nearest quarter.
            const long nearest = std::lround(rotationAngle_ / (M_PI / 2));
            // An odd quarter swaps the sides: a 4000 x 3000 photo turned by 100 degrees is nearest
            // to one quarter, so the aspect is 3000 / 4000 = 0.75.
            aspect = nearest % 2 ? image.height / image.width : image.width / image.height;
        }
        fitted = cropBounds().largestWithAspect(aspect);
        // Whole pixels, as the size fields show it and as it is cut.
        if (scale_ > 0) {
            // Rounding down keeps the crop from growing past the bounds just found. The 1e-6 stops
            // a computed 299.9999999 from losing a whole pixel.
            const double w = std::floor(fitted.width() / scale_ + 1e-6) * scale_;
            const double h = std::floor(fitted.height() / scale_ + 1e-6) * scale_;
            fitted = Rect(fitted.midX() - w / 2, fitted.midY() - h / 2, w, h);
        }
    }
    // Zoomed in past the view: the largest that the view shows whole.
    const Rect vf = frame();
    // Each step scales both sides, so the proportion survives, and the width step can only shrink
    // the height further. In an 805 x 605 view, 1600 x 900 becomes 1066.7 x 600 and then 800 x
    // 450.
    double W = fitted.width(), H = fitted.height();
    if (H > vf.height() - 5 && H > 0) {
        W = W * (vf.height() - 5) / H;
        H = vf.height() - 5;
    }
    if (W > vf.width() - 5 && W > 0) {
        H = H * (vf.width() - 5) / W;
        W = vf.width() - 5;
    }
    // Returning the untouched rectangle avoids rounding from rebuilding it about its centre, which
    // matters because setProportionsConstrain compares the result for exact equality.
    if (W == fitted.width() && H == fitted.height())
        return fitted;
    return Rect(fitted.midX() - W / 2, fitted.midY() - H / 2, W, H);
}

// A crop that follows the photo is recomputed in full, discarding its old position and size; one
// the user has shaped is only pulled back inside.
void TKImageView::keepCropInsideImage()
{
    if (!isCropOn_ || !imageRef_ || !(scale_ > 0))
        return;
    setCropFrame(cropFollowsImage_ ? fittedCropFrame() : cropBounds().pulledInside(cropFrame_, cropKeepsAspect()));
    if (cropLayer_)
        cropLayer_->setNeedsDisplay();
    setNeedsDisplay(true);
}

// Measures the crop from the photo's centre in unrounded image pixels, so the result outlasts a
// change of zoom or position. Read it before the change and pass it to placeCropAtImagePixels
// afterwards: x = 150 with the centre at 400 and scale 0.5 gives -500, which at scale 1 lands at
// -100.
Rect TKImageView::cropInImagePixels() const
{
    const Rect L = uprightImageFrame();
    if (!(scale_ > 0))
        return Rect();
    return Rect((cropFrame_.minX() - L.midX()) / scale_, (cropFrame_.minY() - L.midY()) / scale_,
                cropFrame_.width() / scale_, cropFrame_.height() / scale_);
}

void TKImageView::placeCropAtImagePixels(const Rect& pixels)
{
    if (!isCropOn_ || !(scale_ > 0))
        return;
    // A following crop ignores the saved pixels and is fitted to the photo as it now lies.
    if (cropFollowsImage_) {
        setCropFrame(fittedCropFrame());
        return;
    }
    const Rect L = uprightImageFrame();
    setCropFrame(Rect(L.midX() + pixels.minX() * scale_, L.midY() + pixels.minY() * scale_, pixels.width() * scale_,
                      pixels.height() * scale_));
}

// The corners must change together with cropFrame_, since the handle setters take their fixed
// point from them. lt_ and rt_ lie at the origin's y, whereas tEdgeRect and setTEdgePosition work
// at y plus height, so corner and edge names run opposite ways vertically.
void TKImageView::setCropFrame(const Rect& frame)
{
    cropFrame_ = frame;
    previousBoundsRect_ = bounds();
    const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    lt_ = {x, y};
    rt_ = {x + w, y};
    rb_ = {x + w, y + h};
    lb_ = {x, y + h};
}

// Resizes about the old centre: going from 100 to 60 points wide at x = 50 moves x to 70. Clearing
// cropFollowsImage_ makes a later keepCropInsideImage respect the typed size instead of fitting
// the crop anew.
void TKImageView::setCropSize(Size pixels)
{
    const Size size{pixels.width * scale_, pixels.height * scale_};
    const Rect old = cropFrame_;
    Rect typed(old.origin.x + (old.size.width - size.width) / 2, old.origin.y + (old.size.height - size.height) / 2,
               size.width, size.height);
    // A size larger than the photo leaves no rectangle to cut: the largest that fits is taken.
    if (imageRef_ && scale_ > 0)
        typed = cropBounds().pulledInside(typed, cropKeepsAspect());
    cropFollowsImage_ = false;
    setCropFrame(typed);
    cropLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
}

// Clamping at zero comes before the cast because converting a negative double to an unsigned type
// is undefined.
unsigned long TKImageView::cropWidthInPixels() const
{
    return scale_ > 0 ? (unsigned long)std::max(0.0, roundF(cropFrame_.size.width / scale_)) : 0;
}

unsigned long TKImageView::cropHeightInPixels() const
{
    return scale_ > 0 ? (unsigned long)std::max(0.0, roundF(cropFrame_.size.height / scale_)) : 0;
}

// --- Hit rectangles ----------------------------------------------------------------------

Rect TKImageView::ltCornerRect() const { return Rect(lt_.x - 10, lt_.y - 10, 20, 20); }
// The hit squares are in view points and not multiplied by scale_, so handles stay equally easy to
// grab at every zoom.
Rect TKImageView::rtCornerRect() const { return Rect(rt_.x - 10, rt_.y - 10, 20, 20); }
Rect TKImageView::rbCornerRect() const { return Rect(rb_.x - 10, rb_.y - 10, 20, 20); }
Rect TKImageView::lbCornerRect() const { return Rect(lb_.x - 10, lb_.y - 10, 20, 20); }

Rect TKImageView::lEdgeRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 10, c.origin.y - 10, 20, c.size.height - 10);
}

Rect TKImageView::rEdgeRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + c.size.width - 10, c.origin.y + 10, 20, c.size.height - 10);
}

Rect TKImageView::bEdgeRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + 10, c.origin.y - 10, c.size.width - 10, 20);
}

Rect TKImageView::tEdgeRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 10, c.origin.y + c.size.height - 10, c.size.width - 10, 20);
}

// The rotate strips lie 10 to 30 points outside the crop, clear of the corner squares, and run
// along a sixth of the side. For a crop 600 wide this one spans from 30 points left of the corner
// to 100 points right of it.
Rect TKImageView::topLeftRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 30, c.origin.y + c.size.height + 10, c.size.width / 6 + 30, 20);
}

Rect TKImageView::leftTopRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 30, c.origin.y + c.size.height - c.size.height / 6, 20, c.size.height / 6 + 40);
}

Rect TKImageView::leftBottomRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 30, c.origin.y - 30, 20, c.size.height / 6 + 40);
}

Rect TKImageView::bottomLeftRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x - 30, c.origin.y - 30, c.size.width / 6 + 30, 20);
}

Rect TKImageView::bottomRightRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + c.size.width - c.size.width / 6, c.origin.y - 30, c.size.width / 6 + 30, 20);
}

Rect TKImageView::rightBottomRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + c.size.width + 10, c.origin.y - 30, 20, c.size.height / 6 + 40);
}

// Ends 10 points past the right side, exactly where rightTopRotateRect begins, so the two strips
// meet without overlapping.
Rect TKImageView::topRightRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + c.size.width - c.size.width / 6, c.origin.y + c.size.height + 10, c.size.width / 6 + 10,
                20);
}

Rect TKImageView::rightTopRotateRect() const
{
    const Rect& c = cropFrame_;
    return Rect(c.origin.x + c.size.width + 10, c.origin.y + c.size.height - c.size.height / 6, 20,
                c.size.height / 6 + 30);
}

void TKImageView::addTLRotateCursorRect()
{
    addCursorRect(topLeftRotateRect(), tlRotateCursor_);
    addCursorRect(leftTopRotateRect(), tlRotateCursor_);
}

void TKImageView::addBLRotateCursorRect()
{
    addCursorRect(leftBottomRotateRect(), blRotateCursor_);
    addCursorRect(bottomLeftRotateRect(), blRotateCursor_);
}

void TKImageView::addBRRotateCursorRect()
{
    addCursorRect(rightBottomRotateRect(), brRotateCursor_);
    addCursorRect(bottomRightRotateRect(), brRotateCursor_);
}

void TKImageView::addTRRotateCursorRect()
{
    addCursorRect(topRightRotateRect(), trRotateCursor_);
    addCursorRect(rightTopRotateRect(), trRotateCursor_);
}

// --- Aspect choices ----------------------------------------------------------------------

void TKImageView::setProportionsConstrain(int value)
{
    // Stored before anything else because cropKeepsAspect and fittedCropFrame read it further
    // down.
    proportionsConstrain_ = value;
    switch (value) {
    // Only the text changes; the old aspect stays stored but has no effect while the number is 0.
    case 0: proportionsConstrainText_ = QStringLiteral("?:?"); break;
    case 1: proportionsConstrainText_ = QStringLiteral("1:1"); proportionsConstrainAspect_ = {1, 1}; break;
    case 2: proportionsConstrainText_ = QStringLiteral("2:3"); proportionsConstrainAspect_ = {2, 3}; break;
    case 3: proportionsConstrainText_ = QStringLiteral("3:2"); proportionsConstrainAspect_ = {3, 2}; break;
    case 4: proportionsConstrainText_ = QStringLiteral("3:4"); proportionsConstrainAspect_ = {3, 4}; break;
    case 5: proportionsConstrainText_ = QStringLiteral("4:3"); proportionsConstrainAspect_ = {4, 3}; break;
    case 6: proportionsConstrainText_ = QStringLiteral("9:16"); proportionsConstrainAspect_ = {9, 16}; break;
    case 7: proportionsConstrainText_ = QStringLiteral("16:9"); proportionsConstrainAspect_ = {16, 9}; break;
    case 8:
        proportionsConstrainText_ = QStringLiteral("Image Size");
        proportionsConstrainAspect_ = {correctedSize_.width, correctedSize_.height};
        break;
    // An unknown number keeps the previous text and aspect, yet still counts as a constraint
    // because it is not 0.
    default: break;
    }
    if (value != 0 && cropKeepsAspect() && imageRef_ && scale_ > 0) {
        // The largest rectangle of that shape inside the photo (as turned), on its centre.
        cropFollowsImage_ = true;
        setCropFrame(fittedCropFrame());
    } else {
        // Without a usable aspect the crop keeps its size and moves to the photo's centre.
        const Rect image = imageLayer()->frame();
        Rect c = cropFrame_;
        c.origin = {image.midX() - c.size.width / 2, image.midY() - c.size.height / 2};
        if (imageRef_ && scale_ > 0)
            c = cropBounds().pulledInside(c, cropKeepsAspect());
        setCropFrame(c);
        // The crop goes on following the photo only if centring happened to produce exactly the
        // fitted rectangle.
        cropFollowsImage_ = imageRef_ && c == fittedCropFrame();
    }
    validateCropButton();
    cropLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
}

// Handles above 3 are the edges. Under an aspect choice they are refused and their setters return
// with the crop unchanged; the rectangle itself plays no part.
bool TKImageView::isCropRectValid(const Rect&) const
{
    return !(proportionsConstrain_ != 0 && cropDragCornerIndex_ > 3);
}

// The aspect decides which side leads. For 16:9 the width does, so 320 x 100 becomes 320 x 180;
// for 2:3 the height does, so 90 x 300 becomes 200 x 300. The minimum side is left to
// cleanUpCropSize.
Size TKImageView::calcConstrainedSize(const Rect& rect) const
{
    double w = rect.size.width, h = rect.size.height;
    if (proportionsConstrain_ != 0) {
        const double r = float(proportionsConstrainAspect_.x / proportionsConstrainAspect_.y);
        if (r >= 1)
            h = w / r;
        else
            w = r * h;
    } else if (scale_ > 0) {
        // With no aspect each side is capped on its own, so one reaching the maximum leaves the
        // other alone.
        const double m = maxCropWidthHeight_;
        if (roundF(w / scale_) > m)
            w = m * scale_;
        if (roundF(h / scale_) > m)
            h = m * scale_;
    }
    return {w, h};
}

// A crop that misses the photo gives false, and one that covers it all gives true only for a turn
// or flip with haveChanges_ set. This also writes state: with no turn or flip, haveChanges_ is
// cleared.
void TKImageView::validateCropButton()
{
    const Rect c = cropFrame_;
    const Rect f = imageLayer()->frame();
    const bool contains = c.contains(f);
    bool state;
    if (!contains && !c.intersects(f)) {
        state = false;
    } else if (long(rotationAngle()) % 360 != 0 || isFlippedHorizontal_ || isFlippedVertical_) {
        state = haveChanges_ ? true : !contains;
    } else {
        state = !contains;
        haveChanges_ = false;
    }
    if (delegate_)
        delegate_->setStateForCropButton(state);
}

// --- Moving one handle -------------------------------------------------------------------

void TKImageView::setLtCornerPosition(Point p)
{
    // Every corner setter holds the opposite corner still and measures the final size back from
    // it. With rb_ at (300, 200) and p at (100, 80), a 1:1 choice turns 200 x 120 into 200 x 200,
    // so the corner ends at y = 0 rather than under the pointer.
    const Rect proposed(p.x, p.y, rb_.x - p.x, rb_.y - p.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(rb_.x - s.width, rb_.y - s.height, s.width, s.height));
}

void TKImageView::setRtCornerPosition(Point p)
{
    const Rect proposed(lb_.x, p.y, p.x - lb_.x, lb_.y - p.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(lb_.x, lb_.y - s.height, s.width, s.height));
}

void TKImageView::setRbCornerPosition(Point p)
{
    const Rect proposed(lt_.x, lt_.y, p.x - lt_.x, p.y - lt_.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(lt_.x, lt_.y, s.width, s.height));
}

void TKImageView::setLbCornerPosition(Point p)
{
    const Rect proposed(p.x, rt_.y, rt_.x - p.x, p.y - rt_.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(rt_.x - s.width, rt_.y, s.width, s.height));
}

void TKImageView::setLEdgePosition(Point p)
{
    const Rect proposed(p.x, rt_.y, rt_.x - p.x, cropFrame_.size.height);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    // The origin is derived from the right side because the width may have been capped; using p.x
    // would let the fixed side drift.
    setCropFrame(Rect(rt_.x - s.width, rt_.y, s.width, s.height));
}

void TKImageView::setREdgePosition(Point p)
{
    const Rect proposed(lb_.x, cropFrame_.origin.y, p.x - lb_.x, cropFrame_.size.height);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(cropFrame_.origin.x, cropFrame_.origin.y, s.width, s.height));
}

void TKImageView::setTEdgePosition(Point p)
{
    const Rect proposed(cropFrame_.origin.x, cropFrame_.origin.y, cropFrame_.size.width, p.y - cropFrame_.origin.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(rt_.x - s.width, cropFrame_.origin.y, s.width, s.height));
}

void TKImageView::setBEdgePosition(Point p)
{
    const Rect proposed(cropFrame_.origin.x, p.y, cropFrame_.size.width, lb_.y - p.y);
    if (!isCropRectValid(proposed))
        return;
    const Size s = calcConstrainedSize(proposed);
    setCropFrame(Rect(cropFrame_.origin.x, lb_.y - s.height, s.width, s.height));
}

// --- Drags -------------------------------------------------------------------------------

void TKImageView::dragCropHandle(Point pointer)
{
    // Adds the pointer's travel since the click to the handle's starting point, so a handle
    // grabbed off its centre does not jump.
    Point t{startCropPoint_.x + (pointer.x - clickPoint_.x) - originalOrigin_.x,
            startCropPoint_.y + (pointer.y - clickPoint_.y) - originalOrigin_.y};
    const Rect vf = frame();
    const double bottom = appBottomContentViewHeight();
    if (t.x - 5 < vf.minX())
        t.x = 5;
    if (t.x > vf.width() - 5)
        t.x = vf.width() - 5;
    if (t.y - 5 < bottom + bounds().minY())
        t.y = bottom + 5;
    if (t.y > vf.height() - 5)
        t.y = vf.height() - 5;
    // This numbering is shared: isCropRectValid treats 4 and up as edges, and cleanUpCropSize uses
    // 0 to 3 to choose which corner stays still.
    switch (cropDragCornerIndex_) {
    case 0: setLtCornerPosition(t); break;
    case 1: setRtCornerPosition(t); break;
    case 2: setRbCornerPosition(t); break;
    case 3: setLbCornerPosition(t); break;
    case 4: setLEdgePosition(t); break;
    case 5: setREdgePosition(t); break;
    case 6: setTEdgePosition(t); break;
    case 7: setBEdgePosition(t); break;
    default: break;
    }
}

// Unlike cropFrameWithinLimits, which works about the centre, this keeps the corner opposite the
// dragged one in place. At scale 1, a height of 30 at y = 100 dragged by handle 0 becomes 40 at y
// = 90, and the far side stays at 130.
void TKImageView::cleanUpCropSize()
{
    const int index = cropDragCornerIndex_;
    Rect c = cropFrame_;
    // Minimum height.
    if (c.size.height < 40 * scale_) {
        const double oldH = c.size.height;
        c.size.height = 40 * scale_;
        if (index == 0 || index == 1)
            c.origin.y += oldH - c.size.height;
        setCropFrame(c);
    }
    // Maximum side: the image's diagonal.
    const double M = float(maxCropSide() * scale_);
    double w = c.size.width, h = c.size.height;
    if (h >= M || w >= M) {
        const double oldW = w, oldH = h;
        const Point a = proportionsConstrainAspect_;
        // An aspect with a zero side (the own aspect of an empty image) constrains nothing.
        const bool constrained = proportionsConstrain_ != 0 && a.x > 0 && a.y > 0;
        if (h > w) {
            h = M;
            w = constrained ? a.x * M / a.y : std::min(M, w);
        } else if (w > h) {
            w = M;
            h = constrained ? a.y * M / a.x : std::min(M, h);
        } else {
            w = h = M;
        }
        // Handles 0 and 3 move the origin's x, 0 and 1 its y, so for these the origin must absorb
        // the lost size.
        if (index == 0 || index == 3)
            c.origin.x += oldW - w;
        if (index == 0 || index == 1)
            c.origin.y += oldH - h;
        c.size = {w, h};
        setCropFrame(c);
    }
    // Minimum width.
    if (c.size.width < 40 * scale_) {
        // Coming last, the minimum width wins over the aspect: 9:16 with M = 60 leaves 33.75,
        // which at scale 1 is raised to 40.
        const double oldW = c.size.width;
        c.size.width = 40 * scale_;
        if (index == 0 || index == 3)
            c.origin.x += oldW - c.size.width;
        setCropFrame(c);
    }
    cropLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
}

// Moves the crop without resizing it, bounded by the view and not by the photo; limitedCropFrame
// pulls it inside when it is applied.
void TKImageView::moveCropFrame(Point pointer)
{
    Point o{startCropPoint_.x + (pointer.x - clickPoint_.x) - originalOrigin_.x,
            startCropPoint_.y + (pointer.y - clickPoint_.y) - originalOrigin_.y};
    const Rect vf = frame();
    const double bottom = appBottomContentViewHeight();
    const double w = cropFrame_.size.width, h = cropFrame_.size.height;
    if (o.x - 5 < vf.minX())
        o.x = 5;
    if (o.y - 5 < bottom + bounds().minY())
        o.y = bottom + 5;
    // The far limits are tested last and so win for a crop larger than the view: 900 wide in a
    // view of 805 ends at x = -100.
    if (o.x + w > vf.width() - 5)
        o.x = vf.width() - 5 - w;
    if (o.y + h > vf.height() - 5)
        o.y = vf.height() - 5 - h;
    setCropFrame(Rect(o, {w, h}));
    cropLayer()->setNeedsDisplay();
    setNeedsDisplay(true);
}
