/*
 * Supplies Qt's accessibility layer with an interface for each Control it asks about. Once the
 * factory is installed, Qt calls it with an object and gets back an adapter, or null for objects
 * that are not controls. The adapter keeps no state of its own: role, text, state and actions are
 * read from the control at each query, mostly by its accessible kind. Requests from assistive
 * tools go back to the control as a press, a step, a focus change or a new value.
 */
#include "platform/appkit/Accessibility.h"

#include "platform/appkit/Control.h"

#include <QAccessibleWidget>

namespace {

using Kind = Control::AccessibleKind;

// These names are both advertised by actionNames and compared in doAction, so the two must go on
// using the same constants.
const QString kIncrease = QStringLiteral("Increase");
const QString kDecrease = QStringLiteral("Decrease");

// The value interface is inherited by every adapter but handed out for sliders alone, through
// interface_cast.
class AccessibleControl : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleControl(Control* control) : QAccessibleWidget(control) {}

    // The static_cast holds because the constructor accepts nothing but a Control.
    Control* control() const { return static_cast<Control*>(widget()); }

    QAccessible::Role role() const override
    {
        switch (control()->accessibleKind()) {
        case Kind::PushButton:
        case Kind::ToggleButton: return QAccessible::Button;
        case Kind::CheckBox: return QAccessible::CheckBox;
        case Kind::Slider: return QAccessible::Slider;
        case Kind::ComboBox: return QAccessible::ComboBox;
        case Kind::Text: return QAccessible::StaticText;
        case Kind::EditableText: return QAccessible::EditableText;
        case Kind::ScrollBar: return QAccessible::ScrollBar;
        case Kind::None: break;
        }
        return QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            // Trimming makes a title of blanks count as empty, so the tool tip can take over as
            // the name.
            const QString title = control()->accessibleTitle().trimmed();
            return title.isEmpty() ? widget()->toolTip() : title;
        }
        case QAccessible::Description:
            // The tool tip serves as description unless it is already the name, which keeps it
            // from being announced twice. A button with no title and the tool tip "Play" is named
            // "Play" and has an empty description.
            return widget()->accessibleDescription().isEmpty() && widget()->toolTip() != text(QAccessible::Name)
                ? widget()->toolTip()
                : widget()->accessibleDescription();
        case QAccessible::Value:
            if (control()->accessibleKind() == Kind::Slider)
                return QString::number(control()->doubleValue());
            if (control()->accessibleKind() == Kind::EditableText)
                return QString::fromStdString(control()->stringValue());
            return {};
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        Control* c = control();
        // Replaces the widget's own idea of these two flags with the control's, which may differ
        // from the Qt widget's.
        state.disabled = !c->isEnabled();
        state.focusable = c->isKeyboardFocusable();
        const Kind kind = c->accessibleKind();
        if (kind == Kind::ToggleButton || kind == Kind::CheckBox) {
            state.checkable = true;
            // A mixed control reports checked as false and checkStateMixed as true.
            state.checked = c->state() == OnState;
            state.checkStateMixed = c->state() == MixedState;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        switch (control()->accessibleKind()) {
        case Kind::PushButton:
        case Kind::ComboBox: names << pressAction(); break;
        case Kind::ToggleButton:
        case Kind::CheckBox: names << toggleAction(); break;
        case Kind::Slider: names << kIncrease << kDecrease; break;
        default: break;
        }
        if (control()->isKeyboardFocusable())
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        // Press and toggle share one entry point, and the control decides what a press does to its
        // state. Names not listed here are ignored.
        if (name == pressAction() || name == toggleAction())
            control()->accessiblePress();
        else if (name == kIncrease || name == kDecrease)
            control()->accessibleStep(name == kIncrease);
        else if (name == setFocusAction())
            control()->setFocus(Qt::OtherFocusReason);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The explicit cast matters: the result travels as a void pointer, and the value interface
        // is a second base at a different address from the adapter's first base.
        if (type == QAccessible::ValueInterface && control()->accessibleKind() == Kind::Slider)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // A slider's value.
    QVariant currentValue() const override { return control()->doubleValue(); }
    void setCurrentValue(const QVariant& value) override
    {
        // The value is stored before the action is sent, so a target that reads the control sees
        // the new value, as after a change by the user.
        control()->setDoubleValue(value.toDouble());
        control()->sendAction();
    }
    QVariant maximumValue() const override { return control()->accessibleMaximum(); }
    QVariant minimumValue() const override { return control()->accessibleMinimum(); }
    // An invalid variant tells the caller that no step size is given.
    QVariant minimumStepSize() const override { return QVariant(); }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object)
{
    // The class name Qt passes is ignored and the object's real type decides, so subclasses of
    // Control are covered too. A null result lets Qt try its other factories; a returned interface
    // is kept and freed by Qt.
    if (auto* control = dynamic_cast<Control*>(object))
        return new AccessibleControl(control);
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(controlFactory);
}

} // namespace Accessibility
