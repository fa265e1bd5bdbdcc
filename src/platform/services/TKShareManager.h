#pragma once

#include "platform/appkit/Picture.h"
#include "platform/services/DesktopApplications.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class AppImage;
class MenuItem;

// Export targets besides the desktop's applications, which are named by their desktop file IDs.
// The application itself, never offered as a target of its own photos:
inline constexpr std::string_view TKExportToKelvane = "TKExportToKelvane";
// The desktop's chooser of applications, or its default application for the file where it has no
// chooser:
inline constexpr std::string_view TKExportToOtherApplication = "TKExportToOtherApplication";
// The user's photo manager: the first application for JPEG photos made for photography, else the
// default one for JPEG:
inline constexpr std::string_view TKExportToIPhoto = "TKExportToIPhoto";
inline constexpr std::string_view TKExportToAperture = "TKExportToAperture";

// Names of the desktop's sharing services.
inline constexpr std::string_view SharingServiceNameComposeEmail = "com.kelvane.share.compose-email";
inline constexpr std::string_view SharingServiceNameComposeMessage = "com.kelvane.share.compose-message";
inline constexpr std::string_view SharingServiceNamePostOnFacebook = "com.kelvane.share.facebook";
inline constexpr std::string_view SharingServiceNamePostOnTwitter = "com.kelvane.share.twitter";
inline constexpr std::string_view SharingServiceNamePostImageOnFlickr = "com.kelvane.share.flickr";
inline constexpr std::string_view SharingServiceNameSendViaAirDrop = "com.kelvane.share.airdrop";

// Hands written images to other applications. The targets offered are the applications the
// desktop says can open the written file's type (TIFF), with their own names and icons, the
// user's default first, then the desktop's chooser. An application is started from its desktop
// entry with an argument list, never through a shell, and is not waited for; one that fails to
// start, or ends at once with a failure, is reported to the failure handler with the reason.
// This desktop offers no sharing services of its own: a service is available only once one is
// registered for its name. Main thread only.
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
    // Told when a target could not take the files: its title and the reason.
    using FailureHandler = std::function<void(const std::string& title, const QString& reason)>;

    // The type of the files handed to targets.
    static constexpr std::string_view kExportedType = "image/tiff";

    // Targets that are never offered (the application itself, for one).
    static void excludeExportItems(const std::vector<std::string>& items);
    static const std::vector<std::string>& excludedExportItems();

    // The targets offered, in the desktop's order, TKExportToOtherApplication last.
    static std::vector<std::string> exportItems();
    // The title of a target (an application's own name); empty for an unknown one.
    static std::string titleForExportItem(std::string_view item);
    // The target's icon, about 32 pixels square; null when it has none.
    static PicturePtr iconForExportItem(std::string_view item);
    // NO when the item is unknown, excluded or its application is not installed.
    static bool canPerformExportWithExportItem(std::string_view item);
    // Whether a sharing service is registered under the name.
    static bool canPerformSharingWithSharingServiceType(std::string_view serviceName);
    // Registers the service for a name; an empty one removes it.
    static void setSharingService(std::string_view serviceName, SharingService service);

    // When the validation answers YES: the start block, the hand-over, then the end block
    // exactly once. Only existing files with absolute paths are handed over. Answers whether
    // the target was started; a failure, now or once the program has ended, goes to the failure
    // handler. A refused validation runs neither block.
    static bool performExportWithExportItem(std::string_view item, const PathsBlock& pathsToShare,
                                            const ValidationBlock& preactionValidation, const Block& didStart,
                                            const Block& didEnd);
    static bool performSharingWithSharingServiceType(std::string_view serviceName, const PathsBlock& pathsToShare,
                                                     const ValidationBlock& preactionValidation,
                                                     const Block& didStart, const Block& didEnd);

    // A menu item whose submenu holds one item per export target offered, with its title and
    // icon; each opens the paths with its target. The validation handler decides each item's
    // enabled state when the item is made. Owned by the caller.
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

    // Where failures are told (the application shows them); without one they are logged.
    static void setFailureHandler(FailureHandler handler);
    // Tests: where desktop entries and associations are read (nullopt: the environment's).
    static void setDesktopLocations(std::optional<DesktopApplications::Locations> locations);
    // Tests: replaces the desktop's chooser, which answers whether it took the file (nullptr
    // restores it).
    static void setChooser(std::function<bool(const QString& file)> chooser);
};
