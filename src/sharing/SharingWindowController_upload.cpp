// The sharing window's upload side: the size list and the image at the chosen size, the
// progress of an upload, and the hand-off to the user's mail program.

#include "sharing/SharingWindowController.h"

#include "kit/EditorServices.h"
#include "kit/ImageAdditional.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKCustomPopoverView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "sharing/MailAttachmentFolder.h"
#include "sharing/MailComposer.h"

#include <algorithm>
#include <cmath>

namespace {

// High-quality interpolation of the image conversions.
constexpr int kHighInterpolation = 3;

// The conversion to long drops any fraction, so a size of 800 by 533.3 reads "800 x 533".
std::string sizeTitle(Size size)
{
    return std::to_string(long(size.width)) + " x " + std::to_string(long(size.height));
}

QString localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

} // namespace

// --- Sizes ------------------------------------------------------------------------------------

std::shared_ptr<AppImage> SharingWindowController::imageForSharing()
{
    // With no stored choice the index is 0, which the test below answers with the sharing image
    // itself.
    const std::int64_t index = Preferences::listIndex(kResolutionsPopoverSelectedCellKey).value_or(0);
    // An index this window never offered (a stale or edited setting) is the full size.
    if (!sharingImage_ || index <= 0 || std::uint64_t(index) >= possibleResolutions_.size())
        return sharingImage_;
    // Drawn at one pixel per point, so the upload has the chosen number of pixels.
    const Size chosen = possibleResolutions_[std::size_t(index)];
    // Rounds to whole pixels, so 682.67 becomes 683. The floor of 1 matters for very small sizes:
    // 0.4 would round to 0 and leave an image with no rows or columns.
    const Size target(std::max(1.0, std::round(chosen.width)), std::max(1.0, std::round(chosen.height)));
    return ImageAdditional::scaledImageToCoverSizeWithInterpolation(*sharingImage_, target, kHighInterpolation);
}

// Works as a toggle: the flag is flipped first, so a click while the list is open only closes it.
// The new list is placed in the window's content view rather than in view_, and this object serves
// as both its delegate and its data source.
void SharingWindowController::buttonResolutionClick(Control*)
{
    isResolutionPopUpActive_ = !isResolutionPopUpActive_;
    if (!isResolutionPopUpActive_) {
        closeResolutionPopover();
        return;
    }
    Window* window = view_ ? view_->window() : nullptr;
    View* contentView = window ? window->contentView() : nullptr;
    if (!contentView) {
        // Nothing was opened, so the flag goes back; otherwise the next click would be taken as a
        // request to close.
        isResolutionPopUpActive_ = false;
        return;
    }
    Point origin = contentView->convertPointFromView(resolutionComboBox_->frame().origin, view_);
    // Makes room for one row per size plus 10 points: four sizes move the origin by 4 * 20 + 10 =
    // 90. The 20 has to stay equal to what tkPopoverViewTableCellHeight() answers.
    origin.y -= double(possibleResolutions_.size()) * 20 + 10;

    auto* list = new TKCustomPopoverView(contentView->frame(), origin);
    list->setDelegate(this);
    list->setDataSource(this);
    // Set before show(), because tkPopoverViewSelectedCellIndex() answers 0 and selections are
    // ignored while this pointer is null. As a QPointer it does not own the list and turns null by
    // itself if the list is destroyed.
    resolutionPopoverView_ = list;
    const auto& subviews = contentView->subviews();
    contentView->addSubviewPositioned(list, WindowOrderingMode::Above, subviews.empty() ? nullptr : subviews.back());
    list->show();
}

// Can be called with no list open: the pointer and the flag are reset either way, which keeps the
// toggle in buttonResolutionClick() in step.
void SharingWindowController::closeResolutionPopover()
{
    if (TKCustomPopoverView* list = resolutionPopoverView_) {
        // Detached before removal, so the list cannot call back into tkPopoverViewWantsRelease(),
        // which would enter this method again.
        list->setDelegate(nullptr);
        list->setDataSource(nullptr);
        list->removeFromSuperviewAndRelease();
    }
    resolutionPopoverView_ = nullptr;
    isResolutionPopUpActive_ = false;
}

long SharingWindowController::tkPopoverViewTableViewWidth()
{
    return resolutionComboBox_ ? long(resolutionComboBox_->frame().width()) : 0;
}

