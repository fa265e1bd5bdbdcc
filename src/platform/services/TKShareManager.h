#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class AppImage;
class MenuItem;

// Export targets: applications that can open the written image.
inline constexpr std::string_view TKExportToIPhoto = "TKExportToIPhoto";
inline constexpr std::string_view TKExportToAperture = "TKExportToAperture";
inline constexpr std::string_view TKExportToPhotoshop = "TKExportToPhotoshop";
inline constexpr std::string_view TKExportToPhotoshopElements = "TKExportToPhotoshopElements";
inline constexpr std::string_view TKExportToLightroom = "TKExportToLightroom";
inline constexpr std::string_view TKExportToKelvane = "TKExportToKelvane";
inline constexpr std::string_view TKExportToGraymarsh = "TKExportToGraymarsh";
inline constexpr std::string_view TKExportToVividon = "TKExportToVividon";
inline constexpr std::string_view TKExportToLenscroft = "TKExportToLenscroft";
inline constexpr std::string_view TKExportToNovaglass = "TKExportToNovaglass";

// Names of the desktop's sharing services.
inline constexpr std::string_view SharingServiceNameComposeEmail = "com.kelvane.share.compose-email";
inline constexpr std::string_view SharingServiceNameComposeMessage = "com.kelvane.share.compose-message";
inline constexpr std::string_view SharingServiceNamePostOnFacebook = "com.kelvane.share.facebook";
inline constexpr std::string_view SharingServiceNamePostOnTwitter = "com.kelvane.share.twitter";
inline constexpr std::string_view SharingServiceNamePostImageOnFlickr = "com.kelvane.share.flickr";
inline constexpr std::string_view SharingServiceNameSendViaAirDrop = "com.kelvane.share.airdrop";

// Hands written images to other applications. An export target is an installed program that
// the file is opened with; it is started with an argument list (program, absolute paths),
// never through a shell, and is not waited for. This desktop offers no sharing services of its
// own: a service is available only once one is registered for its name. Main thread only.
class TKShareManager
{
public:
    // What the paths block of a share returns: file paths, or images themselves.
    using ShareItem = std::variant<std::string, std::shared_ptr<const AppImage>>;
    using PathsBlock = std::function<std::vector<ShareItem>()>;
    using ValidationBlock = std::function<bool()>;
    using Block = std::function<void()>;
    // A sharing service: takes the items to share and answers whether it took them.
    using SharingService = std::function<bool(const std::vector<ShareItem>& items)>;
    // Starts a program with arguments, detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Targets that are never offered (the application itself, for one).
    static void excludeExportItems(const std::vector<std::string>& items);
    static const std::vector<std::string>& excludedExportItems();

    // Every export item, in menu order.
    static const std::vector<std::string>& exportItems();
    // The menu title of an export item; empty for an unknown one.
    static std::string titleForExportItem(std::string_view item);
    // The program an export item opens files with: the one set for it, else the first of its
    // usual program names found on the search path; empty when none is installed.
    static QString applicationForExportItem(std::string_view item);
    // Sets the program for an export item (a path or a name on the search path); empty
    // restores the usual lookup.
    static void setApplicationForExportItem(std::string_view item, const QString& program);

    // NO when the item is unknown, excluded or its application is not installed.
    static bool canPerformExportWithExportItem(std::string_view item);
    // Whether a sharing service is registered under the name.
    static bool canPerformSharingWithSharingServiceType(std::string_view serviceName);
    // Registers the service for a name; an empty one removes it.
    static void setSharingService(std::string_view serviceName, SharingService service);

    // When the validation answers YES: the start block, the hand-over, then the end block
    // exactly once. Only existing files with absolute paths are handed over. Answers whether
    // the target was started. A refused validation runs neither block.
    static bool performExportWithExportItem(std::string_view item, const PathsBlock& pathsToShare,
                                            const ValidationBlock& preactionValidation, const Block& didStart,
                                            const Block& didEnd);
    static bool performSharingWithSharingServiceType(std::string_view serviceName, const PathsBlock& pathsToShare,
                                                     const ValidationBlock& preactionValidation,
                                                     const Block& didStart, const Block& didEnd);

    // A menu item whose submenu holds one item per export target offered (not excluded,
    // installed); each opens the paths with its target. The validation handler decides each
    // item's enabled state when the item is made. Owned by the caller.
    static std::unique_ptr<MenuItem> exportMenuItemWithImagesPaths(PathsBlock pathsToShare,
                                                                   ValidationBlock preactionValidation,
                                                                   ValidationBlock validationHandler);
    // The same for sharing services; on this desktop the submenu is empty.
    static std::unique_ptr<MenuItem> shareMenuItemWithImagesPaths(PathsBlock pathsToShare,
                                                                  ValidationBlock preactionValidation,
                                                                  ValidationBlock validationHandler);
    // Blocks run around every action of the submenu of an item made above.
    static void configureExportMenuItemWithDidStartHandler(MenuItem* item, Block didStart, Block didEnd);
    static void configureShareMenuItemWithDidStartHandler(MenuItem* item, Block didStart, Block didEnd);

    // Replaces what starts programs (tests); answers the previous launcher.
    static Launcher setLauncher(Launcher launcher);
};
