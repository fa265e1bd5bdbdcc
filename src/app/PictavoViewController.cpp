/*
 * Serves as the hub of the editor window. It owns one helper object for each area of work, gives
 * each a reference to itself and to the shared `state_`, and forwards most calls straight to the
 * helper concerned, so helpers meet through this class and that state. What it does itself is the
 * cross-cutting work: undo wiring, the edited flag and title, button validation, menu command
 * dispatch and an ordered teardown. `awakeFromNib()` has to run before `showWindow()` has any
 * effect, and the document flags stay idle until `setUndoManager()` supplies a manager.
 */
#include "app/PictavoViewController.h"

#include "app/DocumentChangeTracker.h"
#include "app/MyDocument.h"
#include "app/NGDocumentController.h"
#include "app/PictavoBackgrounds.h"
#include "app/PictavoCompare.h"
#include "app/PictavoCrop.h"
#include "app/PictavoErase.h"
#include "app/PictavoExtraSources.h"
#include "app/PictavoHelpMenus.h"
#include "app/PictavoInfoBar.h"
#include "app/PictavoMenus.h"
#include "app/PictavoOpening.h"
#include "app/PictavoPasteboard.h"
#include "app/PictavoPluginMode.h"
#include "app/PictavoRouting.h"
#include "app/PictavoSaving.h"
#include "app/PictavoSharing.h"
#include "app/PictavoStartScreen.h"
#include "app/PictavoWindowEvents.h"
#include "app/PictavoWindowSetup.h"
#include "app/PictavoZoom.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/DrawingToolbarController.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "editor/TKExifViewController.h"
#include "editor/TKTipsWindowController.h"
#include "editor/TKYouTubeVideoSharedManager.h"
#include "engine/bridge/ImageProcessor.h"
#include "kit/NGButtonController.h"
#include "kit/NGDialog.h"
#include "kit/ServiceUtils.h"
#include "kit/TKDisablingView.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <QFileInfo>
#include <QPointer>

// The helpers receive `*this` while it is still under construction. `windowEvents_` dereferences
// `compare_`, so `compare_` has to be initialised first; C++ follows the order of declaration in
// the class for that, not the order of this list. No window exists yet after construction:
// `awakeFromNib()` makes it.
PictavoViewController::PictavoViewController()
    : windowSetup_(std::make_unique<PictavoWindowSetup>(*this, state_)),
      opening_(std::make_unique<PictavoOpening>(*this, state_)),
      saving_(std::make_unique<PictavoSaving>(*this, state_)),
      routing_(std::make_unique<PictavoRouting>(*this, state_)),
      erase_(std::make_unique<PictavoErase>(*this, state_)),
      zoom_(std::make_unique<PictavoZoom>(*this, state_)),
      crop_(std::make_unique<PictavoCrop>(*this, state_)),
      menus_(std::make_unique<PictavoMenus>(*this, state_)),
      sharing_(std::make_unique<PictavoSharing>(*this, state_)),
      compare_(std::make_unique<PictavoCompare>(*this, state_)),
      windowEvents_(std::make_unique<PictavoWindowEvents>(*this, state_, *compare_)),
      startScreen_(std::make_unique<PictavoStartScreen>(*this, state_)),
      pasteboard_(std::make_unique<PictavoPasteboard>(*this, state_)),
      extraSources_(std::make_unique<PictavoExtraSources>(*this, state_)),
      pluginMode_(std::make_unique<PictavoPluginMode>(*this, state_)),
      infoBar_(std::make_unique<PictavoInfoBar>(*this, state_))
{
    state_.windowCommands = std::make_unique<PictavoWindowCommands>();
    // The opener is stored in another object, so it holds a guarded pointer that turns null when
    // the controller is destroyed; a late call then does nothing.
    QPointer<PictavoViewController> self(this);
    state_.windowCommands->setImageOpener([self](const QUrl& url) {
        // A URL that is not a local file is dropped without a message. A local one is turned into
        // a plain path and takes the route that deals with the current photo first.
        if (self && url.isLocalFile())
            self->openWithSavingCurrentImageURL(url.toLocalFile());
    });
}

PictavoViewController::~PictavoViewController()
{
    // Several observers and their handlers hold a raw `this`. They and the pending delayed calls
    // are dropped before any member is released, so that none of them can run against a
    // half-dismantled controller.
    NotificationCenter::defaultCenter().removeObserver(this);
    Dispatch::cancelPreviousPerformRequests(this);
    // Background erase work gets a bounded time to finish here, while the canvas, the window and
    // the shared state are all still in place.
    erase_->finishBackgroundWork(PictavoErase::kTerminationWaitLimit);
    // The overlays go before the canvas they cover.
    windowEvents_.reset();
    // Follows `windowEvents_`, which was constructed with a reference to this object and must not
    // outlive it.
    compare_.reset();
    // The sharing dialog and the temporary share folder go with the window.
    sharing_.reset();
    // The progress panel goes before its dialog, the canvas before the window.
    erase_->closeProgressForGood();
    routing_->releasePainter();
    // The tracker's change handler calls `validateWindowTitle()`, which touches `window_`. It is
    // therefore released before the window is.
    changeTracker_.reset();
    state_.welcomeScreenController.reset();
    state_.windowCommands.reset();
    window_.reset();
    TKCameraBrowserWindowController::removeDownloadsFolder();
}

