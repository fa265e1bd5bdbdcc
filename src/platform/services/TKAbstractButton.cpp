/*
 * Turns pointer events into a pressed look, an optional toggle and one action. The mouse handlers
 * and setters change the flags, images or title and ask for a redraw; drawRect() then picks the
 * picture through currentImage() and centres the title over it. `pressed_` lasts only while the
 * mouse is held, whereas `pushed_` is the lasting state that a toggle flips.
 */
#include "platform/services/TKAbstractButton.h"

#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/TrackingArea.h"

#include <atomic>

namespace {

// The offset every button's title starts with; the application sets it once at launch.
std::atomic<double> sharedTextOffset{0.0};

} // namespace

// The offset is copied here, so a later change of the shared one leaves this button alone. The
// virtual call in the body runs this class's version, even for a derived object.
TKAbstractButton::TKAbstractButton(const Rect& frame) : Control(frame), defaultTextOffset_(sharedTextOffset.load())
{
    updateTrackingAreas();
}

void TKAbstractButton::setDefaultTextOffset(Size offset)
{
    sharedTextOffset = offset.height;
}

TKAbstractButton::~TKAbstractButton() = default;

void TKAbstractButton::setDefaultTextOffset(double offset)
{
    defaultTextOffset_ = offset;
    setNeedsDisplay(true);
}

void TKAbstractButton::setTitle(const std::string& title)
{
    title_ = title;
    setNeedsDisplay(true);
}

void TKAbstractButton::setNormalStateImage(PicturePtr image)
{
    normalImage_ = std::move(image);
    setNeedsDisplay(true);
}

void TKAbstractButton::setPushedStateImage(PicturePtr image)
{
    pushedImage_ = std::move(image);
    setNeedsDisplay(true);
}

void TKAbstractButton::setMouseOverImage(PicturePtr image)
{
    mouseOverImage_ = std::move(image);
    setNeedsDisplay(true);
}

void TKAbstractButton::setPushed(bool pushed)
{
    if (pushed_ == pushed)
        return;
    pushed_ = pushed;
    setNeedsDisplay(true);
}

void TKAbstractButton::setEnabled(bool enabled)
{
    // Set again as it is (the crop tool does on every pointer step), it is not drawn again.
    if (enabled == isEnabled())
        return;
    Control::setEnabled(enabled);
    // Disabling drops a press in progress, so the mouse-up that follows sends no action even if
    // the button is enabled again by then.
    if (!enabled) {
        pressed_ = false;
        mouseOver_ = false;
    }
    setNeedsDisplay(true);
}

PicturePtr TKAbstractButton::currentImage() const
{
    // A state without its image falls through to the next test: a pressed button lacking a pushed
    // image shows the pointer-over one if it can. The result may be null, which drawRect() allows
    // for.
    if ((pushed_ || pressed_) && pushedImage_)
        return pushedImage_;
    if (mouseOver_ && mouseOverImage_)
        return mouseOverImage_;
    return normalImage_;
}

bool TKAbstractButton::isInside(const Event& event) const
{
    // The event's position is in window coordinates and bounds() in the view's own, hence the
    // conversion.
    return mouseInRect(convertPointFromView(event.locationInWindow(), nullptr), bounds());
}

void TKAbstractButton::mouseDown(const Event& event)
{
    if (!isEnabled() || !isInside(event))
        return;
    pressed_ = true;
    setNeedsDisplay(true);
}

void TKAbstractButton::mouseDragged(const Event& event)
{
    if (!isEnabled())
        return;
    // While the mouse is held, the pressed look follows the pointer out of the button and back in;
    // a redraw is asked for only when it changes.
    const bool inside = isInside(event);
    if (pressed_ != inside && (pressed_ || inside)) {
        pressed_ = inside;
        setNeedsDisplay(true);
    }
}

bool TKAbstractButton::accessiblePress()
{
    // Assistive tools have no pointer, so this skips the pressed state and the inside test but
    // otherwise ends as mouseUp() does.
    if (!isEnabled())
        return false;
    if (behavior_ == TKButtonBehaviorToggle)
        setPushed(!pushed_);
    sendAction();
    return true;
}

void TKAbstractButton::mouseUp(const Event& event)
{
    // The press is remembered before it is cleared, so the button returns to its released look
    // even when the click is then rejected.
    const bool wasPressed = pressed_;
    pressed_ = false;
    setNeedsDisplay(true);
    if (!wasPressed || !isEnabled() || !isInside(event))
        return;
    // The toggle comes before the action, so the receiver already reads the new value from
    // pushed().
    if (behavior_ == TKButtonBehaviorToggle)
        setPushed(!pushed_);
    sendAction();
}

void TKAbstractButton::mouseEntered(const Event&)
{
    // The mouseOver_ test keeps a repeated enter event from running the callback twice.
    if (!isEnabled() || mouseOver_)
        return;
    mouseOver_ = true;
    setNeedsDisplay(true);
    if (enteredCallback_)
        enteredCallback_(this);
}

void TKAbstractButton::mouseExited(const Event&)
{
    if (!mouseOver_)
        return;
    mouseOver_ = false;
    setNeedsDisplay(true);
    if (exitedCallback_)
        exitedCallback_(this);
}

void TKAbstractButton::updateTrackingAreas()
{
    // One tracking area serves the button's whole life; further calls add no second one, which
    // would double the enter and exit events.
    if (trackingArea_)
        return;
    trackingArea_ = std::make_shared<TrackingArea>(
        Rect(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways | TrackingArea::InVisibleRect, this);
    addTrackingArea(trackingArea_);
}

void TKAbstractButton::drawRect(const Rect&)
{
    const Rect area = bounds();
    // A button that cannot act shows so: its face faded into the background, the title grey
    // but legible on it.
    if (const PicturePtr image = currentImage())
        image->drawInRect(area, Rect(), CompositingOperation::SourceOver, isEnabled() ? 1.0 : 0.3);
    if (title_.empty())
        return;
    TextAttributes attributes;
    attributes.font = font();
    if (!isEnabled())
        attributes.foregroundColor = Color::deviceWhite(0.62);
    const AttributedString text(title_, attributes);
    const Size size = text.size();
    // Half the spare room goes on each side, then the offset shifts the title vertically. In a 100
    // by 24 button at the origin, a 40 by 14 title with offset 1 is drawn at (30, 6).
    text.drawAtPoint({area.origin.x + (area.size.width - size.width) / 2,
                      area.origin.y + (area.size.height - size.height) / 2 + defaultTextOffset_});
}
