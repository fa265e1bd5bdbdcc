/*
 * Builds the preferences window in code and keeps its monitor profile row in step with the profile
 * in use. makeWindow creates the controls, and windowDidLoad then fills them from the stored
 * settings, so the private methods can rely on the control pointers. A pick in the box, a file
 * from the open panel and a change made by the desktop all end in reloadMonitorProfileItems, which
 * rebuilds the row from the stored choice and DisplayProfile.
 */
#include "editor/PreferencesWindowController.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "editor/DefaultsComboBox.h"
#include "editor/EditorLocalization.h"
#include "kit/Preferences.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/TextField.h"

#include <QComboBox>
#include <QFileInfo>

// Makes no controls: the accessors return null until makeWindow has run.
PreferencesWindowController::PreferencesWindowController() = default;

// Labels span x 20 to 200 and the boxes 210 to 420, which leaves a margin of 20 in the width of
// 440. The button starts at 310 and is 110 wide, so it ends flush with the boxes; a change to one
// width has to be carried through the others.
std::unique_ptr<Window> PreferencesWindowController::makeWindow()
{
    // Titled and closable: neither resized nor miniaturised.
    auto window = std::make_unique<Window>(Rect(0, 0, 440, 190), WindowStyleTitled | WindowStyleClosable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("Preferences").toStdString());
    View* content = window->contentView();
    TextField* label = TextField::labelWithString(localizedText("Double-click on the photo:").toStdString(),
                                                  Rect(20, 138, 180, 20));
    label->setAlignment(TextAlignment::Right);
    content->addSubview(label);
    doubleClickActionComboBox_ = new DefaultsComboBox(Rect(210, 134, 210, 26), k_Double_Click_Action);
    // The stored values are what the crop canvas compares; only the titles are translated.
    doubleClickActionComboBox_->addItem(localizedText("Do Nothing"), QString());
    doubleClickActionComboBox_->addItem(localizedText("Image Fit To Screen"), QStringLiteral("Image Fit To Screen"));
    doubleClickActionComboBox_->addItem(localizedText("Hide Bottom Menu"), QStringLiteral("Hide Bottom Menu"));
    content->addSubview(doubleClickActionComboBox_);

    TextField* profileLabel =
        TextField::labelWithString(localizedText("Monitor profile:").toStdString(), Rect(20, 92, 180, 20));
    profileLabel->setAlignment(TextAlignment::Right);
    content->addSubview(profileLabel);
    monitorProfileComboBox_ = new DefaultsComboBox(Rect(210, 88, 210, 26), kKelvaneMonitorProfileKey);
    // The handler works from the stored setting and not from the box, so the box must have stored
    // its new value by the time this action runs.
    monitorProfileComboBox_->setAction([this](Control*) { monitorProfileChanged(); });
    content->addSubview(monitorProfileComboBox_);
    chooseMonitorProfileButton_ = new Button(Rect(310, 50, 110, 30));
    chooseMonitorProfileButton_->setTitle(localizedText("Choose...").toStdString());
    chooseMonitorProfileButton_->setBordered(true);
    chooseMonitorProfileButton_->setAction([this](Control*) { chooseMonitorProfileClick(); });
    content->addSubview(chooseMonitorProfileButton_);
    monitorProfileInUseField_ = TextField::labelWithString(std::string(), Rect(20, 16, 400, 20));
    content->addSubview(monitorProfileInUseField_);
    return window;
}

void PreferencesWindowController::windowDidLoad()
{
    doubleClickActionComboBox_->reloadFromDefaults();
    // Filled once by hand, since the observer below only reports later changes. Its callback
    // captures this, so the token is kept in a member alongside the controls it updates.
    reloadMonitorProfileItems();
    // The desktop may give the screen another profile while the window is open.
    displayProfileObserver_ = NotificationCenter::defaultCenter().addObserver(
        kKelvaneDisplayProfileDidChangeNotification, {}, [this](const Notification&) { reloadMonitorProfileItems(); });
}

void PreferencesWindowController::reloadMonitorProfileItems()
{
    QComboBox* box = monitorProfileComboBox_->comboBox();
    // QComboBox signals index changes while it is cleared and refilled. Without the blocker these
    // could pass for a choice by the user and start the change handling again.
    const QSignalBlocker quiet(box);
    box->clear();
    // The stored value is a file path; the empty value follows the desktop.
    monitorProfileComboBox_->addItem(localizedText("Desktop's profile"), QString());
    // Only the file now in the setting is listed, by its bare name and with the full path as
    // value. Once the desktop's profile is picked, the setting is empty and the file drops out of
    // the list.
    const QString chosen = Preferences::choice(kKelvaneMonitorProfileKey);
    if (!chosen.isEmpty())
        monitorProfileComboBox_->addItem(QFileInfo(chosen).fileName(), chosen);
    // Must follow the added items, because the stored value can only be selected once its item
    // exists.
    monitorProfileComboBox_->reloadFromDefaults();
    const ColorSpace inUse = DisplayProfile::current();
    const std::string source = DisplayProfile::source();
    // Any source other than the three named here is described as the chosen file, so a new kind of
    // source needs its own case.
    QString where = source == "X11" || source == "colord" ? localizedText("from the desktop")
        : source == "sRGB"                                ? localizedText("no profile found")
                                                          : localizedText("from the chosen file");
    // Both values go in with one arg call, so a profile name that itself contains "%2" is left
    // alone. A profile named P3 from colord reads "In use: P3 (from the desktop)" before
    // translation.
    monitorProfileInUseField_->setStringValue(
        localizedText("In use: %1 (%2)").arg(QString::fromStdString(inUse.name), where).toStdString());
}

void PreferencesWindowController::monitorProfileChanged()
{
    // The reload comes first, so that the row below is built from the new profile and not the
    // previous one.
    DisplayProfile::reload();
    reloadMonitorProfileItems();
}

void PreferencesWindowController::chooseMonitorProfileClick()
{
    OpenPanelRequest request;
    request.title = localizedText("Choose a Monitor Profile").toStdString();
    request.directory = "/usr/share/color/icc";
    // Both spellings are listed so that upper-case extensions are also offered where matching is
    // case-sensitive.
    request.allowedFileTypes = {"icc", "icm", "ICC", "ICM"};
    const FilePanelAnswer answer = PanelService::shared().runOpenPanel(request);
    // The test for an empty list guards the front() below.
    if (answer.response != ModalResponseOK || answer.paths.empty())
        return;
    const QString path = QString::fromStdString(answer.paths.front());
    std::string problem;
    // The file is tried before anything is stored, so a refused file leaves both the setting and
    // the profile in use as they were.
    if (!DisplayProfile::profileFromFile(path, &problem).iccProfile) {
        AlertRequest alert;
        alert.messageText = localizedText("The file “%1” cannot be used as a monitor profile.")
                                .arg(QFileInfo(path).fileName())
                                .toStdString();
        // The reason doubles as the key for its own translation.
        alert.informativeText = localizedText(problem.c_str()).toStdString();
        PanelService::shared().runAlert(alert);
        return;
    }
    // Stored first, because monitorProfileChanged reads the setting. It is called by hand since
    // this path bypasses the box and its action.
    Preferences::setChoice(kKelvaneMonitorProfileKey, path);
    monitorProfileChanged();
}

void PreferencesWindowController::windowWillClose(Window*)
{
    // False says that no modal run belongs to this window; true would make the owner stop
    // whichever run is going on.
    orderOutAndRequestRelease(false);
}
