/*
 * Builds small menus and checks how key events find their items, how validation enables and
 * disables them, and how items are added and removed. Key events enter through
 * performKeyEquivalent() on the top menu or through a window; actions that run leave their names
 * in Controller::ran. The Qt menu behind each Menu has to stay in step with it, so some tests look
 * at both.
 */
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

struct Controller : MenuItemValidation
{
    bool canSave = true;
    std::vector<std::string> ran;
    void save(MenuItem*) { ran.push_back("save"); }
    void saveAs(MenuItem*) { ran.push_back("saveAs"); }
    void zoomIn(MenuItem*) { ran.push_back("zoomIn"); }
    // Decides only for the item with tag 1. For the others nullopt leaves the decision to the
    // menu.
    std::optional<bool> validateMenuItem(MenuItem* item) override
    {
        if (item->tag() == 1)
            return canSave;
        return std::nullopt;
    }
};

// Passes the same text as the characters with and without modifiers, so a test gives the typed
// character and the flags separately.
Event keyDown(const std::string& key, std::uint64_t flags)
{
    return Event::keyEvent(EventType::KeyDown, key, key, 0xFFFF, flags);
}

struct MenuFixture : ::testing::Test
{
    Controller controller;
    Menu menu{"Main"};
    Menu* file = nullptr;

    MenuFixture()
    {
        auto fileItem = std::make_unique<MenuItem>("File");
        fileItem->setTag(120310);
        fileItem->setSubmenu(std::make_unique<Menu>("File"));
        // Read before the item is moved into the menu, since `fileItem` is empty afterwards.
        file = fileItem->submenu();
        menu.addItem(std::move(fileItem));
        MenuItem* save = file->addItemWithTitle("Save", "s");
        save->setTag(1);
        save->setTargetAction(&controller, &Controller::save);
        // The capital letter is what asks for Shift: "S" answers to Command+Shift+s, and "s" to
        // Command+s alone.
        MenuItem* saveAs = file->addItemWithTitle("Save As...", "S");
        saveAs->setTargetAction(&controller, &Controller::saveAs);
        file->addItem(MenuItem::separatorItem());
        file->addItemWithTitle("No action", "k");
    }
};

// The keys are offered to the main menu although the items are in its submenu. The list at the end
// shows that the two refused keys ran nothing.
TEST_F(MenuFixture, KeyEquivalentsFindTheirItemThroughSubmenus)
{
    EXPECT_TRUE(menu.performKeyEquivalent(keyDown("s", CommandKeyMask)));
    EXPECT_TRUE(menu.performKeyEquivalent(keyDown("s", CommandKeyMask | ShiftKeyMask)));
    EXPECT_FALSE(menu.performKeyEquivalent(keyDown("s", AlternateKeyMask)));
    EXPECT_FALSE(menu.performKeyEquivalent(keyDown("x", CommandKeyMask)));
    EXPECT_EQ(controller.ran, (std::vector<std::string>{"save", "saveAs"}));
}

// A symbol already shows the effect of Shift in the character typed, so the Shift flag is ignored
// for it. For letters the case of the equivalent decides whether Shift is required. An extra
// Option refuses the match either way.
TEST(MenuItemTest, ASymbolMatchesTheCharacterTypedWithOrWithoutShift)
{
    struct Case
    {
        const char* equivalent;
        const char* typed;
        std::uint64_t flags;
        bool matches;
    };
    const Case cases[] = {
        {"?", "?", CommandKeyMask | ShiftKeyMask, true}, // Ctrl+Shift+/ on any layout
        {"=", "=", CommandKeyMask, true}, // a US keyboard
        {"=", "=", CommandKeyMask | ShiftKeyMask, true}, // Ctrl+Shift+0 on a German one
        {"0", "0", CommandKeyMask | ShiftKeyMask, true}, // a French one
        {"-", "_", CommandKeyMask | ShiftKeyMask, false},
        {"?", "?", ShiftKeyMask, false}, // without Ctrl
        {"?", "?", CommandKeyMask | ShiftKeyMask | AlternateKeyMask, false},
        {"z", "z", CommandKeyMask | ShiftKeyMask, false}, // letters keep Shift apart
        {"Z", "z", CommandKeyMask | ShiftKeyMask, true},
        {"Z", "z", CommandKeyMask, false},
    };
    for (const Case& test : cases) {
        MenuItem item("Item", test.equivalent);
        item.setKeyEquivalentModifierMask(CommandKeyMask);
        EXPECT_EQ(item.matchesKeyEquivalent(keyDown(test.typed, test.flags)), test.matches)
            << test.equivalent << " typed " << test.typed << " flags " << test.flags;
    }
}

// The key is tried before update() is called, so the key path has to ask for validation itself.
// update() then reaches the submenu's items too: one without an action is disabled, while an item
// that opens a submenu stays enabled.
TEST_F(MenuFixture, ValidationDisablesItemsAndTheirKeys)
{
    controller.canSave = false;
    // The disabled item still takes its key, so nothing else runs for it.
    EXPECT_TRUE(menu.performKeyEquivalent(keyDown("s", CommandKeyMask)));
    EXPECT_TRUE(controller.ran.empty());
    menu.update();
    EXPECT_FALSE(file->itemWithTag(1)->isEnabled());
    EXPECT_FALSE(file->itemWithTitle("No action")->isEnabled());
    EXPECT_TRUE(menu.itemWithTag(120310)->isEnabled());
    EXPECT_FALSE(file->itemWithTag(1)->qAction()->isEnabled());

    // With automatic enabling off, update() leaves the state set by hand alone, even though
    // canSave is still false.
    file->setAutoenablesItems(false);
    file->itemWithTag(1)->setEnabled(true);
    menu.update();
    EXPECT_TRUE(file->itemWithTag(1)->isEnabled());
}

TEST_F(MenuFixture, ItemsInsertAndRemoveByIndexAndTag)
{
    auto tips = std::make_unique<MenuItem>("Tips...");
    tips->setTag(7991);
    file->insertItemAtIndex(std::move(tips), 1);
    EXPECT_EQ(file->indexOfItemWithTag(7991), 1);
    EXPECT_EQ(file->itemAtIndex(2)->title(), "Save As...");
    // Four items from the fixture, separator included, plus the new one.
    EXPECT_EQ(file->qMenu()->actions().size(), 5);
    auto removed = file->removeItem(file->itemWithTag(7991));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->menu(), nullptr);
    EXPECT_EQ(file->numberOfItems(), 4);
    EXPECT_EQ(file->qMenu()->actions().size(), 4);
}

TEST_F(MenuFixture, WindowsOfferUnclaimedKeysToTheMainMenu)
{
    Window window(Rect(0, 0, 100, 100));
    auto previous = Menu::setMainMenu(std::make_unique<Menu>("Main"));
    MenuItem* zoom = Menu::mainMenu()->addItemWithTitle("Zoom In", "+");
    zoom->setTargetAction(&controller, &Controller::zoomIn);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, "+");
    QApplication::sendEvent(window.widget(), &plus);
    // The main menu is shared by the whole program, so the previous one goes back before the test
    // ends. `zoom` must not be used after this, as its menu is destroyed here.
    Menu::setMainMenu(std::move(previous));
    EXPECT_EQ(controller.ran, std::vector<std::string>{"zoomIn"});
}

} // namespace
