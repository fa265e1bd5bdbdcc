/*
 * Checks which menu commands can be used, and which carry a check mark, in a given state of the
 * window. The tests start from editing(), where an image is loaded and the buttons are on, change
 * the fields that matter and hand the snapshot to validateMenuAction. A snapshot is plain data, so
 * a state can be set up directly, without a window.
 */
#include "app/MenuValidation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window with an image open in the paint tool, every top-bar button enabled.
MenuSnapshot editing()
{
    MenuSnapshot s;
    s.imageLoaded = true;
    s.pasteboardReadable = true;
    s.shareButtonEnabled = true;
    s.zoomInEnabled = s.zoomOutEnabled = s.actualSizeEnabled = s.fitToScreenEnabled = true;
    s.undoEnabled = s.redoEnabled = true;
    s.compareButtonShownAndEnabled = true;
    s.ngToolEnabled = true;
    // A set mode, unlike std::nullopt. The mask test expects both to leave the mask commands off.
    s.paintMode = 0;
    return s;
}

// One state with the actions expected on and off in it. An action in neither list is not checked
// for that state.
struct Case
{
    std::string name;
    MenuSnapshot snapshot;
    std::vector<MenuAction> enabled;
    std::vector<MenuAction> disabled;
};

TEST(MenuValidationTest, EachStateEnablesExactlyItsCommands)
{
    MenuSnapshot dialog = editing();
    dialog.disabledInteraction = true;

    // Copied from dialog, so disabledInteraction stays true: with the same flag set, splashShown
    // has to bring OpenImage, Paste and Preferences back.
    MenuSnapshot startScreen = dialog;
    startScreen.splashShown = true;
    startScreen.imageLoaded = false;
    MenuSnapshot startScreenNothingToPaste = startScreen;
    startScreenNothingToPaste.pasteboardReadable = false;

    MenuSnapshot plugin = editing();
    plugin.pluginMode = true;

    MenuSnapshot noImage = editing();
    noImage.imageLoaded = false;
    noImage.pasteboardReadable = false;

    // ZoomIn keeps its own flag and must stay on while ZoomOut goes off.
    MenuSnapshot zoomedOutFully = editing();
    zoomedOutFully.zoomOutEnabled = false;
    zoomedOutFully.compareButtonShownAndEnabled = false;

    using A = MenuAction;
    const std::vector<Case> cases = {
        {"a dialog without the start screen", dialog,
         {A::ExitApp, A::About, A::HelpVideo, A::ShowHelp, A::ToggleFullScreen},
         {A::OpenImage, A::Paste, A::SaveImage, A::Undo, A::ZoomIn, A::EnterFullScreenMode, A::PrintDocument,
          A::Preferences, A::Compare, A::HelpMenuItem}},
        {"the start screen", startScreen,
         {A::OpenImage, A::ImportItem, A::Paste, A::ToggleFullScreen, A::ExitApp, A::Preferences},
         {A::SaveImage, A::Copy, A::Undo, A::ZoomIn, A::Share}},
        {"the start screen, nothing to paste", startScreenNothingToPaste, {A::OpenImage}, {A::Paste}},
        {"plug-in mode", plugin,
         {A::Undo, A::Redo, A::ZoomIn, A::ZoomOut, A::ZoomToActualSize, A::ZoomToFit, A::PrintDocument,
          A::ToggleFullScreen, A::Compare},
         {A::OpenImage, A::ImportItem, A::Copy, A::Paste, A::SaveImage, A::Share, A::ShareToSmugMug,
          A::ImportFromMediaBrowser, A::ExportImage}},
        {"no image", noImage, {A::OpenImage, A::ImportItem}, {A::Copy, A::SaveImage, A::Paste, A::ExportImage}},
        {"a disabled button's item is disabled, not left to a later rule", zoomedOutFully,
         {A::ZoomIn}, {A::ZoomOut, A::Compare}},
    };
    for (const Case& c : cases) {
        for (MenuAction action : c.enabled)
            EXPECT_TRUE(validateMenuAction(c.snapshot, action).enabled) << c.name << ": action " << int(action);
        for (MenuAction action : c.disabled)
            EXPECT_FALSE(validateMenuAction(c.snapshot, action).enabled) << c.name << ": action " << int(action);
    }
}

TEST(MenuValidationTest, MaskCommandsOnlyInRetouchModeWithTheCheckMark)
{
    MenuSnapshot s = editing();
    // Mode 2 is left out because it is the one that turns these commands on, as checked further
    // down.
    for (int mode : {0, 1, 3, 4}) {
        s.paintMode = mode;
        for (MenuAction action : {MenuAction::InvertMask, MenuAction::ShowMask, MenuAction::ClearMask})
            EXPECT_EQ(validateMenuAction(s, action), MenuVerdict{}) << "mode " << mode;
    }
    s.paintMode = std::nullopt;
    EXPECT_FALSE(validateMenuAction(s, MenuAction::ShowMask).enabled);

    s.paintMode = 2;
    EXPECT_EQ(validateMenuAction(s, MenuAction::InvertMask), (MenuVerdict{true, std::nullopt}));
    EXPECT_EQ(validateMenuAction(s, MenuAction::ClearMask), (MenuVerdict{true, std::nullopt}));
    // The second value is the check mark: std::nullopt for a command that has none, false for one
    // that has a mark which is now off.
    EXPECT_EQ(validateMenuAction(s, MenuAction::ShowMask), (MenuVerdict{true, false}));
    s.showMask = true;
    EXPECT_EQ(validateMenuAction(s, MenuAction::ShowMask), (MenuVerdict{true, true}));
}

TEST(MenuValidationTest, OnlyTheStoredBackgroundIsChecked)
{
    MenuSnapshot s = editing();
    // Nothing stored: the first background.
    EXPECT_EQ(validateMenuAction(s, MenuAction::Background, 0), (MenuVerdict{true, true}));
    // The last argument is the index of the background the item stands for. With nothing stored,
    // index 0 is checked and 2 is not; storing 2 swaps them, and both items stay enabled.
    EXPECT_EQ(validateMenuAction(s, MenuAction::Background, 2), (MenuVerdict{true, false}));
    s.storedBackground = 2;
    EXPECT_EQ(validateMenuAction(s, MenuAction::Background, 0), (MenuVerdict{true, false}));
    EXPECT_EQ(validateMenuAction(s, MenuAction::Background, 2), (MenuVerdict{true, true}));
    // With a dialog up the items go, check marks and all.
    s.disabledInteraction = true;
    EXPECT_EQ(validateMenuAction(s, MenuAction::Background, 2), MenuVerdict{});
}

} // namespace
