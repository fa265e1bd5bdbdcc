/*
 * Runs an erase on the canvas's model and keeps the progress display, the method buttons and the
 * canvas in step with it. A request goes to the model, whose answer decides whether a progress
 * panel opens, a cached result is finished at once, the user is told that nothing is selected, or
 * the request waits for a render. The end of an erase comes back as a report, which closes the
 * panel and re-enables the canvas. The panel and its dialog are replaced through own_ and read
 * through state_, and the panel's existence is what marks an erase as active. Queued blocks and
 * engine callbacks hold a guarded pointer to the controller and reach this object through it.
 */
#include "app/PictavoErase.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "engine/bridge/ImageProcessor.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKSpinner.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

#include <thread>

namespace {

QString localized(const QString& key)
{
    return Bundle::mainBundle().localizedString(key);
}

// What the user reads when the engine cannot fill the selection.
QString cannotFillText(InpaintFailure failure)
{
    switch (failure) {
    case InpaintFailure::ImageTooLarge:
        return localized("kStringEraseAreaTooLarge");
    case InpaintFailure::NoSource:
        return localized("kStringEraseNoSource");
    case InpaintFailure::OutOfMemory:
        return localized("kStringEraseOutOfMemory");
    case InpaintFailure::Unreadable:
        return localized("kStringEraseUnreadable");
    case InpaintFailure::AlreadyRunning:
    case InpaintFailure::NoThreads:
    case InpaintFailure::MethodUnavailable:
        return localized("kStringEraseUnavailable");
    // No text of their own: both leave the switch for the general message.
    case InpaintFailure::SelectionTooLarge:
    case InpaintFailure::None:
        break;
    }
    return localized("CIMicroPaintErrorInformativeTextInpaint");
}

} // namespace

