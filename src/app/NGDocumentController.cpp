/*
 * Carries the application from launch to quit around one document: it shows the welcome window,
 * opens photos, keeps the recent list and answers termination requests. The first document is made
 * either directly or from the callback that runs when the welcome window ends, with a path
 * requested meanwhile waiting in pendingOpenPath_. Deferred callbacks look the controller up
 * through sharedInstance and allow for it being gone. Quitting spreads over more than one
 * event-loop turn, and quitRequested_, terminationRequested_ and quitEventTerminate_ keep those
 * turns from making a new document or prompting twice.
 */
#include "app/NGDocumentController.h"

#include "app/MyDocument.h"
#include "app/PictavoOpening.h"
#include "app/PictavoViewController.h"
#include "app/QuitEvents.h"
#include "editor/KelvaneLinks.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/TKTipsWindowController.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecentlyUsedFiles.h"
#include "platform/services/TKAbstractButton.h"
#include "platform/services/TKApplicationNotifications.h"
#include "platform/services/TKLaunchTab.h"
#include "platform/services/TKPushNotification.h"
#include "platform/services/TKShareManager.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

NGDocumentController* sharedInstance = nullptr;

} // namespace

NGDocumentController::NGDocumentController()
{
    sharedInstance = this;
}

NGDocumentController::~NGDocumentController()
{
    quitEvents_.reset();
    welcomeScreenController_.reset();
    // The document closes while sharedInstance is still set, so currentController still finds the
    // window controller while its background work is being finished.
    closeDocument();
    if (sharedInstance == this)
        sharedInstance = nullptr;
}

NGDocumentController* NGDocumentController::sharedDocumentController()
{
    return sharedInstance;
}

PictavoViewController* NGDocumentController::currentDocumentController() const
{
    // pictavoViewController() creates on first use, so the check comes first: asking for the
    // current controller must not make one.
    return document_ && document_->hasPictavoViewController() ? document_->pictavoViewController() : nullptr;
}

PictavoViewController* NGDocumentController::currentController()
{
    return sharedInstance ? sharedInstance->currentDocumentController() : nullptr;
}

void NGDocumentController::openDocument()
{
    PictavoViewController* controller = currentDocumentController();
    if (!controller) {
        openUntitledDocumentAndDisplay();
        return;
    }
    PanelService::shared().beginOpenPanelSheet(
        PictavoOpening::photoOpenPanelRequest(), controller->window(), [](FilePanelAnswer answer) {
            NGDocumentController* self = sharedDocumentController();
            if (!self)
                return;
            if (answer.response == ModalResponseOK && !answer.paths.empty()) {
                self->openDocumentWithContentsOfURL(QString::fromStdString(answer.paths.front()));
                return;
            }
            // Cancelled with no photo loaded: the start screen comes back, so the window is not
            // left without one.
            if (PictavoViewController* current = self->currentDocumentController(); current && !current->state().image)
                current->showSplashView();
        });
}

MyDocument* NGDocumentController::makeDocument()
{
    if (!document_) {
        // document_ is set before its window is made and shown, so a nested call finds this
        // document and makes no second one.
        document_ = std::make_unique<MyDocument>();
        document_->makeWindowControllers();
        document_->showWindows();
    }
    return document_.get();
}

MyDocument* NGDocumentController::openDocumentWithContentsOfURL(const QString& path)
{
    if (welcomeScreenController_) {
        // The photo opens as soon as the welcome window is out of the way.
        pendingOpenPath_ = path;
        // The path is stored before the close, because the end of the welcome window runs the
        // callback that picks it up. The value returned below can be null, as no document need
        // exist yet. A further path arriving in the meantime replaces the first.
        welcomeScreenController_->closeTips(nullptr);
        return document_.get();
    }
    makeDocument()->pictavoViewController()->openWithSavingCurrentImageURL(path);
    return document_.get();
}

// Gives the existing document if there is one, null while the welcome window stands in the way,
// and otherwise a new document. When the welcome window ends without a pending path, its callback
// calls this again; welcomeScreenShown_ is set by then, so the second pass goes on to
// makeDocument.
MyDocument* NGDocumentController::openUntitledDocumentAndDisplay()
{
    if (document_)
        return document_.get();
    if (welcomeScreenController_)
        return nullptr;
    const bool shown = showWelcomeScreenIfNeededWithCallback([] {
        NGDocumentController* self = sharedDocumentController();
        if (!self || self->quitRequested_)
            return;
        // Emptied as it is read, so the path opens once. By now welcomeScreenController_ is null,
        // and openDocumentWithContentsOfURL goes straight to the document.
        const QString pending = std::exchange(self->pendingOpenPath_, {});
        if (!pending.isEmpty()) {
            self->openDocumentWithContentsOfURL(pending);
            return;
        }
        self->openUntitledDocumentAndDisplay();
    });
    if (shown)
        return nullptr;
    MyDocument* document = makeDocument();
    if (!document->pictavoViewController()->state().image)
        document->pictavoViewController()->showSplashView();
    return document;
}

