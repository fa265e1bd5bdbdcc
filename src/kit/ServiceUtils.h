#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class AppImage;

// Small questions panels all over the application ask (folders, versions, screens, network,
// localization, plug-in mode), the common drop-down alert, the upload JPEG of the sharing panes,
// input validation and the mailing-list subscription. Static members only; no state of its own
// besides the overrides tests install.
//
// Everything but the subscription runs on the caller's thread, which for the alert, the screen
// and the tool-panel queries must be the main thread.
class ServiceUtils
{
public:
    // An error of the upload JPEG: the domain and code callers match on, and a message.
    struct Error
    {
        QString domain;
        long code = 0;
        QString description;
    };

    // Backing scale factors of the main screen (the one holding the active window) and of the
    // first screen of the list; nullopt where there is no such screen.
    struct ScreenScaleFactors
    {
        std::optional<double> mainScreen;
        std::optional<double> firstScreen;
    };

    // --- Folders and names ----------------------------------------------------------------
    // The user's cache root (XDG cache home).
    static QString applicationCashesDirrectory();
    // The user's documents folder.
    static QString appDocumentsDir();
    // The application's own folder in the user's data folder, created when missing.
    static QString appLibraryDir();
    // Where upload files are written: "SharingPhotos" in the application's own cache folder,
    // so that its owner can remove it whole. Not created here.
    static QString sharingPhotosDirectory();
    // "KelvanePRO".
    static QString getApplicationName();
    // The main bundle's first preferred localization; "en" when there is none.
    static QString currentLocalization();

    // --- System and screen ----------------------------------------------------------------
    // "10.8.5" (or the test override): every branch for 10.7 and later is the one taken.
    static QString systemVersion();
    // -1, 0 or 1: `version` compared with systemVersion() over the components both have;
    // components that are not numbers read as 0; an empty version compares equal.
    static int currentVersionCompare(const QString& version);
    static bool isRetina();
    static bool parentScreenIsRetina();
    // Whether a route to the internet appears to exist. Never blocks: it asks what the system
    // already knows about its interfaces and their state.
    static bool connectedToNetwork();
    static bool needsToShowSmallerSharings() { return true; }
    static bool isAppstoreVersion() { return false; }

    // --- Plug-in mode ---------------------------------------------------------------------
    // Whether an argument equals "-TKPluginMode" / "-TKPhotoshopPluginOwner" exactly. The
    // arguments are the plug-in mode manager's (EditorServices), else the process's own.
    // Thread-safe.
    static bool isPluginMode();
    static bool isPhotoshopPluginOwner();

    // --- User interface and input ---------------------------------------------------------
    // Shows the localized text for `key` (the key itself without a translation) with one "Ok"
    // button: a sheet on the current main window, application-modal when there is none.
    // Returns at once; dismissing it does nothing more. Main thread.
    static void displayDropdownAlertViewWithMessage(const QString& key);
    // The same alert with a second line, given as it is shown (a reason, an address).
    static void displayDropdownAlertViewWithMessageInformativeText(const QString& key, const QString& informative);
    // Opens a web page, a mail address or a local help page with the desktop's program for it
    // (xdg-open). A link that could not be opened, or of another kind, is told in the alert
    // above with the reason and the address, so it can still be copied. Main thread.
    static void openURL(const QUrl& url);
    // The tool panel's selected tab: 0 drawing, 1 adjust, 2 retouch.
    static unsigned long getSelectedDrawingToolbarIndex();
    // The help callouts of the selected tab: element `getSelectedDrawingToolbarIndex()` of the
    // "Array" entry of the bundle's "HelpList.plist", the last element past its end; null when
    // the list is missing or empty.
    static Value getHelpArray();
    // Refuses a string starting with whitespace; type 2 (account names) also refuses anything
    // but ASCII letters and digits. The empty string is valid.
    static bool isTextFieldStringValidForTextFieldType(const QString& string, long type);
    // Refuses a string starting with whitespace or holding anything but blanks, ASCII letters
    // and digits.
    static bool isTextFieldStringValid(const QString& string);
    static bool validateEmail(const QString& email);

    // --- Files ----------------------------------------------------------------------------
    // Writes the image as a JPEG with `imageProperties` (metadata, quality) into
    // sharingPhotosDirectory() under "KelvaneExportedImage.jpg", or "KelvaneExportedImage 2.jpg",
    // " 3" ... when taken (existing files are never replaced). Answers the path, or an empty
    // string: with *error set when the folder or the file cannot be written, with *error
    // untouched when the image has no bitmap.
    static QString preparedImagePathToExportImageImageProperties(Error* error, const AppImage& image,
                                                                 const Dictionary& imageProperties);
    // The same in another folder of the application's own (made when missing).
    static QString preparedImagePathInFolderToExportImageImageProperties(const QString& folder, Error* error,
                                                                         const AppImage& image,
                                                                         const Dictionary& imageProperties);

    // --- Network --------------------------------------------------------------------------
    // Subscribes the address to the mailing list (approved). Returns at once; the completion,
    // when given, runs on the main queue with whether the service confirmed. Any thread.
    static void subscribeUserWithEmailCompletionHandler(const QString& email,
                                                        std::function<void(bool)> completionHandler = {});
    static void subscribeUserWithEmailApproveCompletionHandler(const QString& email, bool approve,
                                                               std::function<void(bool)> completionHandler = {});
    // The mailing-list service address: a build setting, replaceable at run time. Only https
    // addresses are used (plain http only to a loopback host); anything else fails the request.
    static QUrl mailingListServiceURL();
    static void setMailingListServiceURL(const QUrl& url);

    // --- Tests ----------------------------------------------------------------------------
    // Each override stays until replaced; an empty value restores the real answer.
    static void setSystemVersionForTesting(const QString& version);
    static void setScreenScaleFactorsSourceForTesting(std::function<ScreenScaleFactors()> source);
    static void setReachabilityTestForTesting(std::function<bool()> test);
    static void setMailingListTimeoutForTesting(std::chrono::milliseconds timeout);
};
