#include "app/PictavoSharing.h"

#include "app/PictavoMenus.h"
#include "app/PictavoState.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "kit/ImageAdditional.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/ServiceUtils.h"
#include "kit/TKProgress.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/net/BrowserOpener.h"
#include "platform/net/ServiceKeys.h"
#include "sharing/MailAttachmentFolder.h"
#include "sharing/MailComposer.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKShareController.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// The popover's items that are the desktop's sharing services.
const std::map<std::string, std::string_view, std::less<>>& shareMap()
{
    static const std::map<std::string, std::string_view, std::less<>> map = {
        {std::string(kTKShareMail), SharingServiceNameComposeEmail},
        {std::string(kTKShareMessage), SharingServiceNameComposeMessage},
        {std::string(kTKShareFacebook), SharingServiceNamePostOnFacebook},
        {std::string(kTKShareTwitter), SharingServiceNamePostOnTwitter},
        {std::string(kTKShareFlickr), SharingServiceNamePostImageOnFlickr},
        {std::string(kTKShareAirDrop), SharingServiceNameSendViaAirDrop},
    };
    return map;
}

// The sharing window's type for a share item; 0 for one without a pane type.
int sharingTypeOf(std::string_view identifier)
{
    if (identifier == kTKShareFacebook)
        return SharingWindowController::Facebook;
    if (identifier == kTKShareTwitter)
        return SharingWindowController::Twitter;
    if (identifier == kTKShareFlickr)
        return SharingWindowController::Flickr;
    return 0;
}

// Why a web service cannot be used here: its keys are missing or it has no pane; empty when it
// can.
QString webServiceUnavailableReason(int type)
{
    static const std::map<int, net::WebService> services = {
        {SharingWindowController::Facebook, net::WebService::Facebook},
        {SharingWindowController::Twitter, net::WebService::Twitter},
        {SharingWindowController::Tumblr, net::WebService::Tumblr},
        {SharingWindowController::Flickr, net::WebService::Flickr},
    };
    const auto service = services.find(type);
    if (service == services.end())
        return localizedText("kStringSharingServiceUnavailable");
    if (const auto reason = net::ServiceKeys::current().unavailableReason(service->second))
        return *reason;
    if (!SharingWindowController::hasPaneForSharingType(type))
        return localizedText("kStringSharingServiceUnavailable");
    return {};
}

// The popover's identifier of a "Share to..." command.
std::string_view shareItemOfCommand(int tag)
{
    switch (tag) {
    case PictavoSharing::ShareFacebook: return kTKShareFacebook;
    case PictavoSharing::ShareTwitter: return kTKShareTwitter;
    case PictavoSharing::ShareFlickr: return kTKShareFlickr;
    case PictavoSharing::ShareMail: return kTKShareMail;
    case PictavoSharing::ShareSmugMug: return kTKShareSmugMug;
    default: return {};
    }
}

// The paths handed on: the written file, or none.
TKShareManager::PathsBlock pathsBlock(const QString& path)
{
    return [path]() -> std::vector<TKShareManager::ShareItem> {
        if (path.isEmpty())
            return {};
        return {path.toStdString()};
    };
}

PictavoSharing::SmugMugUploader& smugMugUploader()
{
    static PictavoSharing::SmugMugUploader uploader;
    return uploader;
}

} // namespace

PictavoSharing::SmugMugUploader PictavoSharing::setSmugMugUploader(SmugMugUploader uploader)
{
    return std::exchange(smugMugUploader(), std::move(uploader));
}

bool PictavoSharing::isSmugMugAvailable()
{
    return smugMugUnavailableReason().isEmpty();
}

QString PictavoSharing::smugMugUnavailableReason()
{
    if (const auto reason = net::ServiceKeys::current().unavailableReason(net::WebService::SmugMug))
        return *reason;
    if (!smugMugUploader())
        return localizedText("kStringSmugMugNoUploader");
    return {};
}

PictavoSharing::PictavoSharing(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
    // A browser that could not show a sign-in page is told the same way, with the address.
    net::BrowserOpener::setFailureReporter([](const QUrl& url, const QString& reason) {
        ServiceUtils::displayDropdownAlertViewWithMessageInformativeText(
            QStringLiteral("kStringLinkNotOpenedAlertText"),
            reason + QLatin1Char('\n') + net::BrowserOpener::pageAddress(url));
    });
    // A program that could not take the photo is told on this window, with the reason.
    TKShareManager::setFailureHandler([](const std::string& title, const QString& reason) {
        ServiceUtils::displayDropdownAlertViewWithMessageInformativeText(
            localizedText("kStringOpenInFailedAlertText").replace(QStringLiteral("%@"), QString::fromStdString(title)),
            reason);
    });
}

