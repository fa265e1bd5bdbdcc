#pragma once

#include "platform/appkit/MenuItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Posted, without an object, when a menu of the main menu's bar opens.
inline constexpr std::string_view MenuDidBeginTrackingNotification = "MenuDidBeginTrackingNotification";

class QMenu;
class View;

// A list of menu items. Items are owned by their menu, submenus by their item. Before a menu
// shows and before a key equivalent runs, every item with an action is validated (when the
// menu autoenables items). The main menu is application-wide; windows offer it the key
// equivalents no view took.
class Menu
{
public:
    explicit Menu(std::string title = {});
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    static Menu* mainMenu();
    // Installs the application's main menu (owned) and answers the one it replaces.
    static std::unique_ptr<Menu> setMainMenu(std::unique_ptr<Menu> menu);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    int numberOfItems() const { return int(items_.size()); }
    MenuItem* itemAtIndex(int index) const;
    MenuItem* itemWithTag(int tag) const;
    MenuItem* itemWithTitle(const std::string& title) const;
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;

    MenuItem* addItem(std::unique_ptr<MenuItem> item);
    MenuItem* addItemWithTitle(const std::string& title, const std::string& keyEquivalent = {});
    MenuItem* insertItemAtIndex(std::unique_ptr<MenuItem> item, int index);
    std::unique_ptr<MenuItem> removeItemAtIndex(int index);
    std::unique_ptr<MenuItem> removeItem(MenuItem* item);
    void removeAllItems();

    bool autoenablesItems() const { return autoenablesItems_; }
    void setAutoenablesItems(bool autoenables) { autoenablesItems_ = autoenables; }
    // Validates every item (and the submenus' items).
    void update();
    // Finds the item whose key equivalent the event is, validates it and sends its action.
    bool performKeyEquivalent(const Event& event);
    // Shows the menu at `location` (in `view`'s coordinates) and runs the chosen item. Runs
    // Qt's menu loop: not for tests.
    void popUpMenuPositioningItemAtLocationInView(MenuItem* item, Point location, View* view);

    Menu* supermenu() const { return supermenu_; }
    QMenu* qMenu();

    // Validations of one opening, one key equivalent tried or one item asked share a pass:
    // a validator may work out what every item reads once per pass instead of once per item.
    // The pass under way (a new number for each outermost validation). Main thread.
    static std::uint64_t validationPass();
    class ValidationPass
    {
    public:
        ValidationPass();
        ~ValidationPass();
        ValidationPass(const ValidationPass&) = delete;
        ValidationPass& operator=(const ValidationPass&) = delete;
    };

private:
    friend class MenuItem;
    void rebuild();

    std::string title_;
    std::vector<std::unique_ptr<MenuItem>> items_;
    bool autoenablesItems_ = true;
    Menu* supermenu_ = nullptr;
    std::unique_ptr<QMenu> qMenu_;
};