bool NGDocumentController::showWelcomeScreenIfNeededWithCallback(std::function<void()> callback)
{
    // A host waits for its photo: plug-in mode goes straight to it.
    if (!Preferences::showWelcomeScreenOnStartup() || welcomeScreenController_ || welcomeScreenShown_
        || ServiceUtils::isPluginMode())
        return false;
    // Not lowered again when the window ends: this is what stops the callback's second pass from
    // showing the welcome window once more.
    welcomeScreenShown_ = true;
    welcomeScreenController_ = std::make_unique<TKTipsWindowController>();
    welcomeScreenController_->setShowWelcomeScreen(true);
    welcomeCallback_ = std::move(callback);
    // Shown in front of everything without a nested event loop: the rest of the start-up
    // continues when the window ends.
    welcomeScreenController_->setModalRun({[](Window* window) {
                                               QWidget* widget = window->widget();
                                               widget->setWindowModality(Qt::ApplicationModal);
                                               // Centres the window: in an available area of 1920
                                               // by 1080 at 0,0 the centre is 959,539, that of an
                                               // 800 by 600 widget is 399,299, so its corner goes
                                               // to 560,240.
                                               if (QScreen* screen = QGuiApplication::primaryScreen())
                                                   widget->move(screen->availableGeometry().center() -
                                                                widget->rect().center());
                                               window->makeKeyAndOrderFront();
                                               return 0;
                                           },
                                           [] {
                                               if (NGDocumentController* self = sharedDocumentController())
                                                   self->welcomeScreenDidEnd();
                                           }});
    welcomeScreenController_->runModal();
    return true;
}

void NGDocumentController::welcomeScreenDidEnd()
{
    // The window's own call is still on the stack: it goes on a later turn.
    std::shared_ptr<TKTipsWindowController> ended(std::move(welcomeScreenController_));
    // The empty task only holds a reference, so the controller is freed after the task and not
    // inside its own call. It has already been moved out of welcomeScreenController_, which lets
    // the callback below get past the checks for an open welcome window.
    Dispatch::mainQueue().async([ended] {});
    // Made now, before the welcome window's close finds no window left and ends the application.
    if (std::function<void()> callback = std::exchange(welcomeCallback_, {}))
        callback();
}

QStringList NGDocumentController::recentDocumentURLs() const
{
    return Preferences::recentDocuments();
}

void NGDocumentController::noteNewRecentDocumentURL(const QString& path)
{
    if (ServiceUtils::isPluginMode() || path.isEmpty())
        return;
    // The absolute form makes entries comparable: a photo opened again moves to the front instead
    // of appearing twice. The loop below cuts a stored list of any length down to
    // kMaximumRecentDocuments.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList urls = recentDocumentURLs();
    urls.removeAll(absolute);
    urls.prepend(absolute);
    while (urls.size() > kMaximumRecentDocuments)
        urls.removeLast();
    Preferences::setRecentDocuments(urls);
    noteInDesktopRecentFiles(absolute);
}

void NGDocumentController::noteInDesktopRecentFiles(const QString& path)
{
    // Off the main thread, one at a time: the desktop's list is read and written whole.
    static const std::shared_ptr<DispatchQueue> queue = Dispatch::createSerialQueue("RecentlyUsedFiles");
    const QString list = RecentlyUsedFiles::defaultListPath();
    queue->async([list, path] {
        QString error;
        if (!RecentlyUsedFiles::add(list, path, QStringLiteral("Kelvane"), QStringLiteral("'kelvane %u'"),
                                    QDateTime::currentDateTimeUtc(), &error))
            qWarning("The desktop's recent files were not updated: %s", qPrintable(error));
    });
}

// Empties the application's own list; this does not touch the entries made in the desktop's list.
void NGDocumentController::clearRecentDocuments()
{
    Preferences::setRecentDocuments({});
}