PictavoSharing::~PictavoSharing()
{
    TKShareManager::setFailureHandler({});
    net::BrowserOpener::setFailureReporter({});
    if (TKShareController::shownController())
        TKShareController::dismiss();
    // The window's view comes out of the dialog first: the dialog deletes what it holds.
    if (sharingController_) {
        sharingController_->view()->removeFromSuperview();
        sharingController_.reset();
    }
    if (ngDialogSharing_) {
        ngDialogSharing_->setDelegate(nullptr);
        ngDialogSharing_->hideDialogWithoutAnimation();
        ngDialogSharing_.reset();
    }
}

// --- Button and menus -------------------------------------------------------------------------

void PictavoSharing::createExportMenus(Menu* fileMenu)
{
    if (!fileMenu || fileMenu->itemWithTag(PictavoMenus::kOpenInTag))
        return;
    auto openIn = std::make_unique<MenuItem>(localizedString("Open in..."));
    openIn->setSubmenu(std::make_unique<Menu>(localizedString("Open in...")));
    openIn->setTitle(localizedString("Open in..."));
    openIn->setTag(PictavoMenus::kOpenInTag);
    const int after = fileMenu->indexOfItemWithTag(PictavoMenus::kExportToImageTag);
    openInMenuItem_ = fileMenu->insertItemAtIndex(std::move(openIn), after < 0 ? fileMenu->numberOfItems() : after + 1);
    rebuildOpenInMenu();

    // The desktop's sharing services (none here), then the application's own.
    QPointer<PictavoViewController> self(&controller_);
    auto shareTo = TKShareManager::shareMenuItemWithImagesPaths(
        [self]() -> std::vector<TKShareManager::ShareItem> {
            CIMicroPaintView* canvas = self ? self->painterView() : nullptr;
            std::shared_ptr<const AppImage> image = canvas ? canvas->fastResultImageFullSize(true) : nullptr;
            if (!image)
                return {};
            return {image};
        },
        [] { return true; }, [self] { return self && !self->state().isDisabledInteraction; });
    const Blocks blocks = sharingBlocks();
    TKShareManager::configureShareMenuItemWithDidStartHandler(shareTo.get(), blocks.begin, blocks.end);
    shareTo->setTitle(localizedString("Share to..."));
    if (Menu* services = shareTo->submenu()) {
        const struct
        {
            ShareCommand tag;
            const char* title;
            bool localized;
        } commands[] = {
            {ShareFacebook, "Facebook...", false}, {ShareTwitter, "Twitter...", false},
            {ShareTumblr, "Tumblr...", false},     {ShareFlickr, "Flickr...", false},
            {ShareMail, "Mail...", true},          {ShareSmugMug, "SmugMug", false},
        };
        for (const auto& command : commands) {
            MenuItem* entry = services->addItemWithTitle(command.localized ? localizedString(command.title)
                                                                           : std::string(command.title));
            entry->setTag(command.tag);
            if (command.tag == ShareSmugMug)
                entry->setImage(Picture::imageNamed("share_smugmug_icon"));
            entry->setRepresentedObject(Value(int(PictavoMenus::ShareToService)));
            entry->setTargetAction(&controller_, &PictavoViewController::performMenuCommand);
        }
    }
    const int openInIndex = fileMenu->indexOfItemWithTag(PictavoMenus::kOpenInTag);
    fileMenu->insertItemAtIndex(std::move(shareTo), openInIndex + 1);
}

bool PictavoSharing::validateShareCommand(int tag) const
{
    // A service that cannot act here stays in reach: choosing it says why.
    return state_.image && !state_.pluginMode && tag >= ShareFacebook && tag <= ShareSmugMug;
}

QString PictavoSharing::unavailableReasonForShareCommand(int tag) const
{
    if (tag == ShareTumblr)
        return webServiceUnavailableReason(SharingWindowController::Tumblr);
    return unavailableReasonForShareItem(std::string(shareItemOfCommand(tag)));
}

