#pragma once

#include "platform/appkit/Control.h"

#include <string>

class QComboBox;

// A pop-up menu of titled items, each with a tag. Choosing an item with the mouse or the keyboard
// sends the action; selecting one from code does not. Main thread only.
class TKPopUpButton : public Control
{
public:
    explicit TKPopUpButton(const Rect& frame = Rect());

    void removeAllItems();
    void addItemWithTitle(const std::string& title, int tag = 0);
    int numberOfItems() const;
    std::string itemTitleAtIndex(int index) const;
    int itemTagAtIndex(int index) const;

    // -1 when the menu is empty.
    int indexOfSelectedItem() const;
    // Ignores an index outside the items.
    void selectItemAtIndex(int index);
    std::string titleOfSelectedItem() const;
    // The selected item's tag; 0 when nothing is selected.
    int selectedTag() const;

    void setFrame(const Rect& frame) override;

    // The menu widget, for tests that choose as the user does.
    QComboBox* comboBox() const { return comboBox_; }

private:
    QComboBox* comboBox_;
};
