/*
 * Builds the sharing window's view and runs the one service pane on show. The first view() call
 * runs loadView, then awakeFromNib, which opens the pane of the window's sharing type through the
 * same handlers the service buttons use. showPaneOfType dismisses the old pane, has a factory make
 * the new one and places its view; releasePane undoes this. These paths share panes_,
 * currentViewController_ and uploading_, from which updateControls sets the Upload and Log Out
 * buttons. Steps that could destroy an object still in use wait for a later turn of the main
 * queue.
 */
#include "sharing/SharingWindowController.h"

#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKCustomPopoverView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "sharing/TKMailViewController.h"
#include "sharing/TKWindowControllerDelegate.h"

#include <algorithm>
#include <utility>

namespace {

// The view is larger than any service's dialog: the dialog shows the part from (77, 100) up,
// as wide and high as its own size, and the controls are laid out for that part.
constexpr double kViewWidth = 730;
// Mail's dialog is the largest, 650 by 650: from (77, 100) it reaches (727, 750), just inside the
// 730 by 760 view.
constexpr double kViewHeight = 760;
const Point kVisibleOrigin{77, 100};
const Size kDefaultVisibleSize{650, 550};

// The Upload row: the button's place before the set-up moves it 20 points lower.
const Rect kUploadFrame{300, 135, 100, 30};
const Rect kLogOutFrame{180, 135, 100, 30};
// Where Upload stands once awakeFromNib has lowered it, y = 115; the pane frames and the size
// chooser are laid out from this value.
constexpr double kUploadRowY = 135 - 20;
constexpr double kResolutionWidth = 120;
constexpr double kResolutionHeight = 26;
constexpr double kTitleBand = 45;
// Facebook's Upload row is full (Log Out and Upload); its size chooser sits under the title.
constexpr double kResolutionBand = 35;

// Upload files of the panes (a mail attachment has a folder of its own).
const QString& uploadFolder()
{
    static const QString folder = ServiceUtils::sharingPhotosDirectory();
    return folder;
}

} // namespace

// Light text on the dialogs' dark panels.
Color SharingWindowController::textColor()
{
    return Color::calibratedWhite(0.85, 1.0);
}

namespace {

std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

std::string sizeTitle(Size size)
{
    // The cast cuts the fraction off instead of rounding: a height of 682.67 is shown as 682.
    return std::to_string(long(size.width)) + " x " + std::to_string(long(size.height));
}

Rect visibleRect(int type)
{
    const Size size = SharingWindowController::dialogSizeForSharingType(type);
    // dialogSizeForSharingType answers a zero size for a type it does not know, and the default
    // size stands in for it.
    return Rect(kVisibleOrigin, size.width > 0 ? size : kDefaultVisibleSize);
}

// imageBase gets "_on" or "_off" appended to name a picture. Both members are null for an unknown
// type, and a std::string must not be made from null, so callers pass service types only.
struct ServiceLook
{
    const char* imageBase;
    const char* title;
};

ServiceLook serviceLook(int type)
{
    switch (type) {
    case SharingWindowController::Facebook: return {"facebook", "Share to Facebook"};
    case SharingWindowController::Twitter: return {"twitter", "Share to Twitter"};
    case SharingWindowController::Tumblr: return {"tumblr", "Share to Tumblr"};
    case SharingWindowController::Flickr: return {"flickr", "Share to Flickr"};
    case SharingWindowController::Mail: return {"email", "Share with Mail"};
    default: return {nullptr, nullptr};
    }
}

// One slot per type, shared by all windows of the process. Mail alone has a built-in factory; the
// other slots stay empty until setPaneFactoryForSharingType fills them. loadView enables a
// service's button by its slot, so a factory set after that does not enable the button of a view
// already loaded.
std::array<SharingWindowController::PaneFactory, 6>& paneFactories()
{
    static std::array<SharingWindowController::PaneFactory, 6> factories = [] {
        std::array<SharingWindowController::PaneFactory, 6> made;
        made[SharingWindowController::Mail] = [](SharingWindowController& window) {
            auto pane = std::make_unique<TKMailViewController>();
            pane->setDelegate(&window);
            pane->setDataSource(&window);
            return std::unique_ptr<SharingServiceProtocol>(std::move(pane));
        };
        return made;
    }();
    return factories;
}

bool isServiceType(int type)
{
    // Relies on the service types running without a gap from Facebook to Mail, as the loops over
    // them do. It guards the indexing of panes_ and paneFactories() in the accessors.
    return type >= SharingWindowController::Facebook && type <= SharingWindowController::Mail;
}

} // namespace