// Moves the controller from one undo manager to another, null included. The edited flag lives in
// the tracker made for the manager, so a change of manager also starts a fresh flag; with null
// there is no tracker and the document counts as unedited.
void PictavoViewController::setUndoManager(UndoManager* undoManager)
{
    // Without this return, setting the same manager twice would throw away the tracker and, with
    // it, the record of unsaved changes.
    if (undoManager_ == undoManager)
        return;
    auto& center = NotificationCenter::defaultCenter();
    // The subscription is tied to the old manager as sender, so it has to be removed while
    // `undoManager_` still points at that manager.
    if (undoManager_)
        center.removeObserver(this, UndoManager::DidCloseUndoGroupNotification, Value::fromQObject(undoManager_));
    undoManager_ = undoManager;
    // The old tracker was built on the previous manager. It goes even when the new manager is
    // null, so that no stale edited state remains.
    changeTracker_.reset();
    if (undoManager_) {
        // Each manager set here gets the same depth of 10 levels, whatever depth it arrived with.
        undoManager_->setLevelsOfUndo(10);
        changeTracker_ = std::make_unique<DocumentChangeTracker>(undoManager_);
        // A raw `this` is enough in this handler: the controller owns the tracker and releases it
        // in its own destructor.
        changeTracker_->setChangeHandler([this] { validateWindowTitle(); });
        // A step made by any part (a mode button, the crop button) can be undone from then on:
        // the buttons and the menu follow at once, not at the next change that happens to ask.
        center.addObserver(this, UndoManager::DidCloseUndoGroupNotification, Value::fromQObject(undoManager_),
                           [this](const Notification&) { validateUndoRedoButtonsState(); });
    }
    // Needed in the null case too, since losing the tracker can clear the unsaved mark without the
    // change handler being called.
    validateWindowTitle();
    // The canvas is given the new pointer even when it is null, so that it does not go on
    // recording steps in the manager just left behind.
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setUndoManager(undoManager_);
}

// --- Window set-up ----------------------------------------------------------------------------

void PictavoViewController::awakeFromNib()
{
    // The window doubles as the mark that set-up has run. A second call would otherwise register
    // the observers again and build a second set of menus.
    if (window_)
        return;
    // The main menu is installed before the other parts because the File menu is looked up in it
    // just below. If that item is not found, the export menus are simply not created.
    Menu::setMainMenu(PictavoMenus::makeMainMenu(*this));
    pluginMode_->setUp();
    if (MenuItem* file = Menu::mainMenu()->itemWithTag(PictavoMenus::kFileMenuTag))
        sharing_->createExportMenus(file->submenu());
    window_ = windowSetup_->makeWindow();
    infoBar_->build(state_.contentView);
    // Starts the one download of the tutorial-video list.
    TKYouTubeVideoSharedManager::sharedManager();
    // These handlers capture `this` without a guard and rely on `removeObserver(this)` at the
    // start of the destructor.
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CIMicroPaintImageDidFinishGeneratingInBackgroundNotification,
                       [this](const Notification&) { didFinishGeneratingImageInBackround(); });
    center.addObserver(this, kDisableUndoNotification, [this](const Notification&) { disableUNDO(); });
    center.addObserver(this, kEnableUndoNotification, [this](const Notification&) { enableUNDO(); });
    center.addObserver(this, UndoManagerStackChanged, [this](const Notification&) { validateUndoRedoButtonsState(); });
    // Every step closed on the undo stack (a mode button's too) can be undone from the bar.
    center.addObserver(this, UndoManager::DidCloseUndoGroupNotification,
                       [this](const Notification&) { validateUndoRedoButtonsState(); });
    startScreen_->build();
    windowSetup_->restoreFrame();
    PictavoBackgrounds::validateBackground(state_);
    menus_->createBackgroundsMenu();
    menus_->rebuildOpenRecentMenu();
    routing_->resetTool();
    // Goes through the controller's own `setTool()` rather than the routing helper alone, so the
    // popover and drag-and-drop follow-up is applied to the starting state as well.
    setTool(PictavoTool::None);
    validateUndoRedoButtonsState();
    validateResizebleButtons();
    layoutContent();
    // Launching continues last, so whatever it opens or shows finds the window, menus, starting
    // tool and button states already set.
    startScreen_->continueLaunchingApplication();
}