void PictavoSharing::rebuildOpenInMenu()
{
    if (!openInMenuItem_)
        return;
    // The desktop's applications are asked again each time: one installed meanwhile appears.
    auto made = TKShareManager::exportMenuItemWithImagesPaths({}, {}, {});
    std::unique_ptr<Menu> programs = made->takeSubmenu();
    openInItems_.clear();
    for (int i = 0; programs && i < programs->numberOfItems(); ++i) {
        MenuItem* entry = programs->itemAtIndex(i);
        if (entry->isSeparatorItem())
            continue;
        openInItems_.push_back(entry->representedObject().string().value_or(QString()).toStdString());
        // Each program's item is one of the window's commands, so it is validated with the others
        // (off behind an in-window dialog).
        entry->setTag(int(openInItems_.size()) - 1);
        entry->setRepresentedObject(Value(int(PictavoMenus::OpenInProgram)));
        entry->setTargetAction(&controller_, &PictavoViewController::performMenuCommand);
    }
    openInMenuItem_->setSubmenu(std::move(programs));
}

void PictavoSharing::performShareCommand(int tag)
{
    if (!validateShareCommand(tag))
        return;
    if (const QString reason = unavailableReasonForShareCommand(tag); !reason.isEmpty()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(reason);
        return;
    }
    switch (tag) {
    case ShareFacebook: shareToFacebookClick(); break;
    case ShareTwitter: shareToTwitterClick(); break;
    case ShareTumblr: shareToTumblrClick(); break;
    case ShareFlickr: shareToFlikrClick(); break;
    case ShareMail: shareToMailClick(); break;
    case ShareSmugMug: shareToSmugMugClick(); break;
    default: break;
    }
}

void PictavoSharing::beginProgressSheet()
{
    if (Window* window = controller_.window())
        TKProgress::beginProgressForWindow(window);
}

void PictavoSharing::endProgressSheet()
{
    if (Window* window = controller_.window(); window && TKProgress::isProgressActive(window))
        TKProgress::endProgressForWindow(window);
}

// --- The popover ------------------------------------------------------------------------------

void PictavoSharing::buttonShareClick(Control*)
{
    Button* button = state_.shareButton;
    // The photo leaves the editor only outside plug-in mode: there Apply hands it back.
    if (!button || !state_.image || state_.isDisabledInteraction || state_.pluginMode)
        return;
    // A popover still fading out refuses a new showing, which would leave the canvas off.
    if (TKShareController::shownController() || !button->window())
        return;
    button->setState(OnState);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);
    QPointer<PictavoViewController> self(&controller_);
    // A click during the fade-out answers again: only the first answer of a showing counts.
    auto answered = std::make_shared<bool>(false);
    TKShareController::showFromViewServiceNameCallbackValidationCallback(
        button,
        [self, answered](const std::string& identifier) {
            if (*answered || !self)
                return;
            *answered = true;
            PictavoState& state = self->state();
            if (CIMicroPaintView* canvas = state.painterView)
                canvas->setEnabled(!state.isDisabledInteraction);
            if (Button* share = state.shareButton)
                share->setState(OffState);
            TKShareController::dismiss();
            Dispatch::mainQueue().async([self, identifier] {
                if (self)
                    self->sharing().routeShareItem(identifier);
            });
        },
        [self](const std::string& identifier) { return self && self->sharing().validateShareItem(identifier); },
        [self](const std::string& identifier) {
            return self ? self->sharing().unavailableReasonForShareItem(identifier).toStdString() : std::string();
        });
}

bool PictavoSharing::isExportTarget(const std::string& identifier)
{
    if (identifier == TKExportToOtherApplication)
        return true;
    const std::vector<std::string> items = TKShareManager::exportItems();
    return std::find(items.begin(), items.end(), identifier) != items.end();
}

bool PictavoSharing::validateShareItem(const std::string& identifier) const
{
    const bool known = identifier == kTKShareExport || identifier == kTKShareSmugMug || identifier == kTKShareMail
        || shareMap().count(identifier) || isExportTarget(identifier);
    return known && unavailableReasonForShareItem(identifier).isEmpty();
}

