/*
 * Builds the application's main menu and answers, item by item, whether a command can be used at
 * the moment. A command travels as a number in the item's represented object: makeMainMenu writes
 * it, commandOfItem reads it back, and actionOf turns it into the MenuAction that is judged
 * against a snapshot of the window's state. The lists of recent photos and backgrounds start as
 * empty submenus that are later found by tag in the installed main menu and refilled. Until a main
 * menu is installed, those refills find nothing and return without effect.
 */
#include "app/PictavoMenus.h"

#include "app/MyDocument.h"
#include "app/NGDocumentController.h"
#include "app/PictavoBackgrounds.h"
#include "app/PictavoHelpMenus.h"
#include "app/PictavoPasteboard.h"
#include "app/PictavoSharing.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "kit/Preferences.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// The menu takes ownership of the item; the returned pointer is only borrowed, for callers that go
// on to set a tag, title or image. The list builders pass an empty title key and name the item
// afterwards.
MenuItem* addCommand(Menu& menu, PictavoViewController& controller, const char* titleKey, const char* key,
                     std::uint64_t modifiers, PictavoMenus::Command command)
{
    auto item = std::make_unique<MenuItem>(localizedString(titleKey), key);
    item->setKeyEquivalentModifierMask(modifiers);
    item->setRepresentedObject(Value(int(command)));
    item->setTargetAction(&controller, &PictavoViewController::performMenuCommand);
    return menu.addItem(std::move(item));
}

// Gives an item that opens a submenu and carries no command number, so commandOfItem finds nothing
// in it. The tag is what submenuWithTag looks for later.
std::unique_ptr<MenuItem> topLevel(const char* titleKey, int tag, std::unique_ptr<Menu> submenu)
{
    auto item = std::make_unique<MenuItem>(localizedString(titleKey));
    item->setTag(tag);
    item->setSubmenu(std::move(submenu));
    return item;
}

// The QPointer turns null when its button is destroyed, so a button that is gone counts as
// disabled.
bool isEnabled(const QPointer<Button>& button)
{
    return button && button->isEnabled();
}

// Depth-first search that returns the submenu itself, not the item holding it. The tag is compared
// only on items that have a submenu: list entries use small indexes as tags, and an entry must not
// be mistaken for a menu.
Menu* submenuWithTag(Menu* menu, int tag)
{
    if (!menu)
        return nullptr;
    for (int i = 0; i < menu->numberOfItems(); ++i) {
        MenuItem* item = menu->itemAtIndex(i);
        if (!item || !item->submenu())
            continue;
        if (item->tag() == tag)
            return item->submenu();
        if (Menu* inner = submenuWithTag(item->submenu(), tag))
            return inner;
    }
    return nullptr;
}

// Depth-first search for the first item with the command. Where many items share one command, as
// the entries of Open Recent do, only the first is found. A null menu fails the loop condition and
// gives null.
MenuItem* itemOfCommand(Menu* menu, PictavoMenus::Command command)
{
    for (int i = 0; menu && i < menu->numberOfItems(); ++i) {
        MenuItem* item = menu->itemAtIndex(i);
        if (PictavoMenus::commandOfItem(item) == command)
            return item;
        if (MenuItem* inner = item && item->submenu() ? itemOfCommand(item->submenu(), command) : nullptr)
            return inner;
    }
    return nullptr;
}

} // namespace

PictavoMenus::PictavoMenus(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
    // Observed under the controller, which stops all its observations before its parts go.
    NotificationCenter::defaultCenter().addObserver(&controller_, MenuDidBeginTrackingNotification,
                                                    [this](const Notification&) {
                                                        // Both lists are refilled as tracking begins, so the
                                                        // indexes stored as tags match the lists as they
                                                        // stand for this opening.
                                                        rebuildOpenRecentMenu();
                                                        controller_.sharing().rebuildOpenInMenu();
                                                    });
}

PictavoMenus::~PictavoMenus() = default;

