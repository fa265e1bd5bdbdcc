/*
 * Decides from a snapshot alone whether a menu item is enabled and checked; nothing is stored
 * between calls. The rules run in a fixed order and the first that matches answers: commands open
 * at any time, then the limits while interaction is disabled, then document commands, then the
 * state of each remaining command. Moving a rule changes results, since the later ones count on
 * the earlier ones having let the action through.
 */
#include "app/MenuValidation.h"

namespace {

constexpr int kRetouchMode = 2;

// Leaves the check mark unset; ShowMask and Background build their verdicts by hand because they
// carry one.
MenuVerdict enabledIf(bool condition)
{
    return {condition, std::nullopt};
}

bool alwaysAvailable(MenuAction action)
{
    switch (action) {
    case MenuAction::ExitApp:
    case MenuAction::ProductPage:
    case MenuAction::HelpVideo:
    case MenuAction::InstallPlugins:
    case MenuAction::About:
    case MenuAction::Support:
    case MenuAction::VisitMakerSite:
    case MenuAction::Acknowledgements:
    case MenuAction::ShowWelcomeScreen:
    case MenuAction::ShowHelp: return true;
    default: return false;
    }
}

// The commands that reach a document (open, save, share): none of them in plug-in mode, where
// the host owns the document.
std::optional<MenuVerdict> documentCommand(const MenuSnapshot& s, MenuAction action)
{
    switch (action) {
    case MenuAction::Paste: return enabledIf(s.pasteboardReadable);
    case MenuAction::OpenImage:
    case MenuAction::ImportItem:
    case MenuAction::ImportFromMediaBrowser:
    case MenuAction::ShareToSmugMug: return enabledIf(true);
    // Saving and copying need an image to act on.
    case MenuAction::SaveImage:
    case MenuAction::Copy: return enabledIf(s.imageLoaded);
    case MenuAction::Share: return enabledIf(s.shareButtonEnabled);
    default: return std::nullopt;
    }
}

bool isDocumentCommand(MenuAction action)
{
    switch (action) {
    case MenuAction::Paste:
    case MenuAction::OpenImage:
    case MenuAction::ImportItem:
    case MenuAction::Copy:
    case MenuAction::Share:
    case MenuAction::SaveImage:
    case MenuAction::ImportFromMediaBrowser:
    case MenuAction::ShareToSmugMug: return true;
    default: return false;
    }
}

} // namespace

MenuVerdict validateMenuAction(const MenuSnapshot& s, MenuAction action, int tag)
{
    if (alwaysAvailable(action))
        return enabledIf(true);

    if (s.disabledInteraction) {
        if (action == MenuAction::ToggleFullScreen)
            return enabledIf(true);
        // Without the start screen, something else blocks interaction, such as a dialog or the
        // busy indicator, and every command still undecided here is off.
        if (!s.splashShown)
            return enabledIf(false);
        if (action == MenuAction::Paste)
            return enabledIf(s.pasteboardReadable);
        // The settings do not need a photo: they are there from the start screen on.
        return enabledIf(action == MenuAction::OpenImage || action == MenuAction::ImportItem
                         || action == MenuAction::Preferences);
    }

    // The dereference relies on isDocumentCommand and documentCommand listing the same actions:
    // one added only to the former would read an empty optional here.
    if (isDocumentCommand(action))
        return s.pluginMode ? enabledIf(false) : *documentCommand(s, action);

    // An empty paintMode compares unequal to any number, so without a canvas the mask commands are
    // off.
    const bool retouch = s.paintMode == kRetouchMode;
    switch (action) {
    case MenuAction::ZoomIn: return enabledIf(s.zoomInEnabled);
    case MenuAction::ZoomOut: return enabledIf(s.zoomOutEnabled);
    case MenuAction::ZoomToActualSize: return enabledIf(s.actualSizeEnabled);
    case MenuAction::ZoomToFit: return enabledIf(s.fitToScreenEnabled);
    case MenuAction::Undo: return enabledIf(s.undoEnabled);
    case MenuAction::Redo: return enabledIf(s.redoEnabled);
    case MenuAction::Compare: return enabledIf(s.compareButtonShownAndEnabled);
    case MenuAction::NgTool: return enabledIf(s.ngToolEnabled);
    case MenuAction::InvertMask:
    case MenuAction::ClearMask: return enabledIf(retouch);
    case MenuAction::ShowMask:
        return retouch ? MenuVerdict{true, s.showMask} : enabledIf(false);
    // The check mark is worked out per item: with 3 stored the item tagged 3 is checked, with
    // nothing stored the one tagged 0.
    case MenuAction::Background:
        // A missing choice reads as background 0.
        return {true, tag == s.storedBackground.value_or(0)};
    case MenuAction::HelpMenuItem:
    case MenuAction::EnterFullScreenMode:
    case MenuAction::ToggleFullScreen:
    case MenuAction::Preferences:
    case MenuAction::RevertToOriginal:
    case MenuAction::PrintDocument:
    case MenuAction::PageSetup:
    case MenuAction::ShareWithItem: return enabledIf(true);
    // The export items stand with Save: they need an image and are the host's in plug-in mode.
    case MenuAction::ExportImage: return enabledIf(!s.pluginMode && s.imageLoaded);
    // Unlike ExportImage, these stay available in plug-in mode once an image is loaded.
    case MenuAction::OpenInProgram:
    case MenuAction::ShareToService: return enabledIf(s.imageLoaded);
    // A new action without a case of its own ends up here and stays disabled.
    default: return enabledIf(false);
    }
}
