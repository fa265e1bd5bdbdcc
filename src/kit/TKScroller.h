#pragma once

#include "platform/appkit/Scroller.h"

#include <QPointer>

class ImageView;

// The image-skinned scroll bar of the paint canvas: a three-part slot ("scroll_bar_…") and
// knob ("scroll_btn_…", "…_vert" when vertical), no arrows, 13 points thick. Tracking, knob
// arithmetic and the action are the platform scroller's. Main thread only.
class TKScroller : public Scroller
{
public:
    static double scrollerWidth() { return 13.0; }
    static double scrollerWidthForControlSize(int) { return 13.0; }

    explicit TKScroller(const Rect& frame = Rect());

    double scrollerWidthForInstance() const override { return scrollerWidth(); }

    // The set-up of a scroller laid out by a window's designer: 27 points thick, with the
    // "scroll_back" image behind it while it is disabled. Scrollers made in code skip it.
    void awakeFromNib();
    ImageView* backSubview() const { return backSubview_; }

    void drawRect(const Rect& dirtyRect) override;
    void drawKnobSlot();
    void drawKnobSlotInRect(const Rect& slotRect, bool highlight) override;
    void drawKnob() override;
    // No arrows: their parts are only painted over with the clear colour.
    void drawArrowHighlight(int arrow, bool highlight);
    void checkSpaceForParts() override;

private:
    void drawSlotImage(const Rect& rect) const;
    void updateBackSubview();

    QPointer<ImageView> backSubview_; // kept alive by the view tree
};