void PictavoViewController::showWindow()
{
    // Has no effect until `awakeFromNib()` has made the window.
    if (!window_)
        return;
    window_->makeKeyAndOrderFront();
    layoutContent();
    // Buttons made in code settle their enabled state on the next turn: validate after it.
    QPointer<PictavoViewController> self(this);
    // The task can run after the controller has gone, hence the guarded pointer and the check
    // before any validation.
    Dispatch::mainQueue().async([self] {
        if (!self)
            return;
        self->validateUndoRedoButtonsState();
        self->validateResizebleButtons();
        self->validateMoveButton();
    });
}

void PictavoViewController::showSplashView()
{
    startScreen_->show();
}

void PictavoViewController::hideSplashView()
{
    startScreen_->hide();
}

bool PictavoViewController::isSplashViewShown() const
{
    return startScreen_->isShown();
}

void PictavoViewController::validateUndoRedoButtonsState()
{
    // The erase button is refreshed together with undo and redo because undoing or redoing a step
    // can add or remove the mask it depends on. A call to this method therefore has a delayed
    // part: undo and redo are handled now, erase at the end of the turn.
    windowSetup_->validateUndoRedoButtonsState();
    validateEraseButton();
}

void PictavoViewController::validateEraseButton()
{
    // Every change of the mask is an undo step; its pixels are in place at the end of the turn.
    QPointer<PictavoViewController> self(this);
    // The zero delay means "after the current turn", not "now": reading the mask immediately could
    // see it before the change has landed. The request is registered under `this`, which is what
    // lets the destructor cancel it.
    Dispatch::performAfterDelay(this, "validateEraseButton", [self] {
        if (!self || !self->state_.drawingToolbar)
            return;
        const CIMicroPaintView* canvas = self->state_.painterView;
        // Erasing needs a canvas, a photo and something marked, where either a possible selection
        // or an existing mask is enough. For example, a photo with `mayHaveSelection()` false and
        // a null mask gives false; the same photo with a mask present gives true.
        const bool canErase = canvas && self->state_.image
            && (canvas->mayHaveSelection() || canvas->eraseImagesDictionary().mask != nullptr);
        self->state_.drawingToolbar->setEraseButtonEnabled(canErase);
    }, std::chrono::seconds(0));
}

bool PictavoViewController::validateMoveButton()
{
    return windowSetup_->validateMoveButton();
}

void PictavoViewController::validateResizebleButtons()
{
    windowSetup_->validateResizebleButtons();
    windowSetup_->validateTopBarButtons();
    // Comparing needs a photo and is off during cropping. With a photo open, switching from `None`
    // to `Crop` turns the button off at the next validation, and leaving `Crop` turns it on at the
    // one after.
    if (state_.compareButton)
        state_.compareButton->setEnabled(state_.image != nullptr && state_.tool != PictavoTool::Crop);
}

void PictavoViewController::disableUNDO()
{
    // This is a plain flag, not a counter: two disable notifications followed by one enable leave
    // undo enabled. Senders that nest their disabled periods cannot rely on the inner enable being
    // ignored.
    state_.isUndoDisabled = true;
    validateUndoRedoButtonsState();
}

void PictavoViewController::enableUNDO()
{
    state_.isUndoDisabled = false;
    validateUndoRedoButtonsState();
}

void PictavoViewController::didFinishGeneratingImageInBackround()
{
    // The notification can arrive when nobody is waiting for the result. Returning here leaves the
    // small progress indicator alone in that case, since someone else may have started it.
    if (!state_.continueAfterApplyingBlock)
        return;
    stopSmallProgress();
    // The block is taken out of the shared state before it runs, so it can call
    // `setContinueAfterApplyingBlock()` to queue a further step without that step being wiped
    // afterwards. It also means a notification arriving during the block cannot start it a second
    // time.
    std::function<void()> block = std::move(state_.continueAfterApplyingBlock);
    // A moved-from `std::function` is left in an unspecified state. The explicit null makes the
    // test at the top of this method reliable next time.
    state_.continueAfterApplyingBlock = nullptr;
    block();
}

void PictavoViewController::setDisabledInteractions(bool disabled)
{
    // The general switch comes first because it may turn the top bar and the canvas back on. With
    // the compare view open and `disabled` false, the steps below then turn those two off again,
    // while the rest keeps what was set here.
    windowSetup_->setDisabledInteractions(disabled);
    // The compare view and the help overlay keep the top bar and the canvas off until they close.
    if (compare_ && (compare_->isCompareShown() || compare_->isHelpShown())) {
        if (state_.topBarView)
            state_.topBarView->setEnableInteractions(false);
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->setEnabled(false);
    }
}

