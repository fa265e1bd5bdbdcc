/*
 * Holds one command's state and carries it over to a QAction made on the first call of qAction().
 * Setters of displayed values store the value and call sync(), which does nothing until that
 * action exists and then writes the state to it. A click on the action and a matched key both end
 * in sendAction(). The enabled state that it checks is refreshed by validate().
 */
#include "platform/appkit/MenuItem.h"

#include "platform/appkit/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>

MenuItem::MenuItem(std::string title, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent))
{
}

MenuItem::~MenuItem()
{
    // The action was made without a parent, so the item must delete it. This runs before the
    // members go, while the submenu's QMenu that the action may show still exists.
    delete qAction_;
}

std::unique_ptr<MenuItem> MenuItem::separatorItem()
{
    auto item = std::make_unique<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setAction(Action action)
{
    action_ = std::move(action);
    // The former target no longer serves this item, so it must not be asked to validate it either.
    // Without a validator, having an action is enough to be enabled.
    target_ = nullptr;
    validator_ = nullptr;
}

bool MenuItem::sendAction()
{
    if (!action_ || !enabled_)
        return false;
    // Called through a copy, because the action may replace action_ or delete this item while it
    // runs. No member is touched after the call.
    Action action = action_;
    action(this);
    return true;
}

bool MenuItem::validate()
{
    const Menu::ValidationPass pass;
    // Without autoenabling, the state given to setEnabled() stands. An item in no menu is
    // validated as if autoenabled.
    if (menu_ && !menu_->autoenablesItems())
        return enabled_;
    bool enabled = true;
    // A separator is never enabled, an item with a submenu is enabled even without an action, and
    // others need an action and no refusal from the validator.
    if (separator_)
        enabled = false;
    else if (!submenu_)
        enabled = action_ && (!validator_ || validator_->validateMenuItem(this).value_or(true));
    setEnabled(enabled);
    return enabled_;
}

void MenuItem::setTitle(const std::string& title)
{
    title_ = title;
    sync();
}

void MenuItem::setKeyEquivalent(const std::string& key)
{
    keyEquivalent_ = key;
    sync();
}

void MenuItem::setKeyEquivalentModifierMask(std::uint64_t mask)
{
    modifierMask_ = mask;
    sync();
}

void MenuItem::setState(int state)
{
    // Any number is reduced to the three states by its sign: -5 is mixed, 7 is on.
    state_ = state < 0 ? MixedState : (state > 0 ? OnState : OffState);
    sync();
}

void MenuItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    sync();
}

void MenuItem::setHidden(bool hidden)
{
    hidden_ = hidden;
    sync();
}

void MenuItem::setImage(PicturePtr image)
{
    image_ = std::move(image);
    sync();
}

void MenuItem::setSubmenu(std::unique_ptr<Menu> submenu)
{
    submenu_ = std::move(submenu);
    // The supermenu is null while the item is in no menu; insertItemAtIndex() sets it later.
    if (submenu_)
        submenu_->supermenu_ = menu_;
    sync();
}

std::unique_ptr<Menu> MenuItem::takeSubmenu()
{
    std::unique_ptr<Menu> submenu = std::move(submenu_);
    if (submenu)
        submenu->supermenu_ = nullptr;
    // sync() sets a menu only when there is a submenu, so the action has to be told here to drop
    // the old one.
    if (qAction_)
        qAction_->setMenu(static_cast<QMenu*>(nullptr));
    return submenu;
}

bool MenuItem::matchesKeyEquivalent(const Event& event) const
{
    if (event.type() != EventType::KeyDown || keyEquivalent_.empty() || separator_)
        return false;
    // An upper-case key equivalent asks for Shift, as the system reads it.
    const QString key = QString::fromStdString(keyEquivalent_);
    const bool upper = key.size() == 1 && key.at(0).isUpper();
    // A symbol or digit is the character typed, whatever the layout needs for it: "?" comes
    // with Shift everywhere, "=" with Shift on a German keyboard, "0" with Shift on a French one.
    const bool symbol =
        key.size() == 1 && key.at(0).toLower() == key.at(0).toUpper() && !(modifierMask_ & ShiftKeyMask);
    std::uint64_t relevant = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    if (symbol)
        relevant &= ~std::uint64_t(ShiftKeyMask);
    // With only Command in the mask, "s" wants Command alone and "S" wants Command and Shift. For
    // "?" Shift is left out on both sides, so it matches with or without it.
    const std::uint64_t wanted = (modifierMask_ | (upper ? std::uint64_t(ShiftKeyMask) : 0)) & relevant;
    if ((event.modifierFlags() & relevant) != wanted)
        return false;
    // Case can be ignored here because the flags above have already settled Shift.
    return QString::fromStdString(event.charactersIgnoringModifiers()).compare(key, Qt::CaseInsensitive) == 0;
}

QAction* MenuItem::qAction()
{
    if (!qAction_) {
        qAction_ = new QAction;
        // The action is also the connection's context, so the connection ends when the item
        // deletes it.
        QObject::connect(qAction_, &QAction::triggered, qAction_, [this] { sendAction(); });
        sync();
    }
    return qAction_;
}

void MenuItem::setToolTip(const std::string& toolTip)
{
    toolTip_ = toolTip;
    sync();
}

void MenuItem::sync()
{
    if (!qAction_)
        return;
    qAction_->setSeparator(separator_);
    qAction_->setText(QString::fromStdString(title_));
    qAction_->setEnabled(enabled_);
    qAction_->setVisible(!hidden_);
    // The mixed state leaves the action checkable but unchecked.
    qAction_->setCheckable(state_ != OffState);
    qAction_->setChecked(state_ == OnState);
    if (image_ && image_->isValid())
        qAction_->setIcon(QIcon(QPixmap::fromImage(image_->representationForScale(1.0))));
    qAction_->setToolTip(QString::fromStdString(toolTip_));
    if (!keyEquivalent_.empty()) {
        QString sequence;
        const QString key = QString::fromStdString(keyEquivalent_);
        // Qt's names differ from the masks: Command is written "Ctrl" and Control "Meta". "S" with
        // Command gives "Ctrl+Shift+S".
        if (modifierMask_ & CommandKeyMask)
            sequence += "Ctrl+";
        if (modifierMask_ & ControlKeyMask)
            sequence += "Meta+";
        if (modifierMask_ & AlternateKeyMask)
            sequence += "Alt+";
        if ((modifierMask_ & ShiftKeyMask) || (key.size() == 1 && key.at(0).isUpper()))
            sequence += "Shift+";
        const int function = functionKeyNumber(keyEquivalent_);
        qAction_->setShortcut(QKeySequence(sequence + (function ? QStringLiteral("F%1").arg(function) : key.toUpper())));
        // Shown in the menu only: key equivalents run through the windows, not Qt's shortcuts.
        qAction_->setShortcutContext(Qt::WidgetShortcut);
    }
    // qMenu() makes the submenu's QMenu and its items' actions in turn, so asking for the top menu
    // builds the whole tree.
    if (submenu_)
        qAction_->setMenu(submenu_->qMenu());
}
