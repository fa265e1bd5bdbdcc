#pragma once

#include "app/MenuValidation.h"
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Menu;
class MenuItem;
class PictavoViewController;
struct PictavoState;

// The main menu (File, Edit, View, Help) with its key equivalents, and the rules that enable
// its items each time a menu opens or a key equivalent is tried.
class PictavoMenus
{
public:
    // What an item does; kept as the item's represented object. Items of a list (recent photos,
    // backgrounds) carry their index as the tag.
    enum Command : int {
        OpenImage = 1,
        SaveImage,
        ExitApp,
        Undo,
        Redo,
        ZoomIn,
        ZoomOut,
        ZoomToActualSize,
        ZoomToFit,
        ExportImage,
        // An item of "Open in...": its tag is the index of its program in the share manager's
        // export items.
        OpenInProgram,
        // An item of "Share to...": its tag is one of PictavoSharing's share commands.
        ShareToService,
        // The retouch mask, in the Edit menu.
        InvertMask,
        ClearMask,
        ShowMask,
        Compare,
        ToggleFullScreen,
        HelpCallouts,
        OpenRecent,
        ClearRecent,
        ImportImage,
        RevertToOriginal,
        PageSetup,
        Print,
        Copy,
        Paste,
        Background,
        ShowWelcomeScreen,
        // The small windows, tutorial videos and links (PictavoHelpMenus); a tutorial's or a
        // product's item has its index as tag.
        ImportFromCamera,
        Preferences,
        ShowInfo,
        About,
        Acknowledgements,
        KelvaneHelp,
        FacebookPage,
        TutorialVideo,
        ProductLink,
        // Installs the plug-in into the host applications found here.
        InstallPlugins,
        // The Pro editions of the maker's products; the item's tag is kProEditionTags' entry.
        ProEditionLink,
        // The product's support page and the maker's web site.
        Support,
        VisitMakerSite,
        // One past the last command.
        CommandEnd,
    };
    // Tags of the main menu's items.
    static constexpr int kFileMenuTag = 120310;
    static constexpr int kEditMenuTag = 120311;
    static constexpr int kViewMenuTag = 120312;
    // Tags of the File menu's export items.
    static constexpr int kExportToImageTag = 2004;
    static constexpr int kOpenInTag = 6;
    static constexpr int kBackgroundMenuTag = 120313;
    static constexpr int kOpenRecentMenuTag = 120314;
    static constexpr int kHelpMenuTag = 7990;
    static constexpr int kInstallPluginsTag = 99913;
    // The Help item the tips item follows, and the Pro editions' items.
    static constexpr int kHelpCalloutsTag = 7991;
    static constexpr int kFirstProEditionTag = 23001;
    static constexpr int kLastProEditionTag = 23004;

    PictavoMenus(PictavoViewController& controller, PictavoState& state);
    ~PictavoMenus();

    // The application's main menu, its items sent to `controller`.
    static std::unique_ptr<Menu> makeMainMenu(PictavoViewController& controller);
    static std::optional<Command> commandOfItem(const MenuItem* item);

    // Validates through validateMenuAction over a snapshot of the window's state (one per
    // validation pass: a menu opening, a key equivalent tried); sets the item's check mark
    // where its action shows one. Menus are validated only then, never on a change of state.
    std::optional<bool> validateMenuItem(MenuItem* item);
    MenuSnapshot snapshot() const;
    static MenuAction actionOf(Command command);
    // View ▸ full screen says what it does now: enter, or leave the full screen the window is in
    // (F11 or the window manager took it there).
    static std::string fullScreenItemTitle(bool inFullScreen);
    void fullScreenDidChange(bool inFullScreen);
    // Lists the recent photos in File ▸ Open Recent (called whenever a menu opens).
    void rebuildOpenRecentMenu();
    // The background items with their swatches, the stored one checked.
    void createBackgroundsMenu();

private:
    PictavoViewController& controller_;
    const PictavoState& state_;
    std::optional<std::pair<std::uint64_t, MenuSnapshot>> passSnapshot_;
};