// Cells stand in the order of possibleResolutions_, so a cell's index is also the index that is
// stored in the preferences and read by imageForSharing().
std::vector<std::string> SharingWindowController::tkPopoverViewTableViewCellsArray()
{
    std::vector<std::string> cells;
    cells.reserve(possibleResolutions_.size());
    for (const Size& size : possibleResolutions_)
        cells.push_back(sizeTitle(size));
    return cells;
}

long SharingWindowController::tkPopoverViewSelectedCellIndex()
{
    if (!resolutionPopoverView_)
        return 0;
    return long(Preferences::listIndex(kResolutionsPopoverSelectedCellKey).value_or(0));
}

Font SharingWindowController::tkPopoverViewFont()
{
    return Font::fontWithNameSize("Helvetica", 13);
}

// Takes a choice only from the list now open and only for an offered size. The stored index is
// what imageForSharing() reads later; the button's title and the represented size are updated with
// it. The list is not closed here but in tkPopoverViewWantsRelease().
void SharingWindowController::tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* list, long index)
{
    if (!list || list != resolutionPopoverView_ || index < 0 || std::size_t(index) >= possibleResolutions_.size())
        return;
    Preferences::setListIndex(kResolutionsPopoverSelectedCellKey, index);
    const Size chosen = possibleResolutions_[std::size_t(index)];
    resolutionComboBox_->setTitle(sizeTitle(chosen));
    resolutionComboBoxSize_ = chosen;
}

void SharingWindowController::tkPopoverViewWantsRelease(TKCustomPopoverView* list, bool)
{
    // A list that is no longer the current one is removed on its own, leaving the current list and
    // the toggle flag untouched.
    if (list && list == resolutionPopoverView_)
        closeResolutionPopover();
    else if (list)
        list->removeFromSuperviewAndRelease();
    updateControls();
}

// --- Upload progress --------------------------------------------------------------------------

std::string SharingWindowController::getUploadingProgressTitle() const
{
    // Chosen by which pane exists, tested in this order, and not by currentViewController_. A Mail
    // pane has no key here and gets the fixed text at the end.
    const char* key = pane(Facebook) ? "kStringFacebookImageUploadProgressTitle"
        : pane(Twitter)              ? "kStringTwitterImageUploadProgressTitle"
        : pane(Tumblr)               ? "kStringTumblrImageUploadProgressTitle"
        : pane(Flickr)               ? "kStringFlickrImageUploadProgressTitle"
                                     : nullptr;
    return key ? localized(key).toStdString() : std::string("Check one");
}

void SharingWindowController::hideUploadProgress()
{
    // The panel goes before its dialog, so the dialog never deletes the panel's view; it may
    // be reporting from inside its own Cancel button.
    if (uploadProgressViewController_) {
        // Moving the pointer out empties the member at once, so a nested call finds no panel to
        // hide. The shared pointer is what releaseLater() needs to keep the panel alive until the
        // current turn ends.
        std::shared_ptr<ProgressViewController> panel(std::move(uploadProgressViewController_));
        panel->setDelegate(nullptr);
        if (View* panelView = panel->view())
            panelView->removeFromSuperview();
        releaseLater(std::move(panel));
    }
    // The member is emptied before hideDialog() runs, and the local copy keeps the dialog alive
    // through that call.
    if (std::shared_ptr<NGDialog> dialog = std::move(currentDialog_)) {
        dialog->setDelegate(nullptr);
        dialog->hideDialog();
    }
}

void SharingWindowController::showUploadProgress()
{
    // Takes down any earlier panel and dialog first, so a repeated start never leaves two on show.
    hideUploadProgress();

    uploadProgressViewController_ = std::make_unique<ProgressViewController>(false);
    ProgressViewController* panel = uploadProgressViewController_.get();
    panel->setDelegate(this);
    panel->setTitle(getUploadingProgressTitle());

    currentDialog_ = NGDialog::initWithStyle(1);
    currentDialog_->setDelegate(this);
    // Read before the panel is moved: the dialog takes its size from the panel, which then sits at
    // the dialog's origin.
    const Rect frame = panel->view()->frame();
    currentDialog_->setDialogSize(frame.size);
    panel->view()->setFrame(Rect(0, 0, frame.width(), frame.height()));
    currentDialog_->addSubview(panel->view());

    // The main window is preferred and the sharing view's own window is the fallback. With
    // neither, the dialog and panel still exist and take progress, but are not shown.
    Window* mainWindow = EditorServices::shared()->currentMainWindow();
    if (!mainWindow && view_)
        mainWindow = view_->window();
    if (View* contentView = mainWindow ? mainWindow->contentView() : nullptr)
        currentDialog_->showInView(contentView, {});
}