// --- Making and releasing ---------------------------------------------------------------------

SharingWindowController::SharingWindowController(int sharingType) : sharingType_(sharingType)
{
    Q_ASSERT_X(Dispatch::isMainThread(), "SharingWindowController", "main thread only");
}

SharingWindowController::~SharingWindowController()
{
    closeResolutionPopover();
    hideUploadProgress();
    // Panes go before their files: a running upload is stopped first.
    dismissViewControllers();
    // dismissViewControllers handles the current pane; this loop releases a pane that holds a slot
    // without being current.
    for (auto& pane : panes_)
        if (pane)
            releasePane(pane.get());
    // releasePane has only parked the panes for a later turn. Emptying the list here destroys them
    // before their folder is removed; the queued block then finds its QPointer null and does
    // nothing.
    releasedObjects_.clear();
    FileLocations::removeOwnedDirectory(uploadFolder());
    // A view placed in a superview is left to it; one that was never placed, or was taken out
    // again, has no other owner and is deleted here.
    if (view_ && !view_->superview())
        delete view_.data();
}

Size SharingWindowController::dialogSizeForSharingType(int sharingType)
{
    switch (sharingType) {
    case Facebook: return {382, 500};
    case Twitter: return {475, 240};
    case Tumblr: return {475, 190};
    case Flickr: return {475, 310};
    case Mail: return {650, 650};
    default: return {};
    }
}

// Works out the frame a pane takes before showPaneOfType shifts it, so that it ends up between the
// title and the Upload row. For Twitter the visible part ends at y = 340, so top is 295 and bottom
// 150, giving y = 72 and height 195. The shift then makes that y = 150 and, where smaller panes
// are needed, height 145, which is exactly the gap.
Rect SharingWindowController::paneFrameForSharingType(int sharingType)
{
    const Rect visible = visibleRect(sharingType);
    const double top = visible.maxY() - kTitleBand - (sharingType == Facebook ? kResolutionBand : 0);
    const double bottom = kUploadRowY + 35;
    // The window moves the pane 78 points up and makes it 50 points shorter.
    return Rect(visible.origin.x, bottom - 78, visible.width(), std::max(0.0, top - bottom) + 50);
}

// Answers the factory it replaces, so the caller can put it back later. An unknown type changes
// nothing and yields an empty factory.
SharingWindowController::PaneFactory SharingWindowController::setPaneFactoryForSharingType(int sharingType,
                                                                                          PaneFactory factory)
{
    if (!isServiceType(sharingType))
        return {};
    return std::exchange(paneFactories()[std::size_t(sharingType)], std::move(factory));
}

bool SharingWindowController::hasPaneForSharingType(int sharingType)
{
    return isServiceType(sharingType) && bool(paneFactories()[std::size_t(sharingType)]);
}

SharingServiceProtocol* SharingWindowController::pane(int type) const
{
    return isServiceType(type) ? panes_[std::size_t(type)].get() : nullptr;
}

// Keeps an object alive until a later turn of the main queue, so a method of that object can
// return before it is destroyed. The first block to run empties the whole list, and blocks queued
// behind it find nothing left to do. The QPointer covers a window destroyed in between.
void SharingWindowController::releaseLater(std::shared_ptr<void> object)
{
    releasedObjects_.push_back(std::move(object));
    QPointer<SharingWindowController> self(this);
    Dispatch::mainQueue().async([self] {
        if (self)
            self->releasedObjects_.clear();
    });
}

// --- The view ---------------------------------------------------------------------------------

View* SharingWindowController::view()
{
    if (!view_) {
        loadView();
        awakeFromNib();
    }
    return view_;
}