void NGDocumentController::closeApplication()
{
    if (PictavoViewController* controller = currentDocumentController())
        controller->exitApp();
    else
        Application::shared().terminate();
}

void NGDocumentController::closeDocument()
{
    if (!document_)
        return;
    // The controller has to finish its background work while it still exists; the reset below
    // destroys it with the document.
    if (PictavoViewController* controller = currentDocumentController())
        controller->finishBackgroundWorkForTermination();
    document_.reset();
}

void NGDocumentController::handleQuitEvent()
{
    NotificationCenter::defaultCenter().post(kTKApplicationWillTerminateNotification);
    // Set before closeTips, whose callback would otherwise make a fresh document in the middle of
    // quitting.
    quitRequested_ = true;
    if (welcomeScreenController_)
        welcomeScreenController_->closeTips(nullptr);
    if (PictavoViewController* controller = currentDocumentController())
        controller->closeDocumentWithSaving();
    if (Application::shared().modalWindow())
        Application::shared().stopModalWithCode(0);
    // On a later turn, once the prompt or the close above is under way.
    Dispatch::mainQueue().async([] {
        NGDocumentController* self = sharedDocumentController();
        if (!self || self->terminationRequested_)
            return;
        // Raised only around terminate, so applicationShouldTerminate can tell this call from an
        // ordinary one. It then cancels while a controller is still there and not yet terminating,
        // leaving the decision to the close begun above; without a controller it lets the
        // application end.
        self->quitEventTerminate_ = true;
        Application::shared().terminate();
        self->quitEventTerminate_ = false;
    });
}

void NGDocumentController::continueLaunchingApplication()
{
    if (!quitEvents_)
        quitEvents_ = std::make_unique<QuitEvents>(
            [] {
                if (NGDocumentController* self = sharedDocumentController())
                    self->handleQuitEvent();
            },
            [] {
                // True when quitting loses no unsaved work: there is no controller, the document
                // is unedited, or it is marked as not needing a save.
                NGDocumentController* self = sharedDocumentController();
                PictavoViewController* controller = self ? self->currentDocumentController() : nullptr;
                return !controller || !controller->isDocumentEdited() || self->noNeedSaveDocument();
            });
    TKLaunchTab::start();
    // Button titles sit two points above the middle of their images.
    TKAbstractButton::setDefaultTextOffset(Size{0.0, 2.0});
    // The screen's colour space is read here, on the main thread, before anything is drawn.
    DisplayProfile::reload();
    // The application is never offered as a place to export its own photo to.
    TKShareManager::excludeExportItems({std::string(TKExportToKelvane)});
}

void NGDocumentController::visitTalvik()
{
    PictavoWindowCommands::openLink(KelvaneLinks::current().makerWebSite);
}

void NGDocumentController::applicationWillFinishLaunching(Application*)
{
    continueLaunchingApplication();
}

void NGDocumentController::applicationDidFinishLaunching(Application*)
{
    TKPushNotification::start(Notification{std::string(ApplicationDidFinishLaunchingNotification), {}, {}});
}

// Answers TerminateNow when termination is already under way, when there is no controller, or when
// the photo may be discarded and the controller's window is the modal one. Otherwise it starts the
// controller's own close and cancels this request. With an edited photo, a first request is
// therefore cancelled, and a later one passes once terminating_ is set.
std::optional<TerminateReply> NGDocumentController::applicationShouldTerminate(Application*)
{
    NotificationCenter::defaultCenter().post(TKApplicationShouldTerminate);
    // The controller's close has already decided: going back to it would prompt again.
    PictavoViewController* controller = currentDocumentController();
    const bool mayDiscard = controller && (!controller->isDocumentEdited() || noNeedSaveDocument_);
    // The quit request has asked (or closed) already: a second prompt would ask again.
    if (quitEventTerminate_ && controller && !terminating_)
        return TerminateReply::TerminateCancel;
    if (terminating_ || !controller ||
        (mayDiscard && Application::shared().modalWindow() == static_cast<Window*>(controller->window()))) {
        terminationRequested_ = true;
        return TerminateReply::TerminateNow;
    }
    controller->closeDocumentWithSaving();
    return TerminateReply::TerminateCancel;
}

// Answers true as soon as the request is taken: the photo may still be waiting for the welcome
// window, and a failure to open does not show in this answer.
std::optional<bool> NGDocumentController::applicationOpenFile(Application*, const std::string& path)
{
    openDocumentWithContentsOfURL(QString::fromStdString(path));
    return true;
}