void PictavoViewController::buttonUndoClick(Control*)
{
    // The sender is ignored, so the menu command can pass null and get the same check. With
    // interactions off or no manager set, the request is dropped, not queued.
    if (state_.isDisabledInteraction || !undoManager_)
        return;
    undoManager_->undo();
    // The buttons are brought up to date directly after the step instead of depending on a
    // notification from the manager.
    validateUndoRedoButtonsState();
}

void PictavoViewController::buttonRedoClick(Control*)
{
    if (state_.isDisabledInteraction || !undoManager_)
        return;
    undoManager_->redo();
    validateUndoRedoButtonsState();
}

void PictavoViewController::openImageFromSplashClick(Control*)
{
    // Clears the unsaved mark before the open starts, so the start-screen route begins with a
    // document that reports itself as unedited.
    setDocumentEdited(false);
    openImage();
}

void PictavoViewController::openRecentFromSplashClick(Control*)
{
    const QStringList recent = recentDocumentURLs();
    // With no recent photos the start screen stays up. The check also protects the `front()` calls
    // below, which need a non-empty list.
    if (recent.isEmpty())
        return;
    hideSplashView();
    if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
        documents->openDocumentWithContentsOfURL(recent.front());
    else
        openWithSavingCurrentImageURL(recent.front());
}

void PictavoViewController::openImageClick(Control*)
{
    openImage();
}

void PictavoViewController::saveImageClick(Control*)
{
    if (!state_.isDisabledInteraction && state_.image)
        saveImage();
}

void PictavoViewController::onOk(Control*)
{
    pluginMode_->onOk();
}

void PictavoViewController::onCancel(Control*)
{
    pluginMode_->onCancel();
}

void PictavoViewController::importItemClick(Control*)
{
    opening_->importFromMediaBrowser();
}

void PictavoViewController::showWelcomeScreen()
{
    // A non-null controller means the screen is already up. The end callback empties the member,
    // after which the screen can be shown again.
    if (state_.welcomeScreenController)
        return;
    state_.welcomeScreenController = std::make_unique<TKTipsWindowController>();
    state_.welcomeScreenController->setShowWelcomeScreen(false);
    QPointer<PictavoViewController> self(this);
    // In front of the main window until closed, without a nested event loop.
    state_.welcomeScreenController->setModalRun({[](Window* tips) {
                                                     // Modality is set before the window is shown,
                                                     // because Qt does not apply a change of modality to
                                                     // a window that is already visible.
                                                     tips->widget()->setWindowModality(Qt::ApplicationModal);
                                                     tips->makeKeyAndOrderFront();
                                                     return 0;
                                                 },
                                                 [self] {
                                                     if (!self)
                                                         return;
                                                     // Its own call is still running: released later.
                                                     std::shared_ptr<TKTipsWindowController> ended(
                                                         std::move(self->state().welcomeScreenController));
                                                     // Moving the controller out empties the member at
                                                     // once, while the captured pointer keeps the object
                                                     // alive until the main queue reaches this otherwise
                                                     // empty task. By then the call that is ending has
                                                     // returned. A shared pointer is used because it
                                                     // keeps the lambda copyable, which a captured unique
                                                     // pointer would not.
                                                     Dispatch::mainQueue().async([ended] {});
                                                 }});
    state_.welcomeScreenController->runModal();
}

void PictavoViewController::onBackgroundMenuItemClick(MenuItem* item)
{
    if (item)
        PictavoBackgrounds::chooseBackground(state_, item->tag());
}

QStringList PictavoViewController::recentDocumentURLs() const
{
    NGDocumentController* documents = NGDocumentController::sharedDocumentController();
    // Callers see a missing document controller as an empty list, so they need only one check for
    // "nothing recent".
    return documents ? documents->recentDocumentURLs() : QStringList();
}

// --- Edited flag -------------------------------------------------------------------------------

QString PictavoViewController::windowTitleFor(const QString& path, bool edited)
{
    // The photo's file name first, marked while it has unsaved changes, then the program.
    if (path.isEmpty())
        return edited ? QStringLiteral("*Kelvane") : QStringLiteral("Kelvane");
    // For `/photos/cat.jpg` with unsaved changes, `%1` becomes `*` and `%2` becomes `cat.jpg`; the
    // folder is not shown. The two-argument form of `arg()` fills both places in one pass, so a
    // file name that itself contains `%1` is kept as it is.
    return QStringLiteral("%1%2 \u2014 Kelvane").arg(edited ? QStringLiteral("*") : QString(), QFileInfo(path).fileName());
}

void PictavoViewController::validateWindowTitle()
{
    // The undo manager may be set before the window is made, and this method is called then too,
    // so a missing window is a normal case.
    if (window_)
        window_->setTitle(windowTitleFor(state_.currentImageURL, isDocumentEdited()).toStdString());
}

