/*
 * Draws a push button and turns mouse, keyboard and accessibility input into clicks. A press
 * starts tracking, drags update the highlight, and a release inside the bounds ends in
 * performClick, the path shared by all three kinds of input. State and highlight together choose
 * between the normal and alternate title and image, which drawRect then paints. The setters for
 * appearance store their value and request a redraw.
 */
#include "platform/appkit/Button.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace {

// Natural alignment becomes centred here. The font and alignment are those at the time of the
// call, carried inside the returned string.
AttributedString plainTitle(const std::string& title, const Font& font, TextAlignment alignment)
{
    TextAttributes attributes;
    attributes.font = font;
    ParagraphStyle style;
    style.alignment = alignment == TextAlignment::Natural ? TextAlignment::Center : alignment;
    attributes.paragraphStyle = style;
    return AttributedString(title, attributes);
}

} // namespace

Button::Button(const Rect& frame) : Control(frame)
{
    setAlignment(TextAlignment::Center);
}

void Button::setTitle(const std::string& title)
{
    // The plain and attributed titles are set together, because drawing uses the attributed one
    // and accessibility asks the plain one first.
    title_ = title;
    attributedTitle_ = plainTitle(title, font(), alignment());
    setNeedsDisplay(true);
}

void Button::setAlternateTitle(const std::string& title)
{
    alternateTitle_ = title;
    attributedAlternateTitle_ = plainTitle(title, font(), alignment());
    setNeedsDisplay(true);
}

void Button::setAttributedTitle(const AttributedString& title)
{
    // Keeps the caller's attributes and derives the plain title from them, the reverse of
    // setTitle.
    attributedTitle_ = title;
    title_ = title.string();
    setNeedsDisplay(true);
}

void Button::setAttributedAlternateTitle(const AttributedString& title)
{
    attributedAlternateTitle_ = title;
    alternateTitle_ = title.string();
    setNeedsDisplay(true);
}

void Button::setImage(PicturePtr image)
{
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void Button::setAlternateImage(PicturePtr image)
{
    alternateImage_ = std::move(image);
    setNeedsDisplay(true);
}

void Button::setImagePosition(ImagePosition position)
{
    imagePosition_ = position;
    setNeedsDisplay(true);
}

void Button::setBordered(bool bordered)
{
    bordered_ = bordered;
    setNeedsDisplay(true);
}

bool Button::isInside(const Event& event) const
{
    // The event's location is in window coordinates and must be converted before it is compared
    // with the bounds.
    return mouseInRect(convertPointFromView(event.locationInWindow(), nullptr), bounds());
}

void Button::performClick()
{
    if (!isEnabled())
        return;
    // The state changes before the action is sent, so the receiver already reads the new one. The
    // momentary types keep their state, and for the others a state that is not OnState becomes
    // OnState.
    if (type_ != ButtonType::MomentaryPushIn && type_ != ButtonType::MomentaryChange)
        setState(state() == OnState ? OffState : OnState);
    sendAction();
}

Control::AccessibleKind Button::accessibleKind() const
{
    switch (type_) {
    case ButtonType::Switch: return AccessibleKind::CheckBox;
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle: return AccessibleKind::ToggleButton;
    case ButtonType::MomentaryPushIn:
    case ButtonType::MomentaryChange: break;
    }
    return AccessibleKind::PushButton;
}

QString Button::accessibleTitle() const
{
    if (!title_.empty())
        return QString::fromStdString(title_);
    if (!attributedTitle_.string().empty())
        return QString::fromStdString(attributedTitle_.string());
    return {};
}

bool Button::accessiblePress()
{
    // False tells the caller that no click took place.
    if (!isEnabled())
        return false;
    performClick();
    return true;
}

void Button::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    (void)event;
    // Drags and releases are ignored unless this is set, so a press on a disabled button has no
    // later effect.
    tracking_ = true;
    setHighlighted(true);
}

void Button::mouseDragged(const Event& event)
{
    if (!tracking_)
        return;
    // Leaving the button removes the highlight but not the tracking, so moving back in restores
    // it.
    setHighlighted(isInside(event));
}

void Button::mouseUp(const Event& event)
{
    if (!tracking_)
        return;
    // Tracking and highlight are cleared before the click, so the action runs with the button at
    // rest. The enabled state is tested again because it can change during the press.
    tracking_ = false;
    setHighlighted(false);
    if (isEnabled() && isInside(event))
        performClick();
}

