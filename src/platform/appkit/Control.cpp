/*
 * Holds a control's action, state and value, and asks for a repaint from the setters here that
 * change what is drawn. A press from assistive technology runs through sendAction(), while
 * keyboard focus and the focus ring both depend on accessibleKind().
 */
#include "platform/appkit/Control.h"

Control::Control(const Rect& frame) : View(frame)
{
}

void Control::setAction(Action action)
{
    action_ = std::move(action);
    // A block has no target object, so a pointer left by an earlier setTargetAction() must not
    // remain.
    target_ = nullptr;
}

void Control::clearAction()
{
    action_ = nullptr;
    target_ = nullptr;
}

bool Control::sendAction()
{
    if (!action_)
        return false;
    // The action may replace itself or release the control's owner: call a copy.
    Action action = action_;
    action(this);
    return true;
}

void Control::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay(true);
}

void Control::setState(int state)
{
    // Any integer is folded to one of the three states by its sign: -5 becomes MixedState, 7
    // becomes OnState.
    state_ = state < 0 ? MixedState : (state > 0 ? OnState : OffState);
    setNeedsDisplay(true);
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay(true);
}

void Control::setDoubleValue(double value)
{
    value_ = value;
    setNeedsDisplay(true);
}

void Control::setStringValue(const std::string& value)
{
    stringValue_ = value;
    setNeedsDisplay(true);
}

void Control::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay(true);
}

Control::AccessibleKind Control::accessibleKind() const
{
    return action_ ? AccessibleKind::PushButton : AccessibleKind::None;
}

QString Control::accessibleTitle() const
{
    return QString::fromStdString(stringValue());
}

bool Control::accessiblePress()
{
    return isEnabled() && sendAction();
}

bool Control::accessibleStep(bool)
{
    return false;
}

bool Control::isKeyboardFocusable() const
{
    // Text, editable text and scroll bars fall to the default, as does a plain control without an
    // action, whose kind is None.
    switch (accessibleKind()) {
    case AccessibleKind::PushButton:
    case AccessibleKind::ToggleButton:
    case AccessibleKind::CheckBox:
    case AccessibleKind::Slider:
    case AccessibleKind::ComboBox: return isEnabled() && !isHiddenOrHasHiddenAncestor() && isVisible();
    default: return false;
    }
}

bool Control::showsFocusRing() const
{
    // Qt's focusWidget() is remembered per window, so the ring does not depend on the window being
    // active.
    return QWidget::window()->focusWidget() == this && isKeyboardFocusable();
}

void Control::focusInEvent(QFocusEvent* event)
{
    View::focusInEvent(event);
    update();
}

void Control::focusOutEvent(QFocusEvent* event)
{
    View::focusOutEvent(event);
    update();
}
