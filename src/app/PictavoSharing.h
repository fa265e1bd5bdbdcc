#pragma once

#include "kit/NGDialogDelegate.h"
#include "platform/graphics/AppImage.h"
#include "platform/services/TKShareManager.h"
#include "sharing/TKWindowControllerDelegate.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Button;
class Control;
class Menu;
class MenuItem;
class NGDialog;
class PictavoViewController;
class QTemporaryDir;
class SharingWindowController;
class View;
class Window;
struct PictavoState;

// Sending the edited photo elsewhere: the top bar's share button and the popover's answers,
// "Open in..." in the File menu, the mail hand-off and the sharing window's in-window dialog.
// Programs get the photo as a TIFF written into a folder private to this window (0700, removed
// when the window goes). Main thread only.
class PictavoSharing : public NGDialogDelegate, public TKWindowControllerDelegate
{
public:
    PictavoSharing(PictavoViewController& controller, PictavoState& state);
    ~PictavoSharing() override;

    // The commands of "Share to...", by item tag. The web services open the sharing window.
    enum ShareCommand : int {
        ShareFacebook = 1,
        ShareTwitter = 2,
        ShareTumblr = 3,
        ShareFlickr = 4,
        ShareMail = 5,
        ShareSmugMug = 6,
    };

    // Uploads to SmugMug: signs in, uploads and reports by itself. Given the window, the
    // image, its name, the API key and the API secret.
    using SmugMugUploader = std::function<void(Window* window, std::shared_ptr<AppImage> image, const QString& name,
                                               const QString& apiKey, const QString& apiSecret)>;
    // Replaces the upload client (none is built in); answers the previous one.
    static SmugMugUploader setSmugMugUploader(SmugMugUploader uploader);
    // A client is there and the service's key and secret are set.
    static bool isSmugMugAvailable();
    // Why SmugMug cannot be used here; empty when it can.
    static QString smugMugUnavailableReason();

    // Once, before the window is made: "Open in..." after "Export to Image..." and "Share to..."
    // after it in the File menu.
    void createExportMenus(Menu* fileMenu);
    // Lists the desktop's applications in "Open in..." again (called whenever a menu opens).
    void rebuildOpenInMenu();
    // "Share to..." commands are there for every photo outside plug-in mode; one that cannot
    // act says why when chosen, and in its tool tip.
    bool validateShareCommand(int tag) const;
    QString unavailableReasonForShareCommand(int tag) const;
    void performShareCommand(int tag);

    // Shows the share popover; its first answer per showing is routed on the next turn.
    void buttonShareClick(Control* sender);
    // Whether a popover target can act here; when not, why (empty when it can).
    bool validateShareItem(const std::string& identifier) const;
    QString unavailableReasonForShareItem(const std::string& identifier) const;
    // An application of the desktop (by desktop file ID) or its chooser.
    static bool isExportTarget(const std::string& identifier);
    void routeShareItem(const std::string& identifier);
    // Opens the photo with the application at `index` of "Open in...".
    void openInProgramAtIndex(int index);
    const std::vector<std::string>& openInItems() const { return openInItems_; }

    void shareToFacebookClick();
    void shareToTwitterClick();
    void shareToFlikrClick();
    void shareToTumblrClick();
    void shareToMailClick();
    void shareToSmugMugClick();
    // Opens the sharing window for a service type (1 to 5) in an in-window dialog.
    void showSharingWindowService(int type);
    SharingWindowController* sharingController() const { return sharingController_.get(); }
    NGDialog* ngDialogSharing() const { return ngDialogSharing_.get(); }

    // Writes the full-size result as "<name>_edit.tiff" in the private folder (when the image or
    // the file changed; pending changes are rendered first), off the main thread under the
    // progress sheet, then hands its path on: empty when there is no photo or the write failed,
    // which an alert says. While the canvas's render runs, the request waits for it. One write
    // at a time: a request while one runs is dropped.
    void withSharingImagePath(std::function<void(PictavoSharing&, const QString& path)> handOn);
    // The private folder; made on first use.
    QString temporaryFolder();

    // The sharing window's owner and its dialog's delegate.
    std::optional<Dictionary> sharedImageProperties() override;
    void destructiveButtonClickInDialog(NGDialog* dialog) override;
    bool fullScreen() const override;
    void enterFullScreenMode(bool enter) override;

private:
    struct Blocks
    {
        TKShareManager::Block begin;
        TKShareManager::Block end;
    };
    // The window's progress sheet around a program's start.
    Blocks sharingBlocks();
    void exportToProgram(std::string_view exportItem);
    // Hands the image a command sends to `use`: at once when it is made, else rendered off the
    // main thread under the progress sheet. While a render is pending the command is run again
    // once it has ended (`retry`; only the last one waits).
    void withResultImage(std::function<void()> retry,
                         std::function<void(PictavoSharing&, std::shared_ptr<AppImage>)> use);
    void showSharingWindow(int type, const std::shared_ptr<AppImage>& image);
    void shareToWindowService(int type);
    // Re-enables the crop canvas, then tests the network; offline it says so and answers false.
    bool beginServiceCommand();
    QString imageName() const;
    void sayNotWritten();
    void beginProgressSheet();
    void endProgressSheet();

    PictavoViewController& controller_;
    const PictavoState& state_;
    std::unique_ptr<QTemporaryDir> folder_;
    // The image last written to the temporary file, and that file.
    std::shared_ptr<AppImage> fullSizeImageForSharing_;
    QString fullSizeImagePath_;
    bool writingSharingImage_ = false;
    std::unique_ptr<SharingWindowController> sharingController_;
    std::shared_ptr<NGDialog> ngDialogSharing_;
    MenuItem* openInMenuItem_ = nullptr; // owned by the File menu
    // The export items of "Open in..." as last listed, by item tag.
    std::vector<std::string> openInItems_;
};