bool Button::performKeyEquivalent(const Event& event)
{
    if (keyEquivalent_.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor() || event.type() != EventType::KeyDown)
        return false;
    // Other modifier bits are ignored, but these four must match exactly. With a mask of
    // CommandKeyMask, Command+Shift is rejected.
    constexpr std::uint64_t relevant = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    if ((event.modifierFlags() & relevant) != (keyEquivalentModifierMask_ & relevant))
        return false;
    // Either form of the typed characters may match, with or without the modifiers applied.
    if (event.charactersIgnoringModifiers() != keyEquivalent_ && event.characters() != keyEquivalent_)
        return false;
    performClick();
    return true;
}

// Toggle and Switch show the alternate when on or held, PushOnPushOff when on, and the momentary
// types while held. A missing alternate makes shownImage and shownTitle fall back to the normal
// one.
bool Button::showsAlternate() const
{
    switch (type_) {
    case ButtonType::Toggle:
    case ButtonType::Switch: return state() == OnState || isHighlighted();
    case ButtonType::MomentaryChange: return isHighlighted();
    case ButtonType::PushOnPushOff: return state() == OnState;
    case ButtonType::MomentaryPushIn: return isHighlighted();
    }
    return false;
}

PicturePtr Button::shownImage() const
{
    if (showsAlternate() && alternateImage_)
        return alternateImage_;
    return image_;
}

// Returns a reference to a member, so a caller that wants to alter the title must copy it first.
const AttributedString& Button::shownTitle() const
{
    if (showsAlternate() && !attributedAlternateTitle_.empty())
        return attributedAlternateTitle_;
    return attributedTitle_;
}

void Button::drawRect(const Rect&)
{
    // Bezel, image and title are painted in this order, so each lies over the one before.
    const Rect b = bounds();
    // A bordered button is a push button of the desktop's style, sunken while held.
    if (bordered_) {
        if (GraphicsContext* context = GraphicsContext::current())
            context->drawUpright(b, [this](QPainter& painter, const QRectF& rect) {
                QStyleOptionButton option;
                option.initFrom(this);
                option.rect = rect.toRect();
                option.state |= isHighlighted() ? QStyle::State_Sunken : QStyle::State_Raised;
                if (!isEnabled())
                    option.state &= ~QStyle::State_Enabled;
                style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
            });
    }
    if (const PicturePtr picture = shownImage(); picture && imagePosition_ != ImagePosition::NoImage) {
        Size size = picture->size();
        // Shrink proportionally when the image is larger than the button.
        const double scale = std::min({1.0, b.width() / std::max(size.width, 1.0), b.height() / std::max(size.height, 1.0)});
        // A 64x32 image in a 32x32 button has scale min(1, 0.5, 1) = 0.5 and is drawn at 32x16.
        // The cap of 1 prevents enlargement, and the lower bound of 1 on the divisors avoids
        // dividing by zero.
        size = {size.width * scale, size.height * scale};
        // Rounded to whole coordinates: a width of 20 in a button 25 wide at x = 0 starts at 3,
        // not 2.5.
        const double x = std::round(b.minX() + (b.width() - size.width) / 2);
        const double y = std::round(b.minY() + (b.height() - size.height) / 2);
        picture->drawInRect(Rect(x, y, size.width, size.height), Rect(), CompositingOperation::SourceOver,
                            isEnabled() ? 1.0 : 0.5);
    }
    // A copy, so dimming below leaves the stored title alone.
    AttributedString title = shownTitle();
    // A disabled push button's title is dimmed like the rest of the desktop's.
    if (bordered_ && !isEnabled() && !title.empty()) {
        TextAttributes attributes;
        attributes.font = font();
        attributes.foregroundColor = Color::fromQColor(palette().color(QPalette::Disabled, QPalette::ButtonText));
        ParagraphStyle style;
        style.alignment = TextAlignment::Center;
        attributes.paragraphStyle = style;
        // Rebuilt from the plain string, so the title's own fonts and colours give way to the
        // dimmed style.
        title = AttributedString(title.string(), attributes);
    }
    if (!title.empty() && imagePosition_ != ImagePosition::ImageOnly) {
        // The height is measured at the wrapping width, then centred. A 15 high title in a 40 high
        // button starts floor(12.5) = 12 above minY.
        const double height = title.heightForWidth(b.width());
        title.drawInRect(Rect(b.minX(), b.minY() + std::floor((b.height() - height) / 2), b.width(), height));
    }
}
