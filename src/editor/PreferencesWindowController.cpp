#include "editor/PreferencesWindowController.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "editor/DefaultsComboBox.h"
#include "editor/EditorLocalization.h"
#include "platform/appkit/TextField.h"

PreferencesWindowController::PreferencesWindowController() = default;

std::unique_ptr<Window> PreferencesWindowController::makeWindow()
{
    // Titled and closable: neither resized nor miniaturised.
    auto window = std::make_unique<Window>(Rect(0, 0, 440, 110), WindowStyleTitled | WindowStyleClosable);
    window->setTitle(localizedText("Preferences").toStdString());
    View* content = window->contentView();
    TextField* label = TextField::labelWithString(localizedText("Double-click on the photo:").toStdString(),
                                                  Rect(20, 48, 180, 20));
    label->setAlignment(TextAlignment::Right);
    content->addSubview(label);
    doubleClickActionComboBox_ = new DefaultsComboBox(Rect(210, 44, 210, 26), k_Double_Click_Action);
    // The stored values are what the crop canvas compares; only the titles are translated.
    doubleClickActionComboBox_->addItem(localizedText("Do Nothing"), QString());
    doubleClickActionComboBox_->addItem(localizedText("Image Fit To Screen"), QStringLiteral("Image Fit To Screen"));
    doubleClickActionComboBox_->addItem(localizedText("Hide Bottom Menu"), QStringLiteral("Hide Bottom Menu"));
    content->addSubview(doubleClickActionComboBox_);
    return window;
}

void PreferencesWindowController::windowDidLoad()
{
    doubleClickActionComboBox_->reloadFromDefaults();
}

void PreferencesWindowController::windowWillClose(Window*)
{
    orderOutAndRequestRelease(false);
}