// Each menu is filled while it is still held by its own local pointer and moved under its
// top-level item only at the end. After that move the local pointer is null, so new commands have
// to be added before it.
std::unique_ptr<Menu> PictavoMenus::makeMainMenu(PictavoViewController& controller)
{
    auto file = std::make_unique<Menu>(localizedString("File"));
    addCommand(*file, controller, "Open...", "o", CommandKeyMask, OpenImage);
    file->addItem(topLevel("Open Recent", kOpenRecentMenuTag, std::make_unique<Menu>(localizedString("Open Recent"))));
    addCommand(*file, controller, "Import...", "", 0, ImportImage);
    file->addItem(MenuItem::separatorItem());
    addCommand(*file, controller, "Revert to Original", "", 0, RevertToOriginal);
    addCommand(*file, controller, "Save...", "s", CommandKeyMask, SaveImage);
    // Shift-Command-E: the capital letter asks for Shift.
    addCommand(*file, controller, "Export to Image...", "E", CommandKeyMask, ExportImage);
    // addCommand appends, so the last index is the export item just added. A line put in between
    // would tag the wrong item.
    file->itemAtIndex(file->numberOfItems() - 1)->setTag(kExportToImageTag);
    file->addItem(MenuItem::separatorItem());
    addCommand(*file, controller, "Page Setup...", "P", CommandKeyMask, PageSetup);
    addCommand(*file, controller, "Print...", "p", CommandKeyMask, Print);
    file->addItem(MenuItem::separatorItem());
    addCommand(*file, controller, "Quit Kelvane", "q", CommandKeyMask, ExitApp);

    auto edit = std::make_unique<Menu>(localizedString("Edit"));
    addCommand(*edit, controller, "Undo", "z", CommandKeyMask, Undo);
    addCommand(*edit, controller, "Redo", "Z", CommandKeyMask, Redo);
    edit->addItem(MenuItem::separatorItem());
    addCommand(*edit, controller, "kStringMenuInvertMask", "", 0, InvertMask);
    addCommand(*edit, controller, "kStringMenuClearMask", "", 0, ClearMask);
    addCommand(*edit, controller, "Show Mask", "", 0, ShowMask);
    edit->addItem(MenuItem::separatorItem());
    addCommand(*edit, controller, "Copy", "c", CommandKeyMask, Copy);
    addCommand(*edit, controller, "Paste", "v", CommandKeyMask, Paste);

    auto view = std::make_unique<Menu>(localizedString("View"));
    addCommand(*view, controller, "Zoom In", "=", CommandKeyMask, ZoomIn);
    addCommand(*view, controller, "Zoom Out", "-", CommandKeyMask, ZoomOut);
    addCommand(*view, controller, "Actual Size", "0", CommandKeyMask, ZoomToActualSize);
    addCommand(*view, controller, "Fit to Screen", "9", CommandKeyMask, ZoomToFit);
    view->addItem(MenuItem::separatorItem());
    addCommand(*view, controller, "Compare", "", 0, Compare);
    // F11, the desktop's full-screen key (Super belongs to the desktop shell); Escape leaves.
    addCommand(*view, controller, "Enter Full Screen", "", 0, ToggleFullScreen)
        ->setKeyEquivalent(functionKeyCharacters(11));
    view->addItem(MenuItem::separatorItem());
    view->addItem(topLevel("Background", kBackgroundMenuTag, std::make_unique<Menu>(localizedString("Background"))));

    auto help = std::make_unique<Menu>(localizedString("Help"));
    addCommand(*help, controller, "Show Help Callouts", "?", CommandKeyMask, HelpCallouts)->setTag(kHelpCalloutsTag);

    // The helpers append to the four menus through references, so they have to run before the
    // menus are moved into the main menu below.
    PictavoHelpMenus::addWindowCommands(*file, *edit, *view, controller);
    PictavoHelpMenus::addHelpCommands(*help, controller);
    // The tips item goes right after the help callouts, named after the Pro edition.
    const int callouts = help->indexOfItemWithTag(kHelpCalloutsTag);
    // Built by hand because addCommand can only append, while this item has to go in at a given
    // index. It needs the same represented object and target as the others to be validated and
    // performed.
    auto tips = std::make_unique<MenuItem>(MyDocument::proTitle(localizedString("Kelvane Tips") + "..."));
    tips->setRepresentedObject(Value(int(ShowWelcomeScreen)));
    tips->setTargetAction(&controller, &PictavoViewController::performMenuCommand);
    help->insertItemAtIndex(std::move(tips), callouts + 1);

    auto main = std::make_unique<Menu>();
    main->addItem(topLevel("File", kFileMenuTag, std::move(file)));
    main->addItem(topLevel("Edit", kEditMenuTag, std::move(edit)));
    main->addItem(topLevel("View", kViewMenuTag, std::move(view)));
    main->addItem(topLevel("Help", kHelpMenuTag, std::move(help)));
    return main;
}

