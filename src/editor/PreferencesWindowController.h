#pragma once

#include "editor/TKAuxiliaryWindowController.h"

#include <string_view>

class DefaultsComboBox;

// User-defaults key: what a double click on the crop canvas does.
inline constexpr std::string_view k_Double_Click_Action = "k_Double_Click_Action";

// The preferences window: the double-click action, stored the moment it is chosen. Shown
// without a modal run; closing it asks the owner to release the controller. Main thread only.
class PreferencesWindowController : public TKAuxiliaryWindowController
{
public:
    PreferencesWindowController();

    DefaultsComboBox* doubleClickActionComboBox() const { return doubleClickActionComboBox_; }

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    DefaultsComboBox* doubleClickActionComboBox_ = nullptr;
};