bool PictavoViewController::isDocumentEdited() const
{
    // Without a tracker, that is before an undo manager is set or after it is set to null, the
    // document counts as unedited.
    return changeTracker_ && changeTracker_->isEdited();
}

void PictavoViewController::setDocumentEdited(bool edited)
{
    // The flag has nowhere to live without a tracker, so the call is dropped and the title is not
    // refreshed either.
    if (!changeTracker_)
        return;
    if (edited)
        changeTracker_->markEdited();
    else
        changeTracker_->markSaved();
    // A new photo may keep the flag as it was: its name still changes the title.
    validateWindowTitle();
}

// --- Opening -----------------------------------------------------------------------------------

void PictavoViewController::openImage()
{
    // When there is a document controller it handles the whole open request, and the panel below
    // is not used.
    if (NGDocumentController* documents = NGDocumentController::sharedDocumentController()) {
        documents->openDocument();
        return;
    }
    QPointer<PictavoViewController> self(this);
    PanelService::shared().beginOpenPanelSheet(
        PictavoOpening::photoOpenPanelRequest(), window(), [self](FilePanelAnswer answer) {
            // The answer arrives later, so the controller is checked again. Cancelling or
            // returning no path leaves the current photo untouched; if several files come back,
            // the first one is opened.
            if (self && answer.response == ModalResponseOK && !answer.paths.empty())
                self->openWithSavingCurrentImageURL(QString::fromStdString(answer.paths.front()));
        });
}

void PictavoViewController::openWithSavingCurrentImageURL(const QString& path)
{
    opening_->openWithSavingCurrentImageURL(path);
}

void PictavoViewController::openImageWhithSavedUrl()
{
    // Second half of an open that was put off while the current photo was being dealt with:
    // `saving_` held the path meanwhile. An empty path means there is nothing to resume.
    const QString path = saving_->takeHeldURL();
    if (!path.isEmpty())
        openImageURL(path);
}

void PictavoViewController::openImageURL(const QString& path)
{
    opening_->openImageURL(path);
}

void PictavoViewController::continueOpenImage(const std::shared_ptr<AppImage>& image)
{
    opening_->continueOpenImage(image);
}

void PictavoViewController::setImage(const std::shared_ptr<AppImage>& image)
{
    opening_->setImage(image);
}

void PictavoViewController::setImageAnimated(const std::shared_ptr<AppImage>& image, bool animated)
{
    opening_->setImageAnimated(image, animated);
}

void PictavoViewController::setCompareImage(const std::shared_ptr<AppImage>& image)
{
    opening_->setCompareImage(image);
}

void PictavoViewController::addRecentWithURL(const QString& path, std::optional<std::int64_t> depthOnDisk)
{
    opening_->addRecentWithURL(path, depthOnDisk);
}

void PictavoViewController::openWithSavingCurrentImageNewImage(const std::shared_ptr<AppImage>& image)
{
    opening_->openWithSavingCurrentImageNewImage(image);
}

void PictavoViewController::openImageWhithSavedImage()
{
    // Counterpart of `openImageWhithSavedUrl()` for a picture that was held in memory and has no
    // path to reopen.
    std::shared_ptr<AppImage> image = saving_->takeHeldImage();
    opening_->openNewImage(image);
}

void PictavoViewController::openNewImage(const std::shared_ptr<AppImage>& image)
{
    opening_->openNewImage(image);
}

void PictavoViewController::showErrorOpeningFile(const QString& path, const std::string& reason)
{
    opening_->showErrorOpeningFile(path, reason);
}

QStringList PictavoViewController::readableFileTypes()
{
    return PictavoOpening::readableFileTypes();
}

void PictavoViewController::revertToOriginalButtonClick()
{
    opening_->revertToOriginalButtonClick();
}

// --- Pasteboard and drops -----------------------------------------------------------------------

void PictavoViewController::copy()
{
    pasteboard_->copy();
}

void PictavoViewController::paste()
{
    pasteboard_->paste();
}

std::optional<bool> PictavoViewController::canReadDataFromPasteboard(const Pasteboard& pasteboard)
{
    // Overload choice in the helper follows the constness of the argument, so this pair and the
    // non-const pair below can end up in different helper methods. Removing the `const` at a call
    // site may change which one runs.
    return pasteboard_->canReadDataFromPasteboard(pasteboard);
}

std::optional<bool> PictavoViewController::readDataFromPasteboard(const Pasteboard& pasteboard)
{
    return pasteboard_->readDataFromPasteboard(pasteboard);
}

std::optional<bool> PictavoViewController::canReadDataFromPasteboard(Pasteboard& pasteboard)
{
    return pasteboard_->canReadDataFromPasteboard(pasteboard);
}

bool PictavoViewController::readDataFromPasteboard(Pasteboard& pasteboard)
{
    return pasteboard_->readDataFromPasteboard(pasteboard);
}

