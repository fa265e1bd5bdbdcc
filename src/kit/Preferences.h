#pragma once

#include "platform/foundation/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

// User-defaults keys. Every setting the application keeps is named here, with its default in
// Preferences::registerDefaults; code reads and writes them through the typed accessors below.

// The tips window opens at start.
inline constexpr std::string_view kShowWelcomeScreenOnStartupKey = "kShowWelcomeScreenOnStartupKey";
// The erase-modes help has been shown once.
inline constexpr std::string_view kShowHelpAboutErasingModesKey = "ShowHelpAboutErasingModesOneTime";
// The committed erase precision tag, 0 to 2.
inline constexpr std::string_view DrawingToolbarControllerEraseQualityTag = "DrawingToolbarControllerEraseQualityTag";
// The canvas background, 0 to 3.
inline constexpr std::string_view kBackgroundPopoverSelectedCellKey = "kBackgroundPopoverSelectedCellKey";
// The crop proportion chosen in this run; removed at every start.
inline constexpr std::string_view kCropProportionsPopoverSelectedCellKey =
    "k_Crop_Proportions_Popover_Selected_Cell_Key";
// What a double-click on the crop canvas does: "image fit to screen" or "hide bottom menu".
inline constexpr std::string_view k_Double_Click_Action = "k_Double_Click_Action";
// System-wide: a double-click on a title bar minimises the window.
inline constexpr std::string_view kAppleMiniaturizeOnDoubleClickKey = "AppleMiniaturizeOnDoubleClick";
// The bus name of the plug-in host server asked in plug-in mode.
inline constexpr std::string_view kHostServiceNameKey = "TKPluginHostServiceName";
// The plug-in installation has been offered.
inline constexpr std::string_view kShowPluginInstallationPaneOnceKey = "KelvanePROShowPluginInstalationPaneOnce";
// The main window's frame, "x y width height".
inline constexpr std::string_view kFrameDefaultsKey = "NSWindow Frame PictavoSavedFrame";
// Recently opened files, newest first.
inline constexpr std::string_view kRecentDocumentsKey = "KelvaneRecentDocuments";
// The page the review prompt opens.
inline constexpr std::string_view kReviewAppStoreURLKey = "KelvaneReviewAppStoreURL";
// The list of help videos last downloaded.
inline constexpr std::string_view TKYouTubeVideoLoadedVideosLinks = "TKYouTubeVideoLoadedVideosLinks";
// Sharing panes: the chosen album, upload size, Flickr visibility and Tumblr blog (list indexes).
inline constexpr std::string_view kAlbumsPopoverSelectedCellKey = "kAlbumsPopoverSelectedCellKey";
inline constexpr std::string_view kResolutionsPopoverSelectedCellKey = "kResolutionsPopoverSelectedCellKey";
inline constexpr std::string_view kFlickrVisibilityPopoverSelectedCellKey = "kFlickrVisibilityPopoverSelectedCellKey";
inline constexpr std::string_view kBlogsPopoverSelectedCellKey = "kBlogsPopoverSelectedCellKey";
// The Twitter account signed in, and whether its token is in the keyring.
inline constexpr std::string_view k_Twitter_User_Name_Key = "k_Twitter_User_Name_Key";
inline constexpr std::string_view kHaveCachedTokenKey = "haveCachedToken";

// Typed access to the settings of the standard user defaults. A missing key reads as its
// default. Setters write at the next turn; the ones marked "now" write at once. Any thread, like
// the store.
class Preferences
{
public:
    // Registers the defaults of every key above; the application calls it before anything reads.
    // The accessors fall back to the same defaults without it.
    static void registerDefaults();

    static bool showWelcomeScreenOnStartup();
    static void setShowWelcomeScreenOnStartup(bool show); // now
    static bool showedHelpAboutErasingModes();
    static void setShowedHelpAboutErasingModes(bool shown); // now

    // None when absent or not a whole number from 0 to count - 1.
    static std::optional<std::int64_t> eraseQualityTag(std::int64_t count);
    static void setEraseQualityTag(std::int64_t tag); // now

    static long backgroundIndex();
    static void setBackgroundIndex(long index); // now

    static std::optional<long> cropProportionIndex();
    static void setCropProportionIndex(long index); // now
    static void removeCropProportionIndex();

    static QString doubleClickAction();
    static bool miniaturizeOnDoubleClick();
    static QString pluginHostServiceName();
    static bool pluginInstallationOffered();
    static void setPluginInstallationOffered(bool offered); // now

    static std::optional<QString> windowFrame();
    static void setWindowFrame(const QString& frame);

    static QStringList recentDocuments();
    static void setRecentDocuments(const QStringList& paths); // now

    static QString reviewAppStoreURL();
    static Value loadedVideoLinks();
    static void setLoadedVideoLinks(const Value& list); // now

    // A list index kept under `key` (sharing panes); none when absent.
    static std::optional<std::int64_t> listIndex(std::string_view key);
    static void setListIndex(std::string_view key, std::int64_t index); // now
    static void removeListIndex(std::string_view key);
    // A choice kept as text under `key` (the Preferences window's lists); empty when absent.
    static QString choice(std::string_view key);
    static void setChoice(std::string_view key, const QString& value); // now; empty removes

    static std::optional<QString> twitterUserName();
    // Signed in as `user` (its token in the keyring), or signed out with none.
    static void setTwitterUser(const std::optional<QString>& user); // now
};