void SharingWindowController::loadView()
{
    auto* view = new View(Rect(0, 0, kViewWidth, kViewHeight));
    // Set before the controls are made: turnOffButtons does nothing without view_, and
    // showPaneOfType calls view() again during awakeFromNib, which must find this view and not
    // load a second one.
    view_ = view;

    // The service row lies below the part a dialog shows: each dialog opens on one service.
    const std::pair<int, void (SharingWindowController::*)(Control*)> services[] = {
        {Mail, &SharingWindowController::buttonEmailClick},
        {Twitter, &SharingWindowController::buttonTwitterClick},
        {Facebook, &SharingWindowController::buttonFacebookClick},
        {Tumblr, &SharingWindowController::buttonTumblrClick},
        {Flickr, &SharingWindowController::buttonFlickrClick},
    };
    double x = kVisibleOrigin.x;
    for (const auto& [type, action] : services) {
        auto* button = new Button(Rect(x, 40, 44, 44));
        button->setBordered(false);
        button->setTargetAction(this, action);
        button->setEnabled(hasPaneForSharingType(type));
        serviceButtons_[std::size_t(type)] = button;
        view->addSubview(button);
        x += 52;
    }
    turnOffButtons();

    // The y of 0 is provisional, here and for the controls below except the two buttons;
    // awakeFromNib places them once it has worked out the visible part.
    sharingTitleLabel_ = new TKAttributedTextField(Rect(kVisibleOrigin.x + 40, 0, kDefaultVisibleSize.width - 80, 22));
    sharingTitleLabel_->setAlignment(TextAlignment::Center);
    sharingTitleLabel_->setFont(Font::fontWithNameSize("Myriad Pro", 16));
    sharingTitleLabel_->setTextColor(textColor());
    view->addSubview(sharingTitleLabel_);

    infoTextField_ = new TKAttributedTextField(Rect(kVisibleOrigin.x + 20, 0, kDefaultVisibleSize.width - 40, 40));
    infoTextField_->setAlignment(TextAlignment::Center);
    infoTextField_->setStringValue("kStringSharingChooseService");
    infoTextField_->setTextColor(textColor());
    view->addSubview(infoTextField_);

    using Action = void (SharingWindowController::*)(Control*);
    const auto makeButton = [&](const Rect& frame, const char* title, Action action) {
        auto* button = new NGButton(frame, NGButton::NibLoading{});
        button->setTitle(title);
        button->awakeFromNib();
        button->setTargetAction(this, action);
        view->addSubview(button);
        return button;
    };
    buttonUpload_ = makeButton(kUploadFrame, "Upload", &SharingWindowController::buttonUploadClick);
    buttonLogOut_ = makeButton(kLogOutFrame, "Log Out", &SharingWindowController::buttonLogOutClick);

    auto* sizeLabel = new TKAttributedTextField(Rect(0, 0, 60, 20));
    sizeLabel->setAlignment(TextAlignment::Right);
    sizeLabel->setStringValue("Size:");
    sizeLabel->setTextColor(textColor());
    // No member keeps this label; awakeFromNib finds it again by the tag.
    sizeLabel->setTag(1);
    view->addSubview(sizeLabel);
    resolutionComboBox_ = new NGButton(Rect(0, 0, kResolutionWidth, kResolutionHeight), NGButton::NibLoading{});
    resolutionComboBox_->setDropDown(true);
    resolutionComboBox_->awakeFromNib();
    resolutionComboBox_->setTargetAction(this, &SharingWindowController::buttonResolutionClick);
    view->addSubview(resolutionComboBox_);
}