// --- Extra source photos ------------------------------------------------------------------------

void PictavoViewController::addImageForErasingDrawingToolbarController(DrawingToolbarController* sender)
{
    // The sender has to be the toolbar currently in `state_`. A null sender, or a toolbar that has
    // since been replaced, is ignored.
    if (sender && sender == state_.drawingToolbar.get())
        extraSources_->addImageForErasing();
}

void PictavoViewController::clearImagesForErasing()
{
    extraSources_->clear();
}

// --- Saving, closing, quitting ----------------------------------------------------------------

void PictavoViewController::saveImage()
{
    saving_->saveImage();
}

std::shared_ptr<AppImage> PictavoViewController::resultImage()
{
    return saving_->resultImage();
}

void PictavoViewController::continueWithResultImage(std::function<void(std::shared_ptr<AppImage>)> block)
{
    saving_->continueWithResultImage(std::move(block));
}

QString PictavoViewController::representedFilePath() const
{
    return saving_->representedFilePath();
}

void PictavoViewController::saveDocumentIfUserNeededWithContinueSelector(SaveContinuation continuation)
{
    saving_->saveDocumentIfUserNeededWithContinueSelector(continuation);
}

bool PictavoViewController::shouldCloseDocument()
{
    return saving_->shouldCloseDocument();
}

void PictavoViewController::exitApp()
{
    // Quitting without a document controller takes the same route as closing the document,
    // including its handling of unsaved work.
    closeDocumentWithSaving();
}

void PictavoViewController::closeDocumentWithSaving()
{
    saving_->closeDocumentWithSaving();
}

void PictavoViewController::close()
{
    saving_->close();
}

void PictavoViewController::clearUndoAdditionalFolder()
{
    saving_->clearUndoAdditionalFolder();
}

void PictavoViewController::closeModalWindows()
{
    if (state_.windowCommands)
        state_.windowCommands->closeModalWindows();
}

void PictavoViewController::finishBackgroundWorkForTermination()
{
    // Uses the same time limit as the destructor, so termination can do this wait early while the
    // controller is still whole.
    erase_->finishBackgroundWork(PictavoErase::kTerminationWaitLimit);
}

// --- Tool and mode routing --------------------------------------------------------------------

void PictavoViewController::setTool(PictavoTool tool)
{
    // The switch comes first because it may replace the canvas, and drop registration below reads
    // the canvas from `state_`. Registering before it would leave a new canvas without drops.
    // While the start screen is shown, registration is skipped.
    routing_->setTool(tool);
    // A tool switch closes the canvas-background list.
    if (TKCustomPopoverView* list = crop_->backgroundPopover())
        crop_->tkPopoverViewWantsRelease(list, false);
    // A paint canvas made anew takes drops like the one before it.
    if (!isSplashViewShown())
        PictavoPasteboard::registerDragDestinations(state_);
}

void PictavoViewController::enterToPainter()
{
    routing_->enterToPainter();
}

void PictavoViewController::exitFromPainter()
{
    routing_->exitFromPainter();
}

void PictavoViewController::eraseButtonClick(Control*)
{
    // The button is taken from `state_`, not from the sender, so a call with a null sender selects
    // the mode just as a click does. The other two mode buttons work the same way.
    routing_->modeButtonClick(state_.eraseButton);
}

void PictavoViewController::retouchButtonClick(Control*)
{
    routing_->modeButtonClick(state_.retouchButton);
}

void PictavoViewController::adjustButtonClick(Control*)
{
    routing_->modeButtonClick(state_.adjustButton);
}

void PictavoViewController::selectModeWithTag(int tag)
{
    routing_->selectModeWithTag(tag);
}

int PictavoViewController::selectedMode() const
{
    return routing_->selectedMode();
}

void PictavoViewController::moveImageButtonClick(Control* sender)
{
    routing_->moveImageButtonClick(sender);
}

void PictavoViewController::applyMask(const ci::Image& mask)
{
    routing_->applyMask(mask);
}

void PictavoViewController::applyNewImage(const std::shared_ptr<AppImage>& image)
{
    routing_->applyNewImage(image);
}

CIMicroPaintView* PictavoViewController::painterView() const
{
    return state_.painterView;
}

View* PictavoViewController::contentView()
{
    return state_.contentView;
}

void PictavoViewController::layoutContent()
{
    // `awakeFromNib()` and `showWindow()` both rely on this one pass for the bars and tool
    // controls, so a part that needs placing in code should have its layout call here.
    windowSetup_->layoutTopBar();
    routing_->layoutPainterControls();
    crop_->layoutCropToolbar();
    infoBar_->layout();
}

// --- Erase run ----------------------------------------------------------------------------------

void PictavoViewController::applyEraseWithMethod(int method)
{
    erase_->applyEraseWithMethod(method);
}

