#pragma once

#include "platform/appkit/Control.h"

#include <QString>

#include <string>
#include <string_view>

class QComboBox;

// A pop-up list bound to a user-defaults key: it shows the item whose value is stored and stores
// the value of the item the user chooses at once, so whoever reads the key next sees it. Main
// thread only.
class DefaultsComboBox : public Control
{
public:
    DefaultsComboBox(const Rect& frame, std::string_view defaultsKey);

    // `title` is shown; `value` is what the key holds when the item is chosen.
    void addItem(const QString& title, const QString& value);
    // Shows the stored value's item: the first one whose value matches case-insensitively, else
    // the first item.
    void reloadFromDefaults();
    // The item the user chose: stores its value and sends the action.
    void chooseItemAtIndex(int index);
    int indexOfSelectedItem() const;

    void setFrame(const Rect& frame) override;
    QComboBox* comboBox() const { return comboBox_; }

private:
    std::string key_;
    QComboBox* comboBox_;
};
