/*
 * Each small window has one owning pointer, and that pointer decides everything: a command fills
 * it when it is empty, and a release request is matched against it and empties it. The camera and
 * about windows block in a modal run, taken from modalRun_ or else from the application, while the
 * others are only shown. Tutorial commands pass a name through the video list to one shared video
 * window, and link commands pass a setting through the check in openLink. The camera controller
 * takes its backend and stop function when it is made, so setCameraBackend and setModalRun belong
 * before the first import.
 */
#include "editor/PictavoWindowCommands.h"

#include "editor/AboutWindowController.h"
#include "editor/AcknowledgementsWindowController.h"
#include "editor/KelvaneLinks.h"
#include "editor/PreferencesWindowController.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "editor/TKTutorialVideoNames.h"
#include "editor/TKYouTubeVideoSharedManager.h"
#include "editor/TKYouTubeWindowController.h"
#include "kit/ServiceUtils.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/BrowserOpener.h"

namespace {

// The window's controller is still on the call stack when it asks to go: it is destroyed on a
// later turn of the event loop.
template <class T>
void releaseLater(std::unique_ptr<T>& controller)
{
    // An empty pointer has nothing to release, and the delegate call below would dereference null.
    if (!controller)
        return;
    // The controller outlives this call by a turn, so it is cut off from its delegate first and
    // cannot call back into an owner that may be gone by then.
    controller->setDelegate(nullptr);
    // The member becomes null here, so a menu command arriving before the deletion makes a fresh
    // controller. The shared_ptr keeps the lambda copyable, which a captured unique_ptr would not.
    std::shared_ptr<T> released(controller.release());
    // The block does nothing when run. It only carries the last reference, and the controller is
    // destroyed when the queue drops the block.
    Dispatch::mainQueue().async([released] {});
}

// Releases `held` only if it is the controller that asked, and says whether it did, so the caller
// can try its pointers one after another.
template <class T>
bool releaseIfHeld(std::unique_ptr<T>& held, WindowController* controller)
{
    if (!held || controller != held.get())
        return false;
    releaseLater(held);
    return true;
}

// The length is passed along because a string_view need not end in a null character.
QString nameText(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the
// controllers, and unique_ptr needs their complete types to delete them.
PictavoWindowCommands::PictavoWindowCommands() = default;

PictavoWindowCommands::~PictavoWindowCommands() = default;

// Ends the current modal run by the same route that started it. `run` and `stop` are tested
// separately, so a ModalRun should set both or neither; with one alone, a run would start on one
// side and be stopped on the other.
void PictavoWindowCommands::stopModal()
{
    if (modalRun_.stop)
        modalRun_.stop();
    else
        Application::shared().stopModal();
}

// A second click while the window is open finds the same controller and shows its window again.
// The delegate is set before showing, so a request to close always finds its receiver.
void PictavoWindowCommands::preferencesMenuItemClick()
{
    if (!preferencesWindowController_) {
        preferencesWindowController_ = std::make_unique<PreferencesWindowController>();
        preferencesWindowController_->setDelegate(this);
    }
    preferencesWindowController_->showWindow();
}

void PictavoWindowCommands::aboutMenuItemClick()
{
    if (!aboutWindowController_) {
        aboutWindowController_ = std::make_unique<AboutWindowController>();
        aboutWindowController_->setDelegate(this);
    }
    // The window may ask for release while the run is still going, which empties
    // aboutWindowController_. Nothing after the run may therefore use the controller or `window`.
    Window* window = aboutWindowController_->window();
    if (modalRun_.run)
        modalRun_.run(window);
    else
        Application::shared().runModalForWindow(window);
}

void PictavoWindowCommands::acknowledgementsMenuItemClick()
{
    if (!acknowledgementsWindowController_) {
        acknowledgementsWindowController_ = std::make_unique<AcknowledgementsWindowController>();
        acknowledgementsWindowController_->setDelegate(this);
    }
    acknowledgementsWindowController_->showWindow();
}

// Looks the name up in the replaced list if there is one, else in the shared one. The optional
// result is handed on as it is, so an unknown name is dealt with in the next method.
void PictavoWindowCommands::showHelpVideoWithVideoName(std::string_view name)
{
    TKYouTubeVideoSharedManager& manager = videoManager_ ? *videoManager_ : TKYouTubeVideoSharedManager::sharedManager();
    showHelpVideoWithYouTubeVideoName(manager.youTubeLinkForKey(nameText(name)));
}

void PictavoWindowCommands::showHelpVideoWithYouTubeVideoName(const std::optional<QString>& identifier)
{
    // Checked before the controller is made, so being offline leaves no empty window behind.
    if (!ServiceUtils::connectedToNetwork()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(QStringLiteral("kStringNoInternetConnectionAlertText"));
        return;
    }
    if (!videoHelpWindowController_) {
        videoHelpWindowController_ = std::make_unique<TKYouTubeWindowController>();
        videoHelpWindowController_->setDelegate(this);
    }
    // The window is shown first and given its video afterwards. If it was already open and the
    // name is unknown, it is only shown again and no new video is set.
    videoHelpWindowController_->showWindow();
    // A name the list does not know opens the window without a video.
    if (identifier)
        videoHelpWindowController_->setYouTubeVideoName(*identifier);
}

void PictavoWindowCommands::removeSingleObjectClick()
{
    showHelpVideoWithVideoName(TKRemoveUnwantedObjectTutorialHelpVideo);
}

void PictavoWindowCommands::removeMultipleObjectClick()
{
    showHelpVideoWithVideoName(TKRemoveMultipleObjectsHelpVideo);
}

void PictavoWindowCommands::removeObjectsUsing2AlgorithmsClick()
{
    showHelpVideoWithVideoName(TKRemoveObjectsusing2algorithmsHelpVideo);
}

void PictavoWindowCommands::removeSkinClick()
{
    showHelpVideoWithVideoName(TKRemoveskinimperfecttionsHelpVideo);
}

void PictavoWindowCommands::removeWatermarksClick()
{
    showHelpVideoWithVideoName(TKWatermarksRemovalVideoTutorialHelpVideo);
}

void PictavoWindowCommands::removeWiresClick()
{
    showHelpVideoWithVideoName(TKWiresRetouchTutorialHelpVideo);
}

void PictavoWindowCommands::cloneHelpVideoClick()
{
    showHelpVideoWithVideoName(TKCloneStampHelpVideo);
}

void PictavoWindowCommands::retouchHelpVideoClick()
{
    showHelpVideoWithVideoName(TKRetouchHelpVideo);
}

void PictavoWindowCommands::adjustHelpVideoClick()
{
    showHelpVideoWithVideoName(TKAdjustHelpVideo);
}

void PictavoWindowCommands::cropHelpVideoClick()
{
    showHelpVideoWithVideoName(TKCropHelpVideo);
}

// Uses the same name as removeSingleObjectClick, so both commands lead to the same video.
void PictavoWindowCommands::eraseHelpVideosClick()
{
    showHelpVideoWithVideoName(TKRemoveUnwantedObjectTutorialHelpVideo);
}

// An unset link is an empty QUrl with an empty scheme, so it ends in the same alert as a plain
// http one. QUrl keeps schemes in lower case, so "HTTPS" in a setting still passes.
void PictavoWindowCommands::openLink(const QUrl& url)
{
    // The links are settings: only secure web pages are opened from them.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        ServiceUtils::displayDropdownAlertViewWithMessage(QStringLiteral("kStringInsecureLinkAlertText"));
        return;
    }
    ServiceUtils::openURL(url);
}

// This and the link commands below ask for the current settings at each click and keep no copy of
// the address.
void PictavoWindowCommands::novaglassForIPhone()
{
    openLink(KelvaneLinks::current().novaglassForIPhone);
}

void PictavoWindowCommands::novaglassForIPad()
{
    openLink(KelvaneLinks::current().novaglassForIPad);
}

void PictavoWindowCommands::novaglassLink()
{
    openLink(KelvaneLinks::current().novaglass);
}

void PictavoWindowCommands::novaglassProLink()
{
    openLink(KelvaneLinks::current().novaglassPro);
}

void PictavoWindowCommands::tintweaveLink()
{
    openLink(KelvaneLinks::current().tintweave);
}

void PictavoWindowCommands::vividonLink()
{
    openLink(KelvaneLinks::current().vividon);
}

void PictavoWindowCommands::graymarshLink()
{
    openLink(KelvaneLinks::current().graymarsh);
}

void PictavoWindowCommands::pickwellLink()
{
    openLink(KelvaneLinks::current().pickwell);
}

void PictavoWindowCommands::lenscroftLink()
{
    openLink(KelvaneLinks::current().lenscroft);
}

void PictavoWindowCommands::likeToFacebookButtonClick()
{
    openLink(KelvaneLinks::current().facebookPage);
}

void PictavoWindowCommands::showKelvaneHelp()
{
    openLink(KelvaneLinks::current().onlineHelp);
}

void PictavoWindowCommands::supportMenuItemClick()
{
    openLink(KelvaneLinks::current().supportPage);
}

void PictavoWindowCommands::importItemClick()
{
    if (!importWindowController_) {
        // The backend is handed over only here. One set later reaches the next controller, made
        // after closeModalWindows or a release has emptied the pointer.
        importWindowController_ = std::make_unique<TKCameraBrowserWindowController>(cameraBackend_);
        importWindowController_->setDelegate(this);
        // The window gets its own copy of the stop function, so it can end a run that was not
        // started by the application.
        if (modalRun_.stop)
            importWindowController_->setModalStop(modalRun_.stop);
    }
    Window* window = importWindowController_->window();
    if (modalRun_.run)
        modalRun_.run(window);
    else
        Application::shared().runModalForWindow(window);
}

// Accepts a photo only from the camera window held here. The null test matters because
// importWindowController_ may be null as well, and two nulls would compare equal. The queued block
// holds copies of the opener and the address, so it depends on neither this object nor the caller.
// True means the opening was queued, not that it succeeded.
bool PictavoWindowCommands::openImageWithUrlWithWindowController(const QUrl& url, WindowController* controller)
{
    if (!controller || controller != importWindowController_.get() || !imageOpener_)
        return false;
    // The camera window closes and ends its modal run first; the open road may ask questions.
    Dispatch::mainQueue().async([opener = imageOpener_, url] { opener(url); });
    return true;
}

void PictavoWindowCommands::closeModalWindows()
{
    // The camera controller stays held after its window closes, so holding it does not prove that
    // a run is going on. isWindowLoaded is asked first, so window() is not called for a window
    // that was never made.
    if (importWindowController_) {
        // A hidden camera window has no modal run left to end.
        const bool shown = importWindowController_->isWindowLoaded() && importWindowController_->window()->isVisible();
        if (shown)
            importWindowController_->window()->orderOut();
        // Passing `shown` keeps the stops matched to the runs. With the camera window closed
        // earlier and the about window open, this call releases without stopping and the one below
        // stops once. A fixed true would stop twice.
        tkWindowControllerWantsReleaseFromModalRepresentation(importWindowController_.get(), shown);
    }
    if (!aboutWindowController_)
        return;
    if (aboutWindowController_->isWindowLoaded())
        aboutWindowController_->window()->orderOut();
    // Unlike the camera window, the about window counts as running for as long as its controller
    // is held.
    tkWindowControllerWantsReleaseFromModalRepresentation(aboutWindowController_.get(), true);
}

void PictavoWindowCommands::tkWindowControllerWantsReleaseFromModalRepresentation(WindowController* controller,
                                                                                  bool modal)
{
    // Of the pointers tried below, the first match ends the search. A repeated request finds its
    // pointer already empty and matches nothing.
    if (!controller)
        return;
    // Preference choices need no saving here: the window stores each the moment it is made.
    const bool released = releaseIfHeld(importWindowController_, controller)
        || releaseIfHeld(preferencesWindowController_, controller) || releaseIfHeld(aboutWindowController_, controller)
        || releaseIfHeld(acknowledgementsWindowController_, controller)
        || releaseIfHeld(videoHelpWindowController_, controller);
    // Only a controller that was really released may stop a run, so a stale or foreign request
    // cannot end the modal run of another window.
    if (released && modal)
        stopModal();
}
