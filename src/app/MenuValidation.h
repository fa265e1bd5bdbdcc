#pragma once

#include <optional>

// The main window controller's menu commands, one per action its menu items can carry.
enum class MenuAction {
    // Always available.
    ExitApp,
    ProductPage,
    HelpVideo,
    InstallPlugins,
    About,
    Support,
    VisitMakerSite,
    Acknowledgements,
    ShowWelcomeScreen,
    ShowHelp,
    // Reach a document: not in plug-in mode.
    Paste,
    OpenImage,
    ImportItem,
    Copy,
    Share,
    SaveImage,
    ImportFromMediaBrowser,
    ShareToSmugMug,
    // Follow the top bar and the canvas, in both modes.
    ZoomIn,
    ZoomOut,
    ZoomToActualSize,
    ZoomToFit,
    Undo,
    Redo,
    HelpMenuItem,
    EnterFullScreenMode,
    ToggleFullScreen,
    Compare,
    NgTool,
    Preferences,
    InvertMask,
    ShowMask,
    ClearMask,
    RevertToOriginal,
    PrintDocument,
    PageSetup,
    ShareWithItem,
    Background,
    // The export and hand-over items of the File menu.
    ExportImage,
    OpenInProgram,
    ShareToService,
};

// What the validation reads, taken from the controller, its top bar and its canvas at the
// moment a menu opens or a key equivalent is tried.
struct MenuSnapshot
{
    bool disabledInteraction = false; // a dialog, the start screen or the busy indicator is up
    bool splashShown = false;
    bool pluginMode = false;
    bool pasteboardReadable = false; // the general pasteboard holds something that can be opened
    bool imageLoaded = false;
    bool shareButtonEnabled = false;
    bool zoomInEnabled = false;
    bool zoomOutEnabled = false;
    bool actualSizeEnabled = false;
    bool fitToScreenEnabled = false;
    bool undoEnabled = false;
    bool redoEnabled = false;
    bool compareButtonShownAndEnabled = false;
    bool ngToolEnabled = false;
    std::optional<int> paintMode; // the paint canvas's mode; none without a canvas
    bool showMask = false;
    std::optional<long> storedBackground; // the chosen canvas background; none when never chosen
};

struct MenuVerdict
{
    bool enabled = false;
    // The check mark, for the items that show one (set only when the item is enabled).
    std::optional<bool> on;
    friend bool operator==(const MenuVerdict&, const MenuVerdict&) = default;
};

// Whether an item with this action is enabled, and its check mark. `tag` is the item's tag (the
// background items carry their background's index). The first rule that answers decides; an
// item that no rule enables is disabled.
MenuVerdict validateMenuAction(const MenuSnapshot& snapshot, MenuAction action, int tag = 0);
