/*
 * Paints a scroll bar from three-part images, choosing the set by orientation. A full redraw
 * paints the slot first and the knob over it, both at the rectangles the base class computes. A
 * scroller that went through awakeFromNib also has a background image view, shown only while the
 * scroller is disabled. Its visibility is brought up to date at set-up, when the slot is drawn
 * through drawKnobSlotInRect, and after the parts are laid out.
 */
#include "kit/TKScroller.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"

namespace {

void drawThreePartNamed(const Rect& rect, const char* start, const char* middle, const char* end, bool vertical)
{
    ImageDrawing::drawThreePartImage(rect, Picture::imageNamed(start), Picture::imageNamed(middle),
                                     Picture::imageNamed(end), vertical, CompositingOperation::SourceOver, 1.0);
}

} // namespace

TKScroller::TKScroller(const Rect& frame) : Scroller(frame)
{
}

// Call it once per scroller: each call adds another image view, and backSubview_ follows only the
// newest. The frame is set first so that the image view is made at the final thickness.
void TKScroller::awakeFromNib()
{
    Rect f = frame();
    if (isHorizontal())
        f.size.height = 27;
    else
        f.size.width = 27;
    setFrame(f);
    auto* back = new ImageView(Rect(0, 0, f.size.width, f.size.height), Picture::imageNamed("scroll_back"));
    back->setImageScaling(ImageScaling::AxesIndependently);
    back->setAutoresizingMask(ViewMinXMargin | ViewWidthSizable);
    addSubview(back);
    backSubview_ = back;
    updateBackSubview();
}

void TKScroller::updateBackSubview()
{
    // Null until awakeFromNib has run, so scrollers made in code pass through here unchanged.
    if (backSubview_)
        backSubview_->setHidden(isEnabled());
}

void TKScroller::drawRect(const Rect&)
{
    Color::clearColor().set();
    drawKnobSlot();
    drawKnob();
}

void TKScroller::drawSlotImage(const Rect& rect) const
{
    if (isHorizontal())
        drawThreePartNamed(rect, "scroll_bar_left", "scroll_bar_center", "scroll_bar_right", false);
    else
        drawThreePartNamed(rect, "scroll_bar_left_vert", "scroll_bar_center_vert", "scroll_bar_right_vert", true);
}

void TKScroller::drawKnobSlot()
{
    drawSlotImage(rectForPart(ScrollerPart::KnobSlot));
}

// Uses the caller's rectangle instead of asking for the slot part, and ignores the highlight flag.
void TKScroller::drawKnobSlotInRect(const Rect& slotRect, bool)
{
    updateBackSubview();
    drawSlotImage(slotRect);
}

void TKScroller::drawKnob()
{
    Rect knob = rectForPart(ScrollerPart::Knob);
    // An empty rectangle means there is no knob to show; the inset below would even make its
    // thickness negative.
    if (knob.isEmpty())
        return;
    if (isHorizontal()) {
        // One point is taken off each long side: a knob 13 thick is drawn 11 thick, centred in the
        // slot.
        knob.origin.y += 1;
        knob.size.height -= 2;
        drawThreePartNamed(knob, "scroll_btn_left", "scroll_btn_center", "scroll_btn_right", false);
    } else {
        knob.origin.x += 1;
        knob.size.width -= 2;
        drawThreePartNamed(knob, "scroll_btn_left_vert", "scroll_btn_center_vert", "scroll_btn_right_vert", true);
    }
}

// Both arguments are ignored, so one call handles both arrow parts, skipping an empty one.
void TKScroller::drawArrowHighlight(int, bool)
{
    const Color clear = Color::clearColor();
    auto paintOver = [&clear](const Rect& part, const Rect& inner) {
        if (part.isEmpty())
            return;
        clear.fillRect(part);
        clear.fillRect(inner);
    };
    const Rect increment = rectForPart(ScrollerPart::IncrementLine);
    paintOver(increment, Rect(increment.origin.x + 1, increment.origin.y + 2, increment.size.width - 2,
                              increment.size.height - 3));
    const Rect decrement = rectForPart(ScrollerPart::DecrementLine);
    paintOver(decrement, Rect(decrement.origin.x + 1, decrement.origin.y + 1, decrement.size.width - 2,
                              decrement.size.height - 1));
}

void TKScroller::checkSpaceForParts()
{
    // The base class goes first, so the background follows the enabled state as it stands after
    // the layout.
    Scroller::checkSpaceForParts();
    updateBackSubview();
}
