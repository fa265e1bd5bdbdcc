#pragma once

#include "editor/ProgressViewController.h"
#include "kit/NGDialogDelegate.h"
#include "kit/Preferences.h"
#include "kit/TKCustomPopoverView.h"
#include "kit/TKPopoverViewDataSource.h"
#include "kit/TKPopoverViewDelegate.h"
#include "platform/appkit/Color.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Rect.h"
#include "sharing/SharingServiceProtocol.h"
#include "sharing/TKFacebookViewControllerDelegate.h"
#include "sharing/TKFlickrViewControllerDelegate.h"
#include "sharing/TKMailViewControllerDelegate.h"
#include "sharing/TKTumblrViewControllerDelegate.h"
#include "sharing/TKTwitterViewControllerDelegate.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class Button;
class Control;
class NGButton;
class NGDialog;
class TKAttributedTextField;
class TKWindowControllerDelegate;
class View;

// The size list's choice (kResolutionsPopoverSelectedCellKey, an index into
// possibleResolutions()) is removed whenever a sharing window loads its view, so every window
// starts at the full size.

// The host of the per-service sharing panes, shown by the main window controller inside an
// in-window dialog of the main window and released when that dialog closes. It offers upload
// sizes, gives the panes the image at the chosen size and the image-properties dictionary,
// shows the upload's progress in a progress panel, and removes the folder of upload files
// when it goes. Built for one service type; at most one pane is on show.
//
// The view is made on first use of view(), after setDelegate() and setSharingImage(). Panes
// come from factories, one per service type; the Mail pane is built in. Main thread only.
class SharingWindowController : public QObject,
                                public NGDialogDelegate,
                                public ProgressViewControllerControllerDelegate,
                                public TKPopoverViewDataSource,
                                public TKPopoverViewDelegate,
                                public TKTwitterViewControllerDelegate,
                                public TKTwitterViewControllerDataSource,
                                public TKFacebookViewControllerDelegate,
                                public TKFacebookViewControllerDataSource,
                                public TKTumblrViewControllerDelegate,
                                public TKTumblrViewControllerDataSource,
                                public TKFlickrViewControllerDelegate,
                                public TKFlickrViewControllerDataSource,
                                public TKMailViewControllerDelegate,
                                public TKMailViewControllerDataSource
{
public:
    enum SharingType : int { Facebook = 1, Twitter = 2, Tumblr = 3, Flickr = 4, Mail = 5 };

    // Makes the pane of one service, with `window` as its delegate and data source; null when
    // the pane cannot be made (it has told the user why).
    using PaneFactory = std::function<std::unique_ptr<SharingServiceProtocol>(SharingWindowController& window)>;

    explicit SharingWindowController(int sharingType);
    ~SharingWindowController() override;

    // The size of the in-window dialog that shows the window for a service type; zero for
    // another type (the dialog keeps its own size).
    static Size dialogSizeForSharingType(int sharingType);
    // Where a pane's view stands before the window places it (78 points up, 50 shorter): the
    // area of the service's dialog between the title and the Upload row.
    static Rect paneFrameForSharingType(int sharingType);
    // The colour of text on the window and its panes.
    static Color textColor();

    // Replaces the pane factory of a service type (null: no pane); answers the previous one.
    static PaneFactory setPaneFactoryForSharingType(int sharingType, PaneFactory factory);
    static bool hasPaneForSharingType(int sharingType);

    int sharingType() const { return sharingType_; }
    TKWindowControllerDelegate* delegate() const { return delegate_; }
    // Not owned; must outlive the window or be cleared.
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<AppImage>& sharingImage() const { return sharingImage_; }
    void setSharingImage(std::shared_ptr<AppImage> image) { sharingImage_ = std::move(image); }

    // The window's view; the first call builds it and runs the set-up, which opens the
    // service's pane.
    View* view();

    // --- Panes ------------------------------------------------------------------------------
    SharingServiceProtocol* twitterViewController() const { return pane(Twitter); }
    SharingServiceProtocol* facebookViewController() const { return pane(Facebook); }
    SharingServiceProtocol* tumblrViewController() const { return pane(Tumblr); }
    SharingServiceProtocol* flickrViewController() const { return pane(Flickr); }
    SharingServiceProtocol* mailViewController() const { return pane(Mail); }
    SharingServiceProtocol* currentViewController() const { return currentViewController_; }

    // --- Actions ----------------------------------------------------------------------------
    void buttonTwitterClick(Control* sender);
    void buttonFacebookClick(Control* sender);
    void buttonTumblrClick(Control* sender);
    void buttonFlickrClick(Control* sender);
    void buttonEmailClick(Control* sender);
    void buttonUploadClick(Control* sender);
    void buttonLogOutClick(Control* sender);
    void buttonBackClick(Control* sender);
    void buttonResolutionClick(Control* sender);

    // Shows and enables Upload and Log Out for the pane on show.
    void updateControls() override;
    // The sharing image at the size chosen in the size list: the image itself at index 0.
    std::shared_ptr<AppImage> imageForSharing();
    const std::vector<Size>& possibleResolutions() const { return possibleResolutions_; }

    // --- Upload progress --------------------------------------------------------------------
    ProgressViewController* uploadProgressViewController() const { return uploadProgressViewController_.get(); }
    // (Re)builds the progress dialog over the main window, at 0 %.
    void showUploadProgress();
    std::string getUploadingProgressTitle() const;

    // The delegate's answer.
    std::optional<Dictionary> sharedImageProperties() override;

    // Hands the image to the user's mail program as a new message with the image attached
    // (a new JPEG in MailAttachmentFolder, kept a day for the mail program). Says why
    // in a drop-down alert, with the reason, when it cannot; `done` learns whether the mail
    // program took the message (at once when it could not even be started).
    static void sendEmailImageImageProperties(const std::shared_ptr<AppImage>& image,
                                              const Dictionary& imageProperties,
                                              std::function<void(bool sent)> done = {});
    // The same with the attachment written already by MailAttachmentFolder (empty: the write
    // failed, which is said); an attachment no mail program got is removed.
    static void sendEmailWithAttachment(const QString& attachment, std::function<void(bool sent)> done = {});

    // --- Controls (tests and the main window controller) ------------------------------------
    Button* buttonTwitter() const { return serviceButtons_[Twitter]; }
    Button* buttonFacebook() const { return serviceButtons_[Facebook]; }
    Button* buttonTumblr() const { return serviceButtons_[Tumblr]; }
    Button* buttonFlickr() const { return serviceButtons_[Flickr]; }
    Button* buttonMail() const { return serviceButtons_[Mail]; }
    NGButton* buttonUpload() const { return buttonUpload_; }
    NGButton* buttonLogOut() const { return buttonLogOut_; }
    NGButton* resolutionComboBox() const { return resolutionComboBox_; }
    Size resolutionComboBoxRepresentedSize() const { return resolutionComboBoxSize_; }
    TKAttributedTextField* infoTextField() const { return infoTextField_; }
    TKAttributedTextField* sharingTitleLabel() const { return sharingTitleLabel_; }
    TKCustomPopoverView* resolutionPopoverView() const { return resolutionPopoverView_; }
    bool isResolutionPopUpActive() const { return isResolutionPopUpActive_; }
    NGDialog* currentDialog() const { return currentDialog_.get(); }

    // --- Delegates --------------------------------------------------------------------------
    void destructiveButtonClickInDialog(NGDialog* dialog) override;
    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) override;

    long tkPopoverViewTableCellHeight() override { return 20; }
    long tkPopoverViewTableViewWidth() override;
    std::vector<std::string> tkPopoverViewTableViewCellsArray() override;
    long tkPopoverViewSelectedCellIndex() override;
    long tkPopoverViewMaxPopoverHeight() override { return 800; }
    Font tkPopoverViewFont() override;
    void tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index) override;
    void tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool release) override;
    bool tkPopoverViewHasBottomSeparatorAtIndex(TKCustomPopoverView*, long) override { return false; }

    void tkTwitterViewControllerWantsRelease(SharingServiceProtocol* pane) override { releasePane(pane); }
    void tkStartUpladingTwitterViewController(SharingServiceProtocol* pane) override { uploadDidStart(pane); }
    void tkFinishUpladingTwitterViewController(SharingServiceProtocol* pane) override { uploadDidFinish(pane); }
    void tkUpladingTwitterViewControllerUploadPercents(SharingServiceProtocol* pane, std::uint64_t percent) override
    {
        uploadPercents(pane, percent);
    }
    void tkTwitterControllerDidChangePassword(SharingServiceProtocol*) override { updateControls(); }
    std::shared_ptr<AppImage> imageForTwitPicUpload() override { return imageForSharing(); }
    std::optional<std::string> textToTwit() override;

    void tkFacebookViewControllerWantsRelease(SharingServiceProtocol* pane) override { releasePane(pane); }
    void tkStartUpladingFacebookViewController(SharingServiceProtocol* pane) override { uploadDidStart(pane); }
    void tkFinishUpladingFacebookViewController(SharingServiceProtocol* pane) override { uploadDidFinish(pane); }
    void tkUpladingFacebookViewControllerUploadPercents(SharingServiceProtocol* pane, std::uint64_t percent) override
    {
        uploadPercents(pane, percent);
    }
    void tkFacebookControllerDidChangeAccessToken(SharingServiceProtocol*) override { updateControls(); }
    std::shared_ptr<AppImage> imageForFacebookUpload() override { return imageForSharing(); }

    void tkTumblrViewControllerWantsRelease(SharingServiceProtocol* pane) override { releasePane(pane); }
    void tkStartUpladingTumblrViewController(SharingServiceProtocol* pane) override { uploadDidStart(pane); }
    void tkFinishUpladingTumblrViewController(SharingServiceProtocol* pane) override { uploadDidFinish(pane); }
    void tkUpladingTumblrViewControllerUploadPercents(SharingServiceProtocol* pane, std::uint64_t percent) override
    {
        uploadPercents(pane, percent);
    }
    void tkTumblrControllerDidChangePassword(SharingServiceProtocol*) override { updateControls(); }
    std::shared_ptr<AppImage> imageForTumblrUpload() override { return imageForSharing(); }

    void tkFlickrViewControllerWantsRelease(SharingServiceProtocol* pane) override { releasePane(pane); }
    void tkStartUpladingFlickrViewController(SharingServiceProtocol* pane) override { uploadDidStart(pane); }
    void tkFinishUpladingFlickrViewController(SharingServiceProtocol* pane) override { uploadDidFinish(pane); }
    void tkUpladingFlickrViewControllerUploadPercents(SharingServiceProtocol* pane, std::uint64_t percent) override
    {
        uploadPercents(pane, percent);
    }
    void tkFlickrControllerDidChangeAuthToken(SharingServiceProtocol*) override { updateControls(); }
    std::shared_ptr<AppImage> imageForFlickrUpload() override { return imageForSharing(); }

    void tkMailViewControllerWantsRelease(SharingServiceProtocol* pane) override { releasePane(pane); }
    void tkMailViewControllerDidSendMail(SharingServiceProtocol* pane) override;
    std::shared_ptr<AppImage> imageForMailUpload() override { return imageForSharing(); }