void SharingWindowController::awakeFromNib()
{
    // Without an image the size is 0 x 0: the list then holds that one entry, and the loop below
    // adds none, as no web size is smaller than 0.
    const Size own = sharingImage_ ? sharingImage_->size() : Size();
    possibleResolutions_.clear();
    possibleResolutions_.push_back(own);
    resolutionComboBox_->setTitle(sizeTitle(own));
    resolutionComboBoxSize_ = own;

    resolutionPopoverView_ = nullptr;
    isResolutionPopUpActive_ = false;

    // Smaller sizes whose long side is one of the usual web sizes, on the image's long axis.
    const double longSide = std::max(own.width, own.height);
    const double shortSide = std::min(own.width, own.height);
    // Only sizes strictly below the long side are added, so an image is never enlarged and the
    // division never meets a zero. A 1280 x 960 image gets 1024 x 768, 800 x 600 and 640 x 480
    // after its own size; a 960 x 1280 one gets the same pairs turned round.
    for (const double n : {1600.0, 1280.0, 1024.0, 800.0, 640.0}) {
        if (!(longSide > n))
            continue;
        const double scaledShort = shortSide * n / longSide;
        possibleResolutions_.push_back(own.width > own.height ? Size(n, scaledShort) : Size(scaledShort, n));
    }

    Preferences::removeListIndex(kResolutionsPopoverSelectedCellKey);

    // The controls of the part of the view this service's dialog shows.
    const Rect visible = visibleRect(sharingType_);
    const double top = visible.maxY();
    sharingTitleLabel_->setFrame(Rect(visible.origin.x + 40, top - 34, visible.width() - 80, 22));
    infoTextField_->setFrame(Rect(visible.origin.x + 20, visible.midY() - 20, visible.width() - 40, 40));
    // Facebook's visible part ends at y = 600, so its chooser stands at 525 to 551, inside the
    // 35-point band between the pane's top at 520 and the title's at 555. For the other types it
    // shares the Upload row.
    const double resolutionY = sharingType_ == Facebook ? top - kTitleBand - 30 : kUploadRowY + 2;
    const double resolutionX = visible.maxX() - 20 - kResolutionWidth;
    resolutionComboBox_->setFrame(Rect(resolutionX, resolutionY, kResolutionWidth, kResolutionHeight));
    if (View* sizeLabel = view_->viewWithTag(1))
        sizeLabel->setFrame(Rect(resolutionX - 66, resolutionY + 3, 60, 20));

    updateControls();
    Cursor::arrowCursor()->set();

    // The move is relative to the present frame, so a second run on the same view would lower the
    // button another 20 points. view() runs this method once for each view it loads.
    const auto moveUpload = [this](double x) {
        const Rect frame = buttonUpload_->frame();
        buttonUpload_->setFrame(Rect(x, frame.origin.y - 20, frame.width(), frame.height()));
    };
    switch (sharingType_) {
    case Facebook: {
        moveUpload(260);
        // Read after the move, so that Log Out lands in the same row, at x = 260 - 120 = 140.
        const Rect upload = buttonUpload_->frame();
        buttonLogOut_->setFrame(Rect(upload.origin.x - 120, upload.origin.y, upload.width(), upload.height()));
        buttonFacebookClick(nullptr);
        break;
    }
    case Twitter:
        moveUpload(98);
        buttonTwitterClick(nullptr);
        break;
    case Tumblr:
        moveUpload(125);
        buttonTumblrClick(nullptr);
        break;
    case Flickr:
        moveUpload(98);
        buttonFlickrClick(nullptr);
        break;
    // Upload is not moved for Mail, since updateControls keeps it hidden there.
    case Mail: buttonEmailClick(nullptr); break;
    default: break;
    }
}

// --- Panes ------------------------------------------------------------------------------------

void SharingWindowController::buttonTwitterClick(Control*)
{
    showPaneOfType(Twitter);
}

void SharingWindowController::buttonFacebookClick(Control*)
{
    showPaneOfType(Facebook);
}

void SharingWindowController::buttonTumblrClick(Control*)
{
    showPaneOfType(Tumblr);
}

void SharingWindowController::buttonFlickrClick(Control*)
{
    showPaneOfType(Flickr);
}

void SharingWindowController::buttonEmailClick(Control*)
{
    showPaneOfType(Mail);
}

