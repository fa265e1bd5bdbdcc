#pragma once

#include "platform/appkit/WindowController.h"

#include <string_view>

class DefaultsComboBox;
class TKWindowControllerDelegate;

// User-defaults key: what a double click on the crop canvas does.
inline constexpr std::string_view k_Double_Click_Action = "k_Double_Click_Action";

// The preferences window: the double-click action, stored the moment it is chosen. Shown
// without a modal run; closing it asks the owner to release the controller. Main thread only.
class PreferencesWindowController : public WindowController
{
public:
    PreferencesWindowController();

    TKWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }

    DefaultsComboBox* doubleClickActionComboBox() const { return doubleClickActionComboBox_; }

    std::optional<bool> windowShouldClose(Window*) override { return true; }
    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    TKWindowControllerDelegate* delegate_ = nullptr;
    DefaultsComboBox* doubleClickActionComboBox_ = nullptr;
};
