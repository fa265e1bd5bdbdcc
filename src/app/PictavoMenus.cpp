#include "app/PictavoMenus.h"

#include "app/NGDocumentController.h"
#include "app/PictavoSharing.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Pasteboard.h"
#include "canvas/CIMicroPaintView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QPointer>

namespace {

constexpr std::string_view kPictavoValidationMenuItem = "PictavoValidationMenuItem";

void addCommand(Menu& menu, PictavoViewController& controller, const char* titleKey, const char* key,
                std::uint64_t modifiers, PictavoMenus::Command command)
{
    auto item = std::make_unique<MenuItem>(localizedString(titleKey), key);
    item->setKeyEquivalentModifierMask(modifiers);
    item->setRepresentedObject(Value(int(command)));
    item->setTargetAction(&controller, &PictavoViewController::performMenuCommand);
    menu.addItem(std::move(item));
}

std::unique_ptr<MenuItem> topLevel(const char* titleKey, int tag, std::unique_ptr<Menu> submenu)
{
    auto item = std::make_unique<MenuItem>(localizedString(titleKey));
    item->setTag(tag);
    item->setSubmenu(std::move(submenu));
    return item;
}

bool isEnabled(const QPointer<Button>& button)
{
    return button && button->isEnabled();
}

} // namespace

PictavoMenus::PictavoMenus(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
}

std::unique_ptr<Menu> PictavoMenus::makeMainMenu(PictavoViewController& controller)
{
    auto file = std::make_unique<Menu>(localizedString("File"));
    addCommand(*file, controller, "Open...", "o", CommandKeyMask, OpenImage);
    addCommand(*file, controller, "Save...", "s", CommandKeyMask, SaveImage);
    // Shift-Command-E: the capital letter asks for Shift.
    addCommand(*file, controller, "Export to Image...", "E", CommandKeyMask, ExportImage);
    file->itemAtIndex(file->numberOfItems() - 1)->setTag(kExportToImageTag);
    file->addItem(MenuItem::separatorItem());
    addCommand(*file, controller, "Quit Kelvane", "q", CommandKeyMask, ExitApp);

    auto edit = std::make_unique<Menu>(localizedString("Edit"));
    addCommand(*edit, controller, "Undo", "z", CommandKeyMask, Undo);
    addCommand(*edit, controller, "Redo", "Z", CommandKeyMask, Redo);
    edit->addItem(MenuItem::separatorItem());
    addCommand(*edit, controller, "kStringMenuInvertMask", "", 0, InvertMask);
    addCommand(*edit, controller, "kStringMenuClearMask", "", 0, ClearMask);
    addCommand(*edit, controller, "Show Mask", "", 0, ShowMask);

    auto view = std::make_unique<Menu>(localizedString("View"));
    addCommand(*view, controller, "Zoom In", "=", CommandKeyMask, ZoomIn);
    addCommand(*view, controller, "Zoom Out", "-", CommandKeyMask, ZoomOut);
    addCommand(*view, controller, "Actual Size", "0", CommandKeyMask, ZoomToActualSize);
    addCommand(*view, controller, "Fit to Screen", "9", CommandKeyMask, ZoomToFit);
    view->addItem(MenuItem::separatorItem());
    addCommand(*view, controller, "Compare", "", 0, Compare);
    addCommand(*view, controller, "Enter Full Screen", "f", CommandKeyMask | ControlKeyMask, ToggleFullScreen);

    auto help = std::make_unique<Menu>(localizedString("Help"));
    addCommand(*help, controller, "Show Help Callouts", "?", CommandKeyMask, HelpCallouts);

    auto main = std::make_unique<Menu>();
    main->addItem(topLevel("File", kFileMenuTag, std::move(file)));
    main->addItem(topLevel("Edit", kEditMenuTag, std::move(edit)));
    main->addItem(topLevel("View", kViewMenuTag, std::move(view)));
    main->addItem(topLevel("Help", kHelpMenuTag, std::move(help)));
    return main;
}

std::optional<PictavoMenus::Command> PictavoMenus::commandOfItem(const MenuItem* item)
{
    if (!item)
        return std::nullopt;
    const auto value = item->representedObject().integer();
    if (!value || *value < OpenImage || *value > HelpCallouts)
        return std::nullopt;
    return Command(*value);
}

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
    }
    return MenuAction::ExitApp;
}

MenuSnapshot PictavoMenus::snapshot() const
{
    MenuSnapshot s;
    s.disabledInteraction = state_.isDisabledInteraction;
    s.splashShown = controller_.isSplashViewShown();
    s.pluginMode = state_.pluginMode;
    s.pasteboardReadable = static_cast<CIMicroPaintViewOwner&>(controller_)
                               .canReadDataFromPasteboard(Pasteboard::generalPasteboard())
                               .value_or(false);
    s.imageLoaded = state_.image != nullptr;
    s.shareButtonEnabled = isEnabled(state_.shareButton);
    s.zoomInEnabled = isEnabled(state_.zoomInButton);
    s.zoomOutEnabled = isEnabled(state_.zoomOutButton);
    s.actualSizeEnabled = isEnabled(state_.actualSizeButton);
    s.fitToScreenEnabled = isEnabled(state_.fitToScreenButton);
    s.undoEnabled = isEnabled(state_.undoButton);
    s.redoEnabled = isEnabled(state_.redoButton);
    s.compareButtonShownAndEnabled =
        isEnabled(state_.compareButton) && !state_.compareButton->isHiddenOrHasHiddenAncestor();
    if (CIMicroPaintView* canvas = state_.painterView) {
        s.paintMode = canvas->mode();
        s.showMask = canvas->isShowMask();
    }
    s.storedBackground = long(UserDefaults::standardUserDefaults().integerForKey("kBackgroundPopoverSelectedCellKey"));
    return s;
}

std::optional<bool> PictavoMenus::validateMenuItem(MenuItem* item)
{
    // An open polygonal lasso ends when a menu is validated.
    NotificationCenter::defaultCenter().post(kPictavoValidationMenuItem, Value::fromQObject(&controller_));
    const auto command = commandOfItem(item);
    if (!command)
        return false;
    const MenuVerdict verdict = validateMenuAction(snapshot(), actionOf(*command), item->tag());
    if (verdict.on)
        item->setState(*verdict.on ? OnState : OffState);
    if (verdict.enabled && *command == ShareToService)
        return controller_.sharing().validateShareCommand(item->tag());
    return verdict.enabled;
}

void PictavoMenus::setNeedsValidation()
{
    if (validationScheduled_)
        return;
    validationScheduled_ = true;
    QPointer<PictavoViewController> controller(&controller_);
    Dispatch::atEndOfTurn([this, controller] {
        if (!controller)
            return;
        validationScheduled_ = false;
        if (Menu* menu = Menu::mainMenu())
            menu->update();
    });
}