void SharingWindowController::showPaneOfType(int type)
{
    // Tested before the current pane is dismissed, so a click without a connection leaves the pane
    // on show as it was.
    if (type != Mail && !ServiceUtils::connectedToNetwork()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(QStringLiteral("kStringNoInternetConnectionAlertText"));
        return;
    }
    // A filled slot means the pane is already there; a second click on its service must not throw
    // it away and make a new one.
    if (pane(type))
        return;
    view();
    dismissViewControllers();
    turnOffButtons();

    const PaneFactory& factory = paneFactories()[std::size_t(type)];
    std::unique_ptr<SharingServiceProtocol> made = factory ? factory(*this) : nullptr;
    if (!made) {
        // An empty slot means the service is unavailable, while a factory that answers null brings
        // back the request to choose one. dismissViewControllers has hidden this text, so it must
        // be shown again.
        infoTextField_->setStringValue(factory ? "kStringSharingChooseService" : "kStringSharingServiceUnavailable");
        infoTextField_->setHidden(false);
        return;
    }
    const ServiceLook look = serviceLook(type);
    const PicturePtr on = Picture::imageNamed(std::string(look.imageBase) + "_on");
    Button* button = serviceButtons_[std::size_t(type)];
    button->setImage(on);
    button->setAlternateImage(on);

    SharingServiceProtocol* shown = made.get();
    // The slot and currentViewController_ are both filled before updateControls runs, because it
    // finds the current pane's type by looking that pointer up in panes_.
    panes_[std::size_t(type)] = std::move(made);
    currentViewController_ = shown;
    updateControls();

    View* paneView = shown->view();
    Rect frame = paneView->frame();
    // Panes are laid out taller than they are shown.
    frame.origin.y += 78;
    if (ServiceUtils::needsToShowSmallerSharings())
        frame.size.height = std::max(0.0, frame.size.height - 50);
    paneView->setFrame(frame);

    sharingTitleLabel_->setStringValue(look.title);
    view_->addSubview(paneView);
    shown->run();
}

// Takes a pane out of the window and parks it for destruction. The pointer is only compared with
// the slots until it is found, so a second call for the same pane does nothing;
// dismissViewControllers depends on this when quitController has already led to the release.
void SharingWindowController::releasePane(SharingServiceProtocol* released)
{
    const auto slot = std::find_if(panes_.begin(), panes_.end(),
                                   [released](const auto& held) { return held && held.get() == released; });
    if (!released || slot == panes_.end())
        return;
    if (view_ && slot == panes_.begin() + Mail)
        buttonUpload_->setEnabled(true);
    turnOffButtons();
    if (View* paneView = released->view())
        paneView->removeFromSuperview();
    if (View* second = released->secondView())
        second->removeFromSuperview();
    // The pane may be asking from inside one of its own handlers.
    releaseLater(std::shared_ptr<SharingServiceProtocol>(std::move(*slot)));
    // The upload flag goes with its pane: buttonUploadClick refuses while the flag is set, so
    // leaving it would block Upload for the next pane. Releasing a pane that is not current leaves
    // a running upload's flag alone.
    if (currentViewController_ == released) {
        currentViewController_ = nullptr;
        uploading_ = false;
    }
    updateControls();
    if (view_) {
        infoTextField_->setStringValue("kStringSharingChooseService");
        infoTextField_->setHidden(false);
    }
}

void SharingWindowController::dismissViewControllers()
{
    if (SharingServiceProtocol* current = currentViewController_) {
        current->quitController();
        // A pane that did not ask to go is released all the same.
        releasePane(current);
    }
    currentViewController_ = nullptr;
    uploading_ = false;
    if (view_) {
        updateControls();
        // releasePane has just shown the request to choose a service; it is hidden again so that
        // it does not stand behind the pane showPaneOfType is about to place.
        infoTextField_->setHidden(true);
    }
}

void SharingWindowController::turnOffButtons()
{
    if (!view_)
        return;
    for (int type = Facebook; type <= Mail; ++type) {
        Button* button = serviceButtons_[std::size_t(type)];
        if (!button)
            continue;
        const PicturePtr off = Picture::imageNamed(std::string(serviceLook(type).imageBase) + "_off");
        button->setImage(off);
        button->setAlternateImage(off);
    }
}

void SharingWindowController::tkMailViewControllerDidSendMail(SharingServiceProtocol*)
{
    // From full screen the sharing dialog closes, so the mail program's window can be seen;
    // on a later turn, since the pane is still sending.
    QPointer<SharingWindowController> self(this);
    Dispatch::mainQueue().async([self] {
        // Both the window and its delegate are looked up when the block runs, since either may
        // have gone since it was queued.
        TKWindowControllerDelegate* owner = self ? self->delegate_ : nullptr;
        if (owner && owner->fullScreen()) {
            owner->enterFullScreenMode(false);
            owner->destructiveButtonClickInDialog(nullptr);
        }
    });
}

