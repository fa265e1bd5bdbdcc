#pragma once

#include "platform/appkit/Control.h"

enum class ScrollerPart { NoPart, DecrementPage, Knob, IncrementPage, DecrementLine, IncrementLine, KnobSlot };
enum class UsableScrollerParts { NoScrollerParts, OnlyScrollerArrows, AllScrollerParts };

// A scroll bar: a knob of `knobProportion` of the slot's length at `doubleValue` (0 at the
// left or top, 1 at the right or bottom). Dragging the knob changes the value and sends the
// action on every move; a click in the slot beside it sends the action with hitPart saying
// which page. No arrows. The scroller is flipped, as the system's is. Subclasses restyle it
// through drawKnobSlotInRect and drawKnob.
class Scroller : public Control
{
public:
    static double scrollerWidth() { return 15.0; }

    explicit Scroller(const Rect& frame = Rect());
    AccessibleKind accessibleKind() const override { return AccessibleKind::ScrollBar; }

    bool isFlipped() const override { return true; }
    bool isHorizontal() const { return bounds().width() > bounds().height(); }
    // The thickness this scroller asks for (subclasses answer their own).
    virtual double scrollerWidthForInstance() const { return scrollerWidth(); }

    double knobProportion() const { return knobProportion_; }
    void setKnobProportion(double proportion);
    void setDoubleValue(double value) override;

    ScrollerPart hitPart() const { return hitPart_; }
    UsableScrollerParts usableParts() const { return usableParts_; }
    virtual void checkSpaceForParts();
    Rect rectForPart(ScrollerPart part) const;
    ScrollerPart testPart(Point pointInView) const;

    void drawRect(const Rect& dirtyRect) override;
    virtual void drawKnobSlotInRect(const Rect& slotRect, bool highlight);
    virtual void drawKnob();

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void setEnabled(bool enabled) override;

private:
    double knobLength() const;
    double along(Point p) const { return isHorizontal() ? p.x : p.y; }

    double knobProportion_ = 0.0;
    ScrollerPart hitPart_ = ScrollerPart::NoPart;
    UsableScrollerParts usableParts_ = UsableScrollerParts::NoScrollerParts;
    double grabOffset_ = 0.0;
    bool draggingKnob_ = false;
};
