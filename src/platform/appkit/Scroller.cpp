/*
 * Maps a value and a proportion, both clamped to 0 to 1, to the geometry of a scroll bar, and
 * mouse input back to values and actions. Drawing, hit testing and the start of a drag share
 * rectForPart, which splits the slot into the knob and a page area on either side.
 * checkSpaceForParts decides whether those parts exist; without them only the slot is drawn and
 * presses do nothing.
 */
#include "platform/appkit/Scroller.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr double kMinimumKnobLength = 18.0;
}

Scroller::Scroller(const Rect& frame) : Control(frame)
{
    setContinuous(true);
    checkSpaceForParts();
}

void Scroller::setKnobProportion(double proportion)
{
    knobProportion_ = std::clamp(proportion, 0.0, 1.0);
    checkSpaceForParts();
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double value)
{
    Control::setDoubleValue(std::clamp(value, 0.0, 1.0));
}

void Scroller::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    checkSpaceForParts();
}

// The parts need an enabled scroller, a slot of at least 18 points and a proportion strictly
// between 0 and 1: 0.25 on 100 points gives a knob, 0 or 1 gives none.
void Scroller::checkSpaceForParts()
{
    const Rect b = bounds();
    const double length = isHorizontal() ? b.width() : b.height();
    const bool room = length >= kMinimumKnobLength && knobProportion_ > 0.0 && knobProportion_ < 1.0;
    usableParts_ = isEnabled() && room ? UsableScrollerParts::AllScrollerParts : UsableScrollerParts::NoScrollerParts;
}

// A slot of 200 with proportion 0.05 would give 10, so the knob is raised to 18; the outer min
// keeps it inside a shorter slot.
double Scroller::knobLength() const
{
    const double slot = isHorizontal() ? bounds().width() : bounds().height();
    return std::min(slot, std::max(kMinimumKnobLength, slot * knobProportion_));
}

Rect Scroller::rectForPart(ScrollerPart part) const
{
    const Rect b = bounds();
    const bool horizontal = isHorizontal();
    const double slot = horizontal ? b.width() : b.height();
    const double knob = knobLength();
    // The value scales only the room the knob leaves free. With a slot of 200, a knob of 50 and
    // value 0.5, start is 75, so the page areas cover 0 to 75 and 125 to 200.
    const double start = (slot - knob) * doubleValue();
    auto span = [&](double from, double length) {
        return horizontal ? Rect(b.minX() + from, b.minY(), length, b.height())
                          : Rect(b.minX(), b.minY() + from, b.width(), length);
    };
    switch (part) {
    case ScrollerPart::KnobSlot: return b;
    case ScrollerPart::Knob:
        return usableParts_ == UsableScrollerParts::AllScrollerParts ? span(start, knob) : Rect();
    case ScrollerPart::DecrementPage:
        return usableParts_ == UsableScrollerParts::AllScrollerParts ? span(0, start) : Rect();
    case ScrollerPart::IncrementPage:
        return usableParts_ == UsableScrollerParts::AllScrollerParts ? span(start + knob, slot - start - knob) : Rect();
    default: return Rect();
    }
}

ScrollerPart Scroller::testPart(Point pointInView) const
{
    for (ScrollerPart part : {ScrollerPart::Knob, ScrollerPart::DecrementPage, ScrollerPart::IncrementPage}) {
        const Rect r = rectForPart(part);
        if (!r.isEmpty() && mouseInRect(pointInView, r))
            return part;
    }
    return ScrollerPart::NoPart;
}

void Scroller::drawRect(const Rect&)
{
    drawKnobSlotInRect(rectForPart(ScrollerPart::KnobSlot), false);
    if (usableParts_ == UsableScrollerParts::AllScrollerParts)
        drawKnob();
}

void Scroller::drawKnobSlotInRect(const Rect& slotRect, bool)
{
    Color::deviceWhite(0.16).fillRect(slotRect);
}

void Scroller::drawKnob()
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const Rect knob = rectForPart(ScrollerPart::Knob).insetBy(2, 2);
    QPainter& painter = context->painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::deviceWhite(0.45).qColor());
    const double radius = std::min(knob.width(), knob.height()) / 2;
    painter.drawRoundedRect(GraphicsContext::toQt(knob), radius, radius);
    painter.restore();
}

void Scroller::mouseDown(const Event& event)
{
    if (!isEnabled() || usableParts_ != UsableScrollerParts::AllScrollerParts)
        return;
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    hitPart_ = testPart(p);
    if (hitPart_ == ScrollerPart::Knob) {
        draggingKnob_ = true;
        // Keeps the pointer's distance from the knob's start, so the knob does not jump when
        // dragged: a knob at 75 pressed at 90 gives 15.
        grabOffset_ = along(p) - along(rectForPart(ScrollerPart::Knob).origin);
        return;
    }
    // A page click leaves the value alone; the action's receiver reads the direction from hitPart,
    // which stays set until mouseUp.
    if (hitPart_ != ScrollerPart::NoPart)
        sendAction();
}

void Scroller::mouseDragged(const Event& event)
{
    if (!draggingKnob_)
        return;
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    const double travel = (isHorizontal() ? bounds().width() : bounds().height()) - knobLength();
    if (travel <= 0.0)
        return;
    // With that offset of 15 and a travel of 150, dragging to 110 gives start 95 and a value of
    // about 0.63.
    const double start = along(p) - grabOffset_ - along(bounds().origin);
    const double value = std::clamp(start / travel, 0.0, 1.0);
    if (value == doubleValue())
        return;
    setDoubleValue(value);
    hitPart_ = ScrollerPart::Knob;
    if (isContinuous())
        sendAction();
}

void Scroller::mouseUp(const Event&)
{
    // The action goes out before hitPart_ is cleared, so its receiver still sees Knob.
    if (draggingKnob_ && !isContinuous())
        sendAction();
    draggingKnob_ = false;
    hitPart_ = ScrollerPart::NoPart;
}