// --- Buttons ----------------------------------------------------------------------------------

void SharingWindowController::updateControls()
{
    // The controls go with the view.
    if (!view_)
        return;
    // The type is found by comparing slots, as a pane does not tell its own. It stays 0 when no
    // pane is current, and both buttons are then hidden.
    SharingServiceProtocol* current = currentViewController_;
    int type = 0;
    for (int t = Facebook; t <= Mail; ++t)
        if (current && pane(t) == current)
            type = t;
    const bool canUpload = current && type != Mail && current->canUpload();
    bool uploadShown = false;
    bool logOutShown = false;
    // Facebook and Flickr hide Upload until the pane can upload; Twitter and Tumblr show it
    // throughout but disabled until then. Mail falls to the default and shows neither button.
    switch (type) {
    case Facebook:
        uploadShown = canUpload;
        logOutShown = canUpload;
        break;
    case Flickr: uploadShown = canUpload; break;
    case Twitter:
    case Tumblr: uploadShown = true; break;
    default: break;
    }
    buttonUpload_->setHidden(!uploadShown);
    buttonUpload_->setEnabled(canUpload && !uploading_);
    buttonLogOut_->setHidden(!logOutShown);
}

void SharingWindowController::buttonUploadClick(Control*)
{
    SharingServiceProtocol* current = currentViewController_;
    if (!current || uploading_)
        return;
    // Set before performOperation, so another click that arrives while it runs is turned away
    // above. When the pane answers true the flag stays set after this method returns.
    uploading_ = true;
    buttonUpload_->setEnabled(false);
    // A pane that stopped before starting anything gets Upload back at once.
    if (!current->performOperation() && currentViewController_ == current) {
        // Reached only if the pane is still the current one. If performOperation led to its
        // release, releasePane has already reset the flag, which may by now belong to another
        // pane.
        uploading_ = false;
        updateControls();
    }
}

void SharingWindowController::buttonLogOutClick(Control*)
{
    SharingServiceProtocol* current = currentViewController_;
    if (current && current->respondsToLogOut())
        current->logOut();
    // Logging out can change the pane's canUpload(), which decides whether Facebook's two buttons
    // are shown.
    updateControls();
    // The dialog closes (and this window is released) once the button's click has returned.
    QPointer<SharingWindowController> self(this);
    Dispatch::mainQueue().async([self] {
        if (self && self->delegate_)
            self->delegate_->destructiveButtonClickInDialog(nullptr);
    });
}

void SharingWindowController::buttonBackClick(Control*)
{
    // The pane is asked to go but not forced: unlike dismissViewControllers, this leaves the
    // release to the pane's own request.
    if (SharingServiceProtocol* current = currentViewController_) {
        current->quitController();
        updateControls();
    }
}

void SharingWindowController::destructiveButtonClickInDialog(NGDialog* dialog)
{
    // Each held pane is released without a call to its quitController. The objects themselves live
    // until a later turn, so a pane whose action led here can still return.
    for (int type = Facebook; type <= Mail; ++type)
        if (SharingServiceProtocol* held = pane(type))
            releasePane(held);
    currentViewController_ = nullptr;
    updateControls();
    // The progress is hidden only when the dialog being closed is the one in currentDialog_; null
    // or another dialog just drops the panes.
    if (dialog && dialog == currentDialog_.get())
        hideUploadProgress();
}

// --- Answers to the panes ---------------------------------------------------------------------

std::optional<Dictionary> SharingWindowController::sharedImageProperties()
{
    // With no delegate the answer is nullopt, the same as when the delegate has no properties to
    // give.
    return delegate_ ? delegate_->sharedImageProperties() : std::nullopt;
}

std::optional<std::string> SharingWindowController::textToTwit()
{
    // This window always has a text to offer, so the answer is never nullopt, though the return
    // type allows it.
    return localized("kStringTwitterImageUploadText");
}