private:
    static constexpr int kTypeCount = 6; // types 1 to 5; 0 unused

    SharingServiceProtocol* pane(int type) const;
    void loadView();
    void awakeFromNib();
    void showPaneOfType(int type);
    void releasePane(SharingServiceProtocol* pane);
    void dismissViewControllers();
    void turnOffButtons();
    void closeResolutionPopover();
    void hideUploadProgress();
    void uploadDidStart(SharingServiceProtocol* pane);
    void uploadDidFinish(SharingServiceProtocol* pane);
    void uploadPercents(SharingServiceProtocol* pane, std::uint64_t percent);
    // Keeps an object alive until the current turn has ended: it may be on the call stack.
    void releaseLater(std::shared_ptr<void> object);

    int sharingType_;
    TKWindowControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<AppImage> sharingImage_;

    std::array<std::unique_ptr<SharingServiceProtocol>, kTypeCount> panes_;
    SharingServiceProtocol* currentViewController_ = nullptr;
    // An upload runs: from the Upload button until the pane's finish message or Cancel.
    bool uploading_ = false;

    QPointer<View> view_;
    std::array<Button*, kTypeCount> serviceButtons_{};
    NGButton* buttonUpload_ = nullptr;
    NGButton* buttonLogOut_ = nullptr;
    NGButton* resolutionComboBox_ = nullptr;
    Size resolutionComboBoxSize_;
    TKAttributedTextField* infoTextField_ = nullptr;
    TKAttributedTextField* sharingTitleLabel_ = nullptr;

    QPointer<TKCustomPopoverView> resolutionPopoverView_;
    bool isResolutionPopUpActive_ = false;
    std::vector<Size> possibleResolutions_;

    std::shared_ptr<NGDialog> currentDialog_;
    std::unique_ptr<ProgressViewController> uploadProgressViewController_;
    std::vector<std::shared_ptr<void>> releasedObjects_;
};