QString PictavoSharing::unavailableReasonForShareItem(const std::string& identifier) const
{
    if (identifier == kTKShareExport)
        return {};
    if (identifier == kTKShareSmugMug)
        return smugMugUnavailableReason();
    // The mail hand-off is the application's own, not a desktop service.
    if (identifier == kTKShareMail)
        return MailComposer::unavailableReason();
    if (isExportTarget(identifier))
        return TKShareManager::canPerformExportWithExportItem(identifier)
            ? QString()
            : localizedText("kStringApplicationNotInstalled");
    const auto service = shareMap().find(identifier);
    if (service == shareMap().end())
        return localizedText("kStringSharingServiceUnavailable");
    if (TKShareManager::canPerformSharingWithSharingServiceType(service->second))
        return {};
    if (const int type = sharingTypeOf(identifier))
        return webServiceUnavailableReason(type);
    return localizedText("kStringNoDesktopSharingService");
}

void PictavoSharing::routeShareItem(const std::string& identifier)
{
    if (identifier == kTKShareNone || identifier == kTKShareKelvane)
        return;
    if (identifier == kTKShareExport) {
        controller_.saveImage();
        return;
    }
    // A target that cannot act says why.
    if (const QString reason = unavailableReasonForShareItem(identifier); !reason.isEmpty()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(reason);
        return;
    }
    if (identifier == kTKShareSmugMug) {
        shareToSmugMugClick();
        return;
    }
    if (isExportTarget(identifier)) {
        exportToProgram(identifier);
        return;
    }
    if (identifier == kTKShareMail) {
        shareToMailClick();
        return;
    }
    const auto service = shareMap().find(identifier);
    if (service == shareMap().end())
        return;
    if (TKShareManager::canPerformSharingWithSharingServiceType(service->second)) {
        withSharingImagePath([name = std::string(service->second)](PictavoSharing& sharing, const QString& path) {
            const Blocks blocks = sharing.sharingBlocks();
            TKShareManager::performSharingWithSharingServiceType(name, pathsBlock(path), [] { return true; },
                                                                 blocks.begin, blocks.end);
        });
    } else if (const int type = sharingTypeOf(identifier))
        shareToWindowService(type);
}

void PictavoSharing::openInProgramAtIndex(int index)
{
    if (index < 0 || std::size_t(index) >= openInItems_.size())
        return;
    exportToProgram(openInItems_[std::size_t(index)]);
}

void PictavoSharing::exportToProgram(std::string_view exportItem)
{
    withSharingImagePath([item = std::string(exportItem)](PictavoSharing& sharing, const QString& path) {
        const Blocks blocks = sharing.sharingBlocks();
        TKShareManager::performExportWithExportItem(item, pathsBlock(path), [] { return true; }, blocks.begin,
                                                    blocks.end);
    });
}

void PictavoSharing::withSharingImagePath(std::function<void(PictavoSharing&, const QString&)> handOn)
{
    // One write at a time: a second request while the file is being written would race it.
    if (writingSharingImage_)
        return;
    CIMicroPaintView* canvas = state_.painterView;
    const auto result = canvas ? canvas->model().fastResultRender(true) : std::nullopt;
    QPointer<PictavoViewController> self(&controller_);
    if (canvas && !result) {
        // A render is still running: the hand-off follows once it has ended.
        controller_.setContinueAfterApplyingBlock([self, handOn] {
            if (self)
                self->sharing().withSharingImagePath(handOn);
        });
        controller_.startSmallProgress();
        return;
    }
    const QString folder = result ? temporaryFolder() : QString();
    if (folder.isEmpty()) {
        if (result)
            sayNotWritten();
        handOn(*this, {});
        return;
    }
    const QString path = folder + QLatin1Char('/') + imageName() + QStringLiteral("_edit.tiff");
    // The file written last time serves while it is still there, for the same image and name.
    if (result->image && result->image == fullSizeImageForSharing_ && path == fullSizeImagePath_
        && QFileInfo(path).isFile()) {
        handOn(*this, path);
        return;
    }
    fullSizeImageForSharing_.reset();
    fullSizeImagePath_.clear();

    // A full-size result takes a while to render and write: both run off the main thread under
    // the progress sheet, so the window keeps drawing.
    writingSharingImage_ = true;
    beginProgressSheet();
    const Dictionary properties = state_.imageProperties.value_or(Dictionary());
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, result = *result, path, properties,
                                                           handOn = std::move(handOn)]() mutable {
        const std::shared_ptr<AppImage> full = result.get();
        const bool written = full && ImageAdditional::saveTIFFPathImageProperties(*full, path, properties);
        Dispatch::mainQueue().async([self, full, path, written, handOn = std::move(handOn)] {
            if (!self)
                return;
            PictavoSharing& sharing = self->sharing();
            sharing.writingSharingImage_ = false;
            sharing.endProgressSheet();
            if (written) {
                sharing.fullSizeImageForSharing_ = full;
                sharing.fullSizeImagePath_ = path;
            } else {
                sharing.sayNotWritten();
            }
            handOn(sharing, written ? path : QString());
        });
    });
}