PictavoErase::PictavoErase(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

void PictavoErase::applyEraseWithMethod(int method)
{
    CIMicroPaintView* canvas = state_.painterView;
    // One erase at a time: the progress panel keeps a second one from starting.
    if (!canvas || progressIsActive() || method < 0 || method >= kEraseMethodCount)
        return;
    // Becomes null once the controller is destroyed, so a late report or percentage is dropped.
    // The blocks must go through it and not capture this.
    QPointer<PictavoViewController> self(&controller_);
    const auto start = canvas->model().startErase(
        EraseMethod(method), canvas->erasePrecision(), state_.imagesForErasingArray,
        [self](double percent) {
            if (self)
                self->updateProgress(percent);
        },
        [self](const EraseReport& report) {
            if (self)
                self->erase().eraseFinished(report);
        });
    switch (start) {
    case PaintCanvasModel::EraseStart::Started:
        startProgress();
        break;
    case PaintCanvasModel::EraseStart::AppliedCachedResult: {
        // No panel was opened on this path, so the finish only updates the tool panel, re-enables
        // the canvas and revalidates the buttons.
        EraseReport cached;
        cached.fromCache = true;
        eraseFinished(cached);
        break;
    }
    case PaintCanvasModel::EraseStart::NothingSelected:
        refuseEmptySelection();
        break;
    case PaintCanvasModel::EraseStart::WaitsForRender:
        // The full-size image is still being made: start again once it has become the state.
        controller_.setContinueAfterApplyingBlock([self, method] {
            if (self)
                self->applyEraseWithMethod(method);
        });
        startSmallProgress();
        break;
    case PaintCanvasModel::EraseStart::AlreadyRunning:
        break;
    }
}

// Done and Cancelled leave the switch and reach the stopProgress at the end. The other two
// outcomes return early because they close the progress themselves, before their alert.
void PictavoErase::eraseFinished(const EraseReport& report)
{
    switch (report.outcome) {
    case EraseReport::Outcome::Done:
        // The method and precision that made the result are the committed ones now.
        if (DrawingToolbarController* panel = state_.drawingToolbar.get()) {
            panel->setSelectedButton();
            panel->setEraseQuality();
        }
        if (!Preferences::showedHelpAboutErasingModes()) {
            QPointer<PictavoViewController> self(&controller_);
            // Queued, so that the progress below is closed before the callout appears. The
            // preference is set only when the callout is shown.
            Dispatch::mainQueue().async([self] {
                if (self)
                    self->erase().showHelpAboutErasingModes();
            });
        }
        break;
    case EraseReport::Outcome::NothingSelected:
        refuseEmptySelection();
        return;
    case EraseReport::Outcome::Cancelled:
        break;
    case EraseReport::Outcome::CannotFill: {
        stopProgress();
        NotificationCenter::defaultCenter().post(kUnselectMethodButtons);
        QPointer<PictavoViewController> self(&controller_);
        const QString text = cannotFillText(report.failure);
        Dispatch::mainQueue().async([self, text] {
            if (self)
                self->showAlert(localized("CIMicroPaintErrorMessageInpaint"), text, localized("Ok"));
        });
        return;
    }
    }
    stopProgress();
}

void PictavoErase::refuseEmptySelection()
{
    // Reached both from a refused start, where no panel exists yet, and from a report, where one
    // is up.
    if (progressIsActive())
        stopProgress();
    controller_.showAlert(localized("No objects selected"),
                          localized("Please select objects to remove with Selection Tools first"), localized("Close"));
    NotificationCenter::defaultCenter().post(kUnselectMethodButtons);
}

void PictavoErase::showHelpAboutErasingModes()
{
    const QString localization = ServiceUtils::currentLocalization();
    // Frames are written as origin, then size. The line has to start inside the background's right
    // edge: in German the background ends at 550 + 420 = 970 and the line starts at 948; in
    // English it ends at 704 + 305 = 1009 and the line starts at 968. Change the two together.
    QString background = "{{670, 359},{340,110}}";
    if (localization == "de")
        background = "{{550, 359},{420,110}}";
    else if (localization == "en")
        background = "{{704, 375},{305,95}}";
    const QString line = localization == "de" ? "{{948,420},{74,6}}" : "{{968,420},{74,6}}";
    Dictionary callout;
    callout.set("backgroundViewFrame", background);
    callout.set("lineViewFrame", line);
    callout.set("helpText", localized("CIMicroPaintHelpEraseMessage"));
    callout.set("moreInfoLink", "tab2");
    controller_.fastHelpClick({callout});
    Preferences::setShowedHelpAboutErasingModes(true);
}

void PictavoErase::closeDialogWithoutProgress()
{
    if (!state_.progressViewController)
        hideProgressDialog(false);
}

// Drops the panel even while an erase is running. Unlike stopProgress, it neither re-enables the
// canvas nor revalidates the erase buttons.
void PictavoErase::closeProgressForGood()
{
    own_.progressViewController.reset();
    hideProgressDialog(false);
}

bool PictavoErase::progressIsActive() const
{
    return state_.progressViewController != nullptr;
}

void PictavoErase::hideProgressDialog(bool animated)
{
    if (!own_.currentDialog)
        return;
    // Taken out of the state first, so a show still queued by startProgress no longer finds its
    // dialog there. The local pointer keeps the dialog alive until it is hidden.
    std::shared_ptr<NGDialog> dialog = std::move(own_.currentDialog);
    dialog->setDelegate(nullptr);
    if (animated)
        dialog->hideDialog();
    else
        dialog->hideDialogWithoutAnimation();
}

void PictavoErase::startProgress()
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);
    // The panel goes before its dialog, so the dialog never deletes the panel's view.
    own_.progressViewController.reset();
    hideProgressDialog();
    own_.progressViewController = std::make_unique<ProgressViewController>(true);
    ProgressViewController* progress = state_.progressViewController.get();
    progress->setDelegate(&controller_);

    auto dialog = NGDialog::initWithStyle(1);
    const Rect frame = progress->view()->frame();
    dialog->setDialogSize(frame.size);
    progress->view()->setFrame(Rect(0, 0, frame.size.width, frame.size.height));
    dialog->addSubview(progress->view());
    own_.currentDialog = dialog;

    // Shown on the next turn; an erase that ended meanwhile (a cached result) shows nothing.
    QPointer<PictavoViewController> self(&controller_);
    std::weak_ptr<NGDialog> weak = dialog;
    Dispatch::mainQueue().async([self, weak] {
        auto shown = weak.lock();
        // Being alive is not enough: the dialog may already have been hidden or replaced by a
        // newer one, so it must also still be the current one.
        if (!self || !shown || self->state().currentDialog != shown)
            return;
        shown->showInView(self->state().contentView, {});
    });
}