bool PictavoViewController::progressIsActive() const
{
    return erase_->progressIsActive();
}

void PictavoViewController::startProgress()
{
    erase_->startProgress();
}

void PictavoViewController::stopProgress()
{
    erase_->stopProgress();
}

void PictavoViewController::updateProgress(double percent)
{
    erase_->updateProgress(percent);
}

void PictavoViewController::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    erase_->modalViewControllerDidFinish(controller, isCanceled);
}

void PictavoViewController::startSmallProgress()
{
    erase_->startSmallProgress();
}

void PictavoViewController::stopSmallProgress()
{
    erase_->stopSmallProgress();
}

bool PictavoViewController::isShowedSmallProgress() const
{
    return erase_->isShowedSmallProgress();
}

void PictavoViewController::setContinueAfterApplyingBlock(std::function<void()> block)
{
    // There is one slot: a new block replaces the one still waiting, which then does not run. It
    // is run once, by `didFinishGeneratingImageInBackround()`, after the small progress has been
    // stopped. Passing an empty function drops the wait.
    state_.continueAfterApplyingBlock = std::move(block);
}

// --- Share and export -------------------------------------------------------------------------

void PictavoViewController::buttonShareClick(Control* sender)
{
    sharing_->buttonShareClick(sender);
}

// --- Zoom ---------------------------------------------------------------------------------------

void PictavoViewController::zoomInClick(Control*)
{
    zoom_->zoomIn();
}

void PictavoViewController::zoomOutClick(Control*)
{
    zoom_->zoomOut();
}

void PictavoViewController::zoomToActualSizeClick(Control*)
{
    zoom_->zoomToActualSize();
}

void PictavoViewController::zoomToFitClick(Control*)
{
    zoom_->zoomToFit();
}

void PictavoViewController::scrollWheel(const Event& event)
{
    zoom_->scrollWheel(event);
}

// --- Menus --------------------------------------------------------------------------------------

std::optional<bool> PictavoViewController::validateMenuItem(MenuItem* item)
{
    return menus_->validateMenuItem(item);
}

void PictavoViewController::performMenuCommand(MenuItem* item)
{
    // An item that carries no command ends here. The tag is a separate value whose meaning depends
    // on the command: an index for recent photos and programs, a choice for backgrounds.
    const auto command = PictavoMenus::commandOfItem(item);
    if (!command)
        return;
    switch (*command) {
    case PictavoMenus::OpenImage: openImage(); break;
    case PictavoMenus::SaveImage:
    case PictavoMenus::ExportImage: saveImage(); break;
    case PictavoMenus::OpenInProgram: sharing_->openInProgramAtIndex(item->tag()); break;
    case PictavoMenus::ShareToService: sharing_->performShareCommand(item->tag()); break;
    case PictavoMenus::ExitApp:
        // With a document controller the whole application is closed through it; otherwise this
        // window starts its own close and save sequence.
        if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
            documents->closeApplication();
        else
            exitApp();
        break;
    // The menu reuses the button handlers, so the same checks apply to both. Null is accepted
    // because these handlers ignore their sender.
    case PictavoMenus::Undo: buttonUndoClick(nullptr); break;
    case PictavoMenus::Redo: buttonRedoClick(nullptr); break;
    case PictavoMenus::ZoomIn: zoomInClick(); break;
    case PictavoMenus::ZoomOut: zoomOutClick(); break;
    case PictavoMenus::ZoomToActualSize: zoomToActualSizeClick(); break;
    case PictavoMenus::ZoomToFit: zoomToFitClick(); break;
    case PictavoMenus::Compare: buttonCompareClick(nullptr); break;
    case PictavoMenus::InvertMask: invertMask(item); break;
    case PictavoMenus::ShowMask: showMask(item); break;
    case PictavoMenus::ClearMask: clearMask(item); break;
    case PictavoMenus::ToggleFullScreen: toggleFullScreen(); break;
    case PictavoMenus::HelpCallouts: helpMenuItemClick(); break;
    case PictavoMenus::OpenRecent: {
        const QStringList recent = recentDocumentURLs();
        // The list is read afresh, while the tag dates from when the menu was built, so it may no
        // longer fit. With three recent photos, tags 0 to 2 go on and -1 or 3 does nothing.
        if (item->tag() < 0 || item->tag() >= recent.size())
            break;
        if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
            documents->openDocumentWithContentsOfURL(recent[item->tag()]);
        else
            openWithSavingCurrentImageURL(recent[item->tag()]);
        break;
    }
    case PictavoMenus::ClearRecent:
        if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
            documents->clearRecentDocuments();
        break;
    case PictavoMenus::ImportImage: importItemClick(nullptr); break;
    case PictavoMenus::RevertToOriginal: revertToOriginalButtonClick(); break;
    case PictavoMenus::PageSetup:
    case PictavoMenus::Print:
        if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
            if (MyDocument* document = documents->document()) {
                // Page set-up and printing share the lookup because both need a document
                // controller with an open document; if either is missing, the command does
                // nothing. The command is tested again here to tell the two apart.
                if (*command == PictavoMenus::Print)
                    document->printDocument();
                else
                    document->runPageLayout();
            }
        break;
    case PictavoMenus::Copy: copy(); break;
    case PictavoMenus::Paste: paste(); break;
    case PictavoMenus::Background: onBackgroundMenuItemClick(item); break;
    case PictavoMenus::ShowWelcomeScreen: showWelcomeScreen(); break;
    // Commands not listed above go to the help menus, so a new command without its own case also
    // lands there.
    default: PictavoHelpMenus::perform(*command, *item, *this); break;
    }
}