void SharingWindowController::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    // Cancel stops the current pane's request and ends the upload state right here, without
    // waiting for the pane's finish message. A normal finish has already cleared uploading_ in
    // uploadDidFinish().
    if (isCanceled) {
        if (SharingServiceProtocol* current = currentViewController_)
            current->cancelRequest();
        uploading_ = false;
    }
    // Only the panel on show may close the dialog; a report from a replaced one leaves the newer
    // upload's progress in place.
    if (controller && controller == uploadProgressViewController_.get())
        hideUploadProgress();
    updateControls();
}

void SharingWindowController::uploadDidStart(SharingServiceProtocol* pane)
{
    // Messages from a pane that is not the current one are dropped, so a late one cannot raise a
    // progress dialog.
    if (!pane || pane != currentViewController_)
        return;
    uploading_ = true;
    updateControls();
    showUploadProgress();
}

void SharingWindowController::uploadPercents(SharingServiceProtocol* pane, std::uint64_t percent)
{
    // Values above 100 are held at 100, so 130 shows as a full bar.
    if (pane && pane == currentViewController_ && uploadProgressViewController_)
        uploadProgressViewController_->updateProgress(double(std::min<std::uint64_t>(percent, 100)));
}

void SharingWindowController::uploadDidFinish(SharingServiceProtocol* pane)
{
    if (!pane || pane != currentViewController_)
        return;
    uploading_ = false;
    // The panel is told to finish but not removed here; it goes when it reports to
    // modalViewControllerDidFinish().
    if (ProgressViewController* panel = uploadProgressViewController_.get())
        panel->processFinish();
    updateControls();
}

// --- Mail -------------------------------------------------------------------------------------

void SharingWindowController::sendEmailImageImageProperties(const std::shared_ptr<AppImage>& image,
                                                            const Dictionary& imageProperties,
                                                            std::function<void(bool sent)> done)
{
    Q_ASSERT_X(Dispatch::isMainThread(), "sendEmailImageImageProperties", "main thread only");
    // A new file each time: the mail program may still be reading an earlier one (none is
    // written for a mail program that is not there).
    const QString attachment = image && MailComposer::isAvailable()
        ? MailAttachmentFolder::writeAttachment(*image, imageProperties)
        : QString();
    sendEmailWithAttachment(attachment, std::move(done));
}

void SharingWindowController::sendEmailWithAttachment(const QString& attachment, std::function<void(bool sent)> done)
{
    Q_ASSERT_X(Dispatch::isMainThread(), "sendEmailWithAttachment", "main thread only");
    // Holds its own copies of done and attachment, because the mail callback below keeps this
    // lambda and may run after the method has returned.
    const auto failed = [done, attachment](const QString& key, const QString& reason) {
        // No mail program has the photo: its copy goes at once.
        MailAttachmentFolder::removeAttachment(attachment);
        ServiceUtils::displayDropdownAlertViewWithMessageInformativeText(key, reason);
        if (done)
            done(false);
    };
    // Tested before the attachment: sendEmailImageImageProperties() passes an empty path when
    // there is no mail program, and that must be reported as a missing program, not as a failed
    // write.
    if (!MailComposer::isAvailable()) {
        failed(QStringLiteral("Mail application not found"), MailComposer::unavailableReason());
        return;
    }
    if (attachment.isEmpty()) {
        failed(QStringLiteral("kStringMailImageNotWritten"), QString());
        return;
    }
    MailComposer::composeMessage(localized("email_subject"), localized("email_message"), attachment,
                                 [failed, done](const std::optional<QString>& failure) {
                                     // A value is the reason for failure, and an empty optional
                                     // means the message was taken. On success the attachment
                                     // stays, since the mail program may still have to read it.
                                     if (failure)
                                         failed(QStringLiteral("Mail application not found"), *failure);
                                     else if (done)
                                         done(true);
                                 });
}