// Gives no command for a null item, for one whose represented object is not an integer, and for a
// number outside the enum. With OpenImage at 1, the values 0 and CommandEnd are both refused, so
// the cast below yields a listed command.
std::optional<PictavoMenus::Command> PictavoMenus::commandOfItem(const MenuItem* item)
{
    if (!item)
        return std::nullopt;
    const auto value = item->representedObject().integer();
    if (!value || *value < OpenImage || *value >= CommandEnd)
        return std::nullopt;
    return Command(*value);
}

// Several commands may share one action and so one enabling rule, as the three link commands do.
// The switch has no default, which lets a compiler warning point at a new command that has no case
// yet.
MenuAction PictavoMenus::actionOf(Command command)
{
    switch (command) {
    case OpenImage: return MenuAction::OpenImage;
    case SaveImage: return MenuAction::SaveImage;
    case ExitApp: return MenuAction::ExitApp;
    case Undo: return MenuAction::Undo;
    case Redo: return MenuAction::Redo;
    case ZoomIn: return MenuAction::ZoomIn;
    case ZoomOut: return MenuAction::ZoomOut;
    case ZoomToActualSize: return MenuAction::ZoomToActualSize;
    case ZoomToFit: return MenuAction::ZoomToFit;
    case ExportImage: return MenuAction::ExportImage;
    case OpenInProgram: return MenuAction::OpenInProgram;
    case ShareToService: return MenuAction::ShareToService;
    case Compare: return MenuAction::Compare;
    case InvertMask: return MenuAction::InvertMask;
    case ShowMask: return MenuAction::ShowMask;
    case ClearMask: return MenuAction::ClearMask;
    case ToggleFullScreen: return MenuAction::ToggleFullScreen;
    case HelpCallouts: return MenuAction::HelpMenuItem;
    // A recent photo is opened like any other; clearing the list belongs with it.
    case OpenRecent:
    case ClearRecent: return MenuAction::OpenImage;
    case ImportImage: return MenuAction::ImportFromMediaBrowser;
    case RevertToOriginal: return MenuAction::RevertToOriginal;
    case PageSetup: return MenuAction::PageSetup;
    case Print: return MenuAction::PrintDocument;
    case Copy: return MenuAction::Copy;
    case Paste: return MenuAction::Paste;
    case Background: return MenuAction::Background;
    case ShowWelcomeScreen: return MenuAction::ShowWelcomeScreen;
    case ImportFromCamera: return MenuAction::ImportItem;
    case Preferences: return MenuAction::Preferences;
    case About: return MenuAction::About;
    case Acknowledgements: return MenuAction::Acknowledgements;
    case InstallPlugins: return MenuAction::InstallPlugins;
    case KelvaneHelp: return MenuAction::ShowHelp;
    case TutorialVideo: return MenuAction::HelpVideo;
    case FacebookPage:
    case ProEditionLink:
    case ProductLink: return MenuAction::ProductPage;
    case Support: return MenuAction::Support;
    case VisitMakerSite: return MenuAction::VisitMakerSite;
    case ShowInfo:
    case CommandEnd: break;
    }
    // Reached for the two cases that break out. ShowInfo does not come here from validateMenuItem,
    // which answers it before asking for an action.
    return MenuAction::ExitApp;
}

// Copies what the rules need into plain values, so validateMenuAction can judge without touching
// buttons or the canvas. Every read here should be cheap and free of side effects, because it
// happens during menu validation.
MenuSnapshot PictavoMenus::snapshot() const
{
    MenuSnapshot s;
    s.disabledInteraction = state_.isDisabledInteraction;
    s.splashShown = controller_.isSplashViewShown();
    s.pluginMode = state_.pluginMode;
    s.pasteboardReadable = controller_.pasteboard().canReadGeneralPasteboard();
    s.imageLoaded = state_.image != nullptr;
    s.shareButtonEnabled = isEnabled(state_.shareButton);
    s.zoomInEnabled = isEnabled(state_.zoomInButton);
    s.zoomOutEnabled = isEnabled(state_.zoomOutButton);
    s.actualSizeEnabled = isEnabled(state_.actualSizeButton);
    s.fitToScreenEnabled = isEnabled(state_.fitToScreenButton);
    s.undoEnabled = isEnabled(state_.undoButton);
    s.redoEnabled = isEnabled(state_.redoButton);
    // isEnabled also proves that the button still exists, so it has to stand before the call
    // through the pointer.
    s.compareButtonShownAndEnabled =
        isEnabled(state_.compareButton) && !state_.compareButton->isHiddenOrHasHiddenAncestor();
    // With no paint canvas, the mode and mask fields keep the defaults MenuSnapshot gives them.
    if (CIMicroPaintView* canvas = state_.painterView) {
        s.paintMode = canvas->mode();
        s.showMask = canvas->isShowMask();
    }
    s.storedBackground = Preferences::backgroundIndex();
    return s;
}