void PictavoSharing::sayNotWritten()
{
    ServiceUtils::displayDropdownAlertViewWithMessage(QStringLiteral("kStringShareImageNotWritten"));
}

PictavoSharing::Blocks PictavoSharing::sharingBlocks()
{
    // The window may be gone by the time a program's start is reported.
    QPointer<PictavoViewController> self(&controller_);
    Blocks blocks;
    blocks.begin = [self] {
        if (self)
            self->sharing().beginProgressSheet();
    };
    blocks.end = [self] {
        if (self)
            self->sharing().endProgressSheet();
    };
    return blocks;
}

// --- Commands ---------------------------------------------------------------------------------

void PictavoSharing::withResultImage(std::function<void()> retry,
                                     std::function<void(PictavoSharing&, std::shared_ptr<AppImage>)> use)
{
    if (!state_.image)
        return;
    if (isCropCanvasTool(state_.tool) && state_.responderView) {
        use(*this, state_.responderView->image());
        return;
    }
    CIMicroPaintView* canvas = state_.painterView;
    if (!canvas)
        return;
    const auto result = canvas->model().fastResultRender(true);
    if (!result) {
        // A render is still running: the command runs again when it has ended.
        controller_.setContinueAfterApplyingBlock(std::move(retry));
        controller_.startSmallProgress();
        return;
    }
    if (result->image) {
        use(*this, result->image);
        return;
    }
    // Pending changes are rendered at full size off the main thread, under the progress sheet.
    beginProgressSheet();
    QPointer<PictavoViewController> self(&controller_);
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, result = *result, use = std::move(use)] {
        std::shared_ptr<AppImage> image = result.get();
        Dispatch::mainQueue().async([self, image = std::move(image), use] {
            if (!self)
                return;
            self->sharing().endProgressSheet();
            if (image)
                use(self->sharing(), image);
        });
    });
}

void PictavoSharing::shareToFacebookClick()
{
    shareToWindowService(SharingWindowController::Facebook);
}

void PictavoSharing::shareToTwitterClick()
{
    shareToWindowService(SharingWindowController::Twitter);
}

void PictavoSharing::shareToFlikrClick()
{
    shareToWindowService(SharingWindowController::Flickr);
}

void PictavoSharing::shareToTumblrClick()
{
    // No popover button leads here and the share button is always off once the popover has
    // closed, so the command does not wait for it to be on.
    shareToWindowService(SharingWindowController::Tumblr);
}

bool PictavoSharing::beginServiceCommand()
{
    if (state_.responderView)
        state_.responderView->setDisabled(false);
    if (ServiceUtils::connectedToNetwork())
        return true;
    ServiceUtils::displayDropdownAlertViewWithMessage(QStringLiteral("kStringNoInternetConnectionAlertText"));
    return false;
}

void PictavoSharing::shareToWindowService(int type)
{
    if (beginServiceCommand())
        showSharingWindowService(type);
}

void PictavoSharing::shareToMailClick()
{
    if (!beginServiceCommand())
        return;
    QPointer<PictavoViewController> self(&controller_);
    withResultImage(
        [self] {
            if (self)
                self->sharing().shareToMailClick();
        },
        [](PictavoSharing& sharing, std::shared_ptr<AppImage> image) {
            if (!MailComposer::isAvailable()) {
                SharingWindowController::sendEmailWithAttachment({}); // says why
                return;
            }
            // The mail's JPEG is written off the main thread too.
            sharing.beginProgressSheet();
            QPointer<PictavoViewController> owner(&sharing.controller_);
            const Dictionary properties = sharing.state_.imageProperties.value_or(Dictionary());
            Dispatch::globalQueue(Dispatch::Priority::High).async([owner, image, properties] {
                const QString attachment = MailAttachmentFolder::writeAttachment(*image, properties);
                Dispatch::mainQueue().async([owner, attachment] {
                    if (!owner)
                        return;
                    owner->sharing().endProgressSheet();
                    SharingWindowController::sendEmailWithAttachment(attachment);
                });
            });
        });
}

