#pragma once

#include "platform/appkit/Control.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/MenuItemValidation.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Value.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

class Menu;
class MenuItem;
class QAction;

// One command of a menu, with target and action like a control's (the target is not owned; a
// QObject target is watched). Kept in step with a QAction for display.
class MenuItem
{
public:
    using Action = std::function<void(MenuItem* sender)>;

    explicit MenuItem(std::string title = {}, std::string keyEquivalent = {});
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    static std::unique_ptr<MenuItem> separatorItem();

    template <class T>
    void setTargetAction(T* target, void (T::*method)(MenuItem*))
    {
        target_ = target;
        if constexpr (std::is_base_of_v<QObject, T>) {
            QPointer<QObject> guard(target);
            action_ = [guard, target, method](MenuItem* sender) {
                if (guard)
                    (target->*method)(sender);
            };
        } else {
            action_ = [target, method](MenuItem* sender) { (target->*method)(sender); };
        }
        if constexpr (std::is_base_of_v<MenuItemValidation, T>)
            validator_ = target;
        else
            validator_ = nullptr;
    }
    void setAction(Action action);
    bool hasAction() const { return bool(action_); }
    const void* target() const { return target_; }
    // Runs the action with this item as sender; false when there is none or it is disabled.
    bool sendAction();
    // Asks the target's validation; answers the resulting enabled state.
    bool validate();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& key);
    std::uint64_t keyEquivalentModifierMask() const { return modifierMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t mask);
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const PicturePtr& image() const { return image_; }
    void setImage(PicturePtr image);
    // Shown when the pointer rests on the item (why it cannot act, for one).
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(const std::string& toolTip);
    const Value& representedObject() const { return representedObject_; }
    void setRepresentedObject(Value object) { representedObject_ = std::move(object); }
    bool isSeparatorItem() const { return separator_; }

    Menu* submenu() const { return submenu_.get(); }
    bool hasSubmenu() const { return submenu_ != nullptr; }
    void setSubmenu(std::unique_ptr<Menu> submenu);
    // Takes the submenu out, to be given to another item.
    std::unique_ptr<Menu> takeSubmenu();
    Menu* menu() const { return menu_; }

    // True when the event is this item's key equivalent.
    bool matchesKeyEquivalent(const Event& event) const;

    QAction* qAction();

private:
    friend class Menu;
    void sync();

    std::string title_;
    int tag_ = 0;
    std::string keyEquivalent_;
    std::uint64_t modifierMask_ = CommandKeyMask;
    int state_ = OffState;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    PicturePtr image_;
    std::string toolTip_;
    Value representedObject_;
    Action action_;
    const void* target_ = nullptr;
    MenuItemValidation* validator_ = nullptr;
    std::unique_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
    QAction* qAction_ = nullptr; // owned
};