// --- Canvas owner services ---------------------------------------------------------------------

void PictavoViewController::fastHelpClick(const std::vector<Dictionary>& callouts)
{
    compare_->fastHelpClick(callouts);
}

void PictavoViewController::showAlert(const QString& title, const QString& informativeText, const QString& button)
{
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.messageText = title.toStdString();
    request.informativeText = informativeText.toStdString();
    request.buttons = {button.toStdString()};
    // There is one button and so nothing to decide, which is why the answer is discarded. Code
    // that must wait for the user to dismiss the alert cannot use this method.
    PanelService::shared().beginAlertSheet(request, window(), [](AlertAnswer) {});
}

// --- Window delegate ---------------------------------------------------------------------------

std::optional<bool> PictavoViewController::windowShouldClose(Window*)
{
    // The controller closes the window itself once the user agreed.
    if (shouldCloseDocument())
        close();
    // The answer is false even after the user agreed, because `close()` has then already been
    // called. Answering true would ask the window to close a second time.
    return false;
}

void PictavoViewController::windowDidResize(Window*)
{
    // The destructor releases `windowEvents_` well before the window, and a resize can still be
    // reported in between. The frame is saved in either case.
    if (windowEvents_)
        windowEvents_->windowDidResize();
    windowSetup_->saveFrame();
}

void PictavoViewController::windowDidMove(Window*)
{
    windowSetup_->saveFrame();
}

void PictavoViewController::windowWillEnterFullScreen(Window*)
{
    windowEvents_->windowWillEnterFullScreen();
}

void PictavoViewController::windowDidEnterFullScreen(Window*)
{
    windowEvents_->windowDidEnterFullScreen();
}

void PictavoViewController::windowWillExitFullScreen(Window*)
{
    windowEvents_->windowWillExitFullScreen();
}

void PictavoViewController::windowDidExitFullScreen(Window*)
{
    windowEvents_->windowDidExitFullScreen();
}

void PictavoViewController::windowDidMiniaturize(Window*)
{
    windowEvents_->windowDidMiniaturize();
}

void PictavoViewController::windowDidDeminiaturize(Window*)
{
    windowEvents_->windowDidDeminiaturize();
}

// --- Compare view and help overlay --------------------------------------------------------------

void PictavoViewController::buttonCompareClick(Control*)
{
    compare_->buttonCompareClick();
}

void PictavoViewController::exitFromCompareClick(Control*)
{
    compare_->exitFromCompare();
}

void PictavoViewController::exitFromCompare()
{
    compare_->exitFromCompare();
}

void PictavoViewController::closeAdditionalView()
{
    compare_->closeAdditionalView();
}

void PictavoViewController::exitFromHelp()
{
    compare_->exitFromHelp();
}

void PictavoViewController::compareDidClickInDrawingToolbarController(DrawingToolbarController* sender)
{
    // Only the toolbar in use may open the compare view; from there the request takes the same
    // path as the compare button and the menu command.
    if (sender && sender == state_.drawingToolbar.get())
        buttonCompareClick(nullptr);
}

void PictavoViewController::helpMenuItemClick()
{
    std::vector<Dictionary> callouts;
    // The value is kept in a local variable because the array and dictionary pointers below point
    // into it. The callouts are copied out, so they do not depend on it afterwards.
    const Value help = ServiceUtils::getHelpArray();
    if (const Value::Array* items = help.arrayPointer())
        for (const Value& item : *items)
            if (const Dictionary* callout = item.dictionaryPointer())
                callouts.push_back(*callout);
    // Entries that are not dictionaries are skipped: five entries with one plain string among them
    // give four callouts, in their original order. If the help value is not an array at all, the
    // call is still made, with an empty list.
    fastHelpClick(callouts);
}

// --- Window events ------------------------------------------------------------------------------

void PictavoViewController::toggleFullScreen(Control*)
{
    windowEvents_->toggleFullScreen();
}

void PictavoViewController::escapeDetectorClick()
{
    windowEvents_->escapeDetectorClick();
}

