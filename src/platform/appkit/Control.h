#pragma once

#include "platform/appkit/AttributedString.h"
#include "platform/appkit/View.h"

#include <QPointer>

#include <functional>
#include <string>
#include <type_traits>

enum ControlState { MixedState = -1, OffState = 0, OnState = 1 };

// A view that sends an action to a target when the user changes it. The target is not owned:
// a QObject target is watched and a destroyed one is never called; any other target must
// outlive the control or be cleared. The QWidget stays enabled so that a disabled control
// still sees (and refuses) clicks, as the system's do.
class Control : public View
{
public:
    using Action = std::function<void(Control* sender)>;

    explicit Control(const Rect& frame = Rect());

    template <class T>
    void setTargetAction(T* target, void (T::*method)(Control*))
    {
        target_ = target;
        if constexpr (std::is_base_of_v<QObject, T>) {
            QPointer<QObject> guard(target);
            action_ = [guard, target, method](Control* sender) {
                if (guard)
                    (target->*method)(sender);
            };
        } else {
            action_ = [target, method](Control* sender) { (target->*method)(sender); };
        }
    }
    // An action without a target object (a block).
    void setAction(Action action);
    void clearAction();
    bool hasAction() const { return bool(action_); }
    const void* target() const { return target_; }
    // Runs the action with this control as sender; false when there is none.
    virtual bool sendAction();

    virtual bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isContinuous() const { return continuous_; }
    virtual void setContinuous(bool continuous) { continuous_ = continuous; }
    virtual int state() const { return state_; }
    virtual void setState(int state);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    virtual double doubleValue() const { return value_; }
    virtual void setDoubleValue(double value);
    int intValue() const { return int(doubleValue()); }
    void setIntValue(int value) { setDoubleValue(value); }
    virtual std::string stringValue() const { return stringValue_; }
    virtual void setStringValue(const std::string& value);

    // What assistive technologies and the keyboard see of the control.
    enum class AccessibleKind {
        None,
        PushButton,
        ToggleButton,
        CheckBox,
        Slider,
        ComboBox,
        Text,
        EditableText,
        ScrollBar
    };
    // A control with an action is a push button unless its class says otherwise.
    virtual AccessibleKind accessibleKind() const;
    // Its name when none was set with setAccessibleName(): its own text (title, value), else
    // its tool tip.
    virtual QString accessibleTitle() const;
    // Press it as a click would: false when it is disabled or has nothing to press.
    virtual bool accessiblePress();
    // One step up or down (sliders); false when it has none. A slider's range.
    virtual bool accessibleStep(bool up);
    virtual double accessibleMinimum() const { return 0.0; }
    virtual double accessibleMaximum() const { return 0.0; }
    // Tab reaches it: an enabled button, check box, slider or pop-up that is shown.
    bool isKeyboardFocusable() const;
    bool showsFocusRing() const override;

    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment) { alignment_ = alignment; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Action action_;
    const void* target_ = nullptr;
    bool enabled_ = true;
    bool continuous_ = false;
    bool highlighted_ = false;
    int state_ = OffState;
    double value_ = 0.0;
    std::string stringValue_;
    Font font_ = Font::systemFontOfSize(13);
    TextAlignment alignment_ = TextAlignment::Natural;
};