// With no panel open this passes null, which still re-enables the canvas and revalidates the
// buttons.
void PictavoErase::stopProgress()
{
    modalViewControllerDidFinish(state_.progressViewController.get(), false);
}

void PictavoErase::updateProgress(double percent)
{
    if (ProgressViewController* progress = state_.progressViewController.get())
        progress->updateProgress(percent);
}

// A cancelled erase passes through here twice. The first call, with isCanceled set, only asks the
// engine to stop and returns with the canvas still disabled. The second comes from stopProgress
// when the erase reports its end, and takes the panel down.
void PictavoErase::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    CIMicroPaintView* canvas = state_.painterView;
    if (controller && controller == state_.progressViewController.get()) {
        if (isCanceled) {
            auto& center = NotificationCenter::defaultCenter();
            // With two entries or fewer, or without a canvas, the method buttons are unselected
            // before being revalidated; from three entries on they are only revalidated.
            if (!canvas || canvas->eraseImagesDictionary().count() <= 2)
                center.post(kUnselectMethodButtons);
            center.post(kValidateMethodButtons);
            // The panel stays up until the engine has noticed the flag and the erase ends.
            if (canvas)
                canvas->model().cancelErase();
            return;
        }
        if (NGButton* cancel = controller->cancelButton())
            cancel->setEnabled(false);
        // The panel goes before its dialog, so the dialog never deletes the panel's view.
        std::unique_ptr<ProgressViewController> finished = std::move(own_.progressViewController);
        finished->view()->removeFromSuperview();
        finished.reset();
        hideProgressDialog();
    }
    if (canvas)
        canvas->setEnabled(true);
    controller_.validateEraseButtonsOfToolPanel();
}

// Blocks interaction even when there is no view to show, so each start needs a stopSmallProgress.
// Repeated calls refit the backdrop without adding it twice.
void PictavoErase::startSmallProgress()
{
    controller_.setDisabledInteractions(true);
    View* content = state_.contentView;
    View* backdrop = state_.smallProgressView;
    if (!content || !backdrop)
        return;
    backdrop->setFrame(content->bounds());
    if (backdrop->superview() != content) {
        content->addSubview(backdrop);
        backdrop->show();
    }
}

void PictavoErase::stopSmallProgress()
{
    // Done before the checks, so interaction returns even if the backdrop was never put up.
    controller_.setDisabledInteractions(false);
    View* backdrop = state_.smallProgressView;
    if (!backdrop || !backdrop->superview())
        return;
    backdrop->removeFromSuperview();
    backdrop->setParent(state_.contentView);
    backdrop->hide();
}

bool PictavoErase::isShowedSmallProgress() const
{
    return state_.smallProgressView && state_.contentView
        && state_.smallProgressView->superview() == state_.contentView;
}

// Answers whether the engine stopped within the limit. The limit bounds only the polling, not the
// waits that follow it.
bool PictavoErase::finishBackgroundWork(std::chrono::milliseconds limit)
{
    CIMicroPaintView* canvas = state_.painterView;
    if (canvas)
        canvas->model().cancelErase();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The clock is checked between sleeps, so the limit can be overrun by about one sleep: with 12
    // ms the checks fall near 0, 5 and 10, and the loop ends near 15. A limit of zero polls
    // nothing and just reads the flag below.
    while (g_inpaint_in_progress.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool engineStopped = g_inpaint_in_progress.load() == 0;
    // After a timeout the global queues are not waited for, while the canvas's own work is waited
    // for in either case.
    if (engineStopped)
        Dispatch::waitForGlobalQueues();
    if (canvas)
        canvas->waitForBackgroundWork();
    return engineStopped;
}