void PictavoSharing::shareToSmugMugClick()
{
    if (!beginServiceCommand())
        return;
    if (Button* share = state_.shareButton)
        share->setState(OffState);
    const net::ServiceKeys& keys = net::ServiceKeys::current();
    if (const QString reason = smugMugUnavailableReason(); !reason.isEmpty()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(reason);
        return;
    }
    QPointer<PictavoViewController> self(&controller_);
    withResultImage(
        [self] {
            if (self)
                self->sharing().shareToSmugMugClick();
        },
        [keys](PictavoSharing& sharing, std::shared_ptr<AppImage> image) {
            // A copy: the client may replace itself while it runs.
            const SmugMugUploader upload = smugMugUploader();
            upload(sharing.controller_.window(), image, sharing.imageName(), keys.smugmugApiKey,
                   keys.smugmugApiSecret);
        });
}

QString PictavoSharing::imageName() const
{
    const QString base = QFileInfo(controller_.representedFilePath()).completeBaseName();
    return base.isEmpty() ? QStringLiteral("Untitled") : base;
}

void PictavoSharing::showSharingWindowService(int type)
{
    if (sharingController_ || type < SharingWindowController::Facebook || type > SharingWindowController::Mail)
        return;
    if (Button* share = state_.shareButton)
        share->setState(OffState);
    QPointer<PictavoViewController> self(&controller_);
    withResultImage(
        [self, type] {
            if (self)
                self->sharing().showSharingWindowService(type);
        },
        [type](PictavoSharing& sharing, std::shared_ptr<AppImage> image) { sharing.showSharingWindow(type, image); });
}

void PictavoSharing::showSharingWindow(int type, const std::shared_ptr<AppImage>& image)
{
    if (sharingController_)
        return;
    if (state_.responderView)
        state_.responderView->setDisabled(true);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);

    sharingController_ = std::make_unique<SharingWindowController>(type);
    sharingController_->setDelegate(this);
    sharingController_->setSharingImage(image);
    View* sharingView = sharingController_->view();
    const Point origin = sharingView->frame().origin;
    sharingView->setFrameOrigin(Point(origin.x - 77, origin.y - 100));

    ngDialogSharing_ = NGDialog::initWithStyle(0);
    ngDialogSharing_->setDelegate(this);
    if (const Size size = SharingWindowController::dialogSizeForSharingType(type); size.width > 0)
        ngDialogSharing_->setDialogSize(size);
    ngDialogSharing_->addSubview(sharingView);
    ngDialogSharing_->showInView(controller_.contentView(), "PictavoSharing");
    // The window's commands wait behind the dialog.
    controller_.setDisabledInteractions(true);
}

void PictavoSharing::destructiveButtonClickInDialog(NGDialog*)
{
    if (!sharingController_ && !ngDialogSharing_)
        return;
    controller_.setDisabledInteractions(false);
    if (sharingController_) {
        sharingController_->view()->removeFromSuperview();
        sharingController_.reset();
    }
    if (std::shared_ptr<NGDialog> dialog = std::move(ngDialogSharing_)) {
        dialog->setDelegate(nullptr);
        dialog->hideDialog();
    }
}

bool PictavoSharing::fullScreen() const
{
    return state_.fullScreen;
}

void PictavoSharing::enterFullScreenMode(bool enter)
{
    if (enter != state_.fullScreen)
        controller_.toggleFullScreen();
}

std::optional<Dictionary> PictavoSharing::sharedImageProperties()
{
    return state_.imageProperties;
}

// --- The temporary file -----------------------------------------------------------------------

QString PictavoSharing::temporaryFolder()
{
    if (!folder_) {
        const QString root = FileLocations::temporaryDirectory();
        if (root.isEmpty())
            return {};
        // Made 0700 under a name no one can guess; removed with this object.
        auto folder = std::make_unique<QTemporaryDir>(root + QStringLiteral("/share-XXXXXX"));
        if (!folder->isValid())
            return {};
        folder_ = std::move(folder);
    }
    return folder_->path();
}
