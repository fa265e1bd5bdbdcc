#pragma once

#include "editor/TKAuxiliaryWindowController.h"
#include "kit/Preferences.h"
#include "platform/foundation/NotificationCenter.h"

#include <string_view>

class Button;
class DefaultsComboBox;
class TextField;

// The preferences window: the double-click action and the monitor profile, each stored the
// moment it is chosen. Shown without a modal run; closing it asks the owner to release the
// controller. Main thread only.
class PreferencesWindowController : public TKAuxiliaryWindowController
{
public:
    PreferencesWindowController();

    DefaultsComboBox* doubleClickActionComboBox() const { return doubleClickActionComboBox_; }
    DefaultsComboBox* monitorProfileComboBox() const { return monitorProfileComboBox_; }
    TextField* monitorProfileInUseField() const { return monitorProfileInUseField_; }

    // "Choose...": a profile file from the open panel; one that is no RGB display profile is
    // refused with an alert saying why, and the setting stays.
    void chooseMonitorProfileClick();

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void reloadMonitorProfileItems();
    void monitorProfileChanged();

    DefaultsComboBox* doubleClickActionComboBox_ = nullptr;
    DefaultsComboBox* monitorProfileComboBox_ = nullptr;
    TextField* monitorProfileInUseField_ = nullptr;
    Button* chooseMonitorProfileButton_ = nullptr;
    NotificationCenter::ObserverToken displayProfileObserver_;
};
