/*
 * Lets the user drag three knobs along a track and keeps a value for each. The outer two hold
 * fractions of the track, and the centre one holds a fraction of the distance between them, so it
 * moves along when either is dragged. A press picks the knob, press and drag turn the pointer
 * position into a value, and all three knobs are then placed from the stored values; release ends
 * the drag.
 */
#include "editor/HistogramSlider.h"

#include "platform/appkit/Animator.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Picture.h"

#include <algorithm>
#include <cmath>

namespace {

// The lower bound is tested first and the bounds may cross, which std::clamp does not allow.
double limited(double x, double lower, double upper)
{
    if (lower > x)
        return lower;
    if (x > upper)
        return upper;
    return x;
}

} // namespace

HistogramSlider::HistogramSlider(const Rect& frame) : View(frame)
{
    const double width = frame.size.width;
    auto makeKnob = [this](double x) {
        auto* knob = new ImageView(Rect(x, 0, kKnobWidth, kKnobHeight), Picture::imageNamed("adj_mid"));
        addSubview(knob);
        return knob;
    };
    leftKnob_ = makeKnob(0);
    rightKnob_ = makeKnob(width - kKnobWidth);
    centerKnob_ = makeKnob(width / 2 - kKnobWidth / 2);
}

double HistogramSlider::valueForXPosition(double x) const
{
    if (!selectedKnob_)
        return 0.0;
    const double k = selectedKnob_->frame().size.width;
    const double width = frame().size.width;
    // The pointer marks the knob's centre, so it runs from k / 2 to width - k / 2. With k 10 and
    // width 210, x 60 gives (60 - 5) / 200 = 0.275. The limits against the other knob keep the two
    // origins at least one and a half knob widths apart.
    if (selectedKnob_ == leftKnob_)
        return (limited(x, k / 2, rightKnob_->frame().origin.x - k) - k / 2) / (width - k);
    if (selectedKnob_ == rightKnob_)
        return (limited(x, leftKnob_->frame().origin.x + 2 * k, width - k / 2) - k / 2) / (width - k);
    const double lo = leftKnob_->frame().origin.x + k / 2;
    const double hi = rightKnob_->frame().origin.x + k / 2;
    // With no distance between the outer knobs the division has no meaning, so the centre value
    // stays as it was.
    if (!(hi > lo))
        return centerKnobValue_;
    return std::clamp((limited(x, lo, hi) - lo) / (hi - lo), 0.1, 0.9);
}

void HistogramSlider::setSelectedKnobValue(double value)
{
    if (selectedKnob_ == leftKnob_)
        leftKnobValue_ = value;
    else if (selectedKnob_ == rightKnob_)
        rightKnobValue_ = value;
    else if (selectedKnob_ == centerKnob_)
        centerKnobValue_ = value;
}

void HistogramSlider::validateKnobPositionsAnimated(bool animated)
{
    // Outside a drag no knob is selected, and the left one supplies the width.
    const double k = (selectedKnob_ ? selectedKnob_ : leftKnob_)->frame().size.width;
    const double range = frame().size.width - k;
    auto place = [animated](ImageView* knob, double x) {
        Rect f = knob->frame();
        f.origin.x = x;
        if (animated)
            knob->animator().setFrame(f);
        else
            knob->setFrame(f);
    };
    const double leftX = leftKnobValue_ * range + k / 2 - leftKnob_->frame().size.width / 2;
    const double rightX = rightKnobValue_ * range + k / 2 - rightKnob_->frame().size.width / 2;
    place(leftKnob_, leftX);
    place(rightKnob_, rightX);
    // Placed from the new outer positions, not from the knobs' frames, which may still be
    // animating.
    place(centerKnob_, leftX + (rightX - leftX) * centerKnobValue_);
}

void HistogramSlider::mouseDown(const Event& event)
{
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    for (ImageView* knob : {leftKnob_, rightKnob_, centerKnob_}) {
        if (knob->frame().contains(p)) {
            // The selection must come first, since both calls below work on the selected knob.
            // Where knobs overlap, the left wins over the right and the right over the centre. The
            // pressed knob centres itself on the pointer, within its limits.
            selectedKnob_ = knob;
            setSelectedKnobValue(valueForXPosition(p.x));
            validateKnobPositionsAnimated(false);
            return;
        }
    }
}

void HistogramSlider::mouseDragged(const Event& event)
{
    if (!selectedKnob_)
        return;
    setSelectedKnobValue(valueForXPosition(convertPointFromView(event.locationInWindow(), nullptr).x));
    validateKnobPositionsAnimated(false);
}

void HistogramSlider::mouseUp(const Event&)
{
    selectedKnob_ = nullptr;
}

HistogramView::HistogramView(const Rect& frame) : View(frame)
{
    // The slider spans the full width and a third of the height, rounded to a whole number: 100
    // gives 33.
    histogramSlider_ = new HistogramSlider(
        Rect(0, 0, frame.size.width, std::round(static_cast<float>(frame.size.height / 3))));
    addSubview(histogramSlider_);
}
