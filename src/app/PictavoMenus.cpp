#include "app/PictavoMenus.h"

#include "app/NGDocumentController.h"
#include "app/PictavoSharing.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/foundation/NotificationCenter.h"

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

    auto main = std::make_unique<Menu>();
    main->addItem(topLevel("File", kFileMenuTag, std::move(file)));
    main->addItem(topLevel("Edit", kEditMenuTag, std::move(edit)));
    main->addItem(topLevel("View", kViewMenuTag, std::move(view)));
    return main;
}

std::optional<PictavoMenus::Command> PictavoMenus::commandOfItem(const MenuItem* item)
{
    if (!item)
        return std::nullopt;
    const auto value = item->representedObject().integer();
    if (!value || *value < OpenImage || *value > ShowMask)
        return std::nullopt;
    return Command(*value);
}

std::optional<bool> PictavoMenus::validateMenuItem(MenuItem* item)
{
    NotificationCenter::defaultCenter().post(kPictavoValidationMenuItem, Value::fromQObject(&controller_));
    const auto command = commandOfItem(item);
    if (!command)
        return false;
    // Quit is always there, even while an erase runs: it stops the erase first.
    if (*command == ExitApp)
        return true;
    if (state_.isDisabledInteraction)
        return controller_.isSplashViewShown() && *command == OpenImage;
    if (!state_.pluginMode && (*command == OpenImage || *command == SaveImage))
        return *command == OpenImage || state_.image != nullptr;
    switch (*command) {
    case ZoomIn: return isEnabled(state_.zoomInButton);
    case ZoomOut: return isEnabled(state_.zoomOutButton);
    case ZoomToActualSize: return isEnabled(state_.actualSizeButton);
    case ZoomToFit: return isEnabled(state_.fitToScreenButton);
    case Undo: return isEnabled(state_.undoButton);
    case Redo: return isEnabled(state_.redoButton);
    case ExportImage: return !state_.pluginMode && state_.image != nullptr;
    case OpenInProgram: return state_.image != nullptr;
    case ShareToService: return controller_.sharing().validateShareCommand(item->tag());
    case InvertMask:
    case ClearMask:
    case ShowMask: return controller_.validateMaskCommand(item, *command == ShowMask);
    default: return false;
    }
}