// The title names what choosing the item will do, not the present state: in full screen it reads
// as the exit command.
std::string PictavoMenus::fullScreenItemTitle(bool inFullScreen)
{
    return localizedString(inFullScreen ? "Exit Full Screen" : "Enter Full Screen");
}

void PictavoMenus::fullScreenDidChange(bool inFullScreen)
{
    // What reads the menu without opening it (a global menu bar, assistive tools) sees it too.
    if (MenuItem* item = itemOfCommand(Menu::mainMenu(), ToggleFullScreen))
        item->setTitle(fullScreenItemTitle(inFullScreen));
}

// Each entry's tag is its index in the list read here. Two photos give entries tagged 0 and 1, a
// separator and the clear command; an empty list gives the clear command alone.
void PictavoMenus::rebuildOpenRecentMenu()
{
    Menu* recent = submenuWithTag(Menu::mainMenu(), kOpenRecentMenuTag);
    if (!recent)
        return;
    recent->removeAllItems();
    const QStringList urls = controller_.recentDocumentURLs();
    for (int i = 0; i < urls.size(); ++i) {
        MenuItem* item = addCommand(*recent, controller_, "", "", 0, OpenRecent);
        // The name is set after creation so that a file name is not looked up as a localization
        // key. Only the last path component is shown, so photos of the same name in different
        // folders look alike.
        item->setTitle(QFileInfo(urls[i]).fileName().toStdString());
        item->setTag(i);
    }
    if (!urls.isEmpty())
        recent->addItem(MenuItem::separatorItem());
    addCommand(*recent, controller_, "Clear Menu", "", 0, ClearRecent);
}

// Refills the submenu from the list of background names, with the index as tag. No check mark is
// set here: validateMenuItem sets item states from the verdict, which is given the stored index
// through the snapshot.
void PictavoMenus::createBackgroundsMenu()
{
    Menu* backgrounds = submenuWithTag(Menu::mainMenu(), kBackgroundMenuTag);
    if (!backgrounds)
        return;
    backgrounds->removeAllItems();
    const QStringList names = PictavoBackgrounds::backgroundsArray();
    for (int i = 0; i < names.size(); ++i) {
        MenuItem* item = addCommand(*backgrounds, controller_, "", "", 0, Background);
        item->setTitle(names[i].toStdString());
        item->setTag(i);
        item->setImage(PictavoBackgrounds::swatchForIndex(i));
    }
    backgrounds->update();
}

// Gives the enabled state as the result and, on the way, updates the item's check mark, title and
// tool tip. The notification goes out before the snapshot is taken, so changes its observers make
// at once are seen by the first item of the pass.
std::optional<bool> PictavoMenus::validateMenuItem(MenuItem* item)
{
    // An open polygonal lasso ends when a menu is validated.
    NotificationCenter::defaultCenter().post(kPictavoValidationMenuItem, Value::fromQObject(&controller_));
    const auto command = commandOfItem(item);
    if (!command)
        return false;
    // The metadata panel of the open file; not while a dialog or the start screen is up.
    if (*command == ShowInfo)
        return !state_.isDisabledInteraction && state_.exifViewController != nullptr;
    // All items validated in one pass share one snapshot: the first item takes it, the rest reuse
    // it while the pass number stays the same. Validating thirty items therefore reads the
    // window's state once, and they are judged on the same values.
    const std::uint64_t pass = Menu::validationPass();
    if (!passSnapshot_ || passSnapshot_->first != pass)
        passSnapshot_.emplace(pass, snapshot());
    // The tag goes along because entries of a list share one action and differ only in their
    // index.
    const MenuVerdict verdict = validateMenuAction(passSnapshot_->second, actionOf(*command), item->tag());
    if (*command == ToggleFullScreen) {
        TKWindow* window = controller_.window();
        item->setTitle(fullScreenItemTitle(window && window->isFullScreen()));
    }
    // A verdict without an on value leaves the item's state as it is.
    if (verdict.on)
        item->setState(*verdict.on ? OnState : OffState);
    if (*command == ShareToService) {
        // A service that cannot act here says why before it is chosen, too.
        item->setToolTip(controller_.sharing().unavailableReasonForShareCommand(item->tag()).toStdString());
        // The share check runs only when the general rule allows the command, while the tool tip
        // above is refreshed in both cases.
        return verdict.enabled && controller_.sharing().validateShareCommand(item->tag());
    }
    return verdict.enabled;
}
