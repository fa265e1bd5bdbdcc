/*
 * Passes an erase request to the canvas and keeps the window in step while it runs. startProgress
 * disables the canvas and puts a panel into a dialog, updateProgress feeds that panel, and
 * modalViewControllerDidFinish takes both down and enables the canvas again. A cancel just sets
 * the canvas's flag, so the panel stays until a later stopProgress. The panel and dialog pointers
 * live in the shared PictavoState, where a null panel means that no progress is active.
 */
#include "app/PictavoEraseRun.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "engine/bridge/ImageProcessor.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/NGView.h"
#include "kit/TKSpinner.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

#include <thread>

PictavoEraseRun::PictavoEraseRun(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
}

void PictavoEraseRun::applyEraseWithMethod(int method)
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->applyEraseWithMethod(method, state_.imagesForErasingArray);
}

bool PictavoEraseRun::progressIsActive() const
{
    return state_.progressViewController != nullptr;
}

void PictavoEraseRun::hideProgressDialog()
{
    if (!state_.currentDialog)
        return;
    // Moving the pointer out leaves currentDialog null before the dialog starts to hide, while the
    // local copy keeps the dialog alive to the end of this method. The delegate is cleared first
    // so the dialog has nobody to call as it goes.
    std::shared_ptr<NGDialog> dialog = std::move(state_.currentDialog);
    dialog->setDelegate(nullptr);
    dialog->hideDialog();
}

void PictavoEraseRun::startProgress()
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);
    // The panel goes before its dialog, so the dialog never deletes the panel's view.
    state_.progressViewController.reset();
    hideProgressDialog();
    state_.progressViewController = std::make_unique<ProgressViewController>(true);
    ProgressViewController* progress = state_.progressViewController.get();
    progress->setDelegate(&controller_);

    auto dialog = NGDialog::initWithStyle(1);
    const Rect frame = progress->view()->frame();
    dialog->setDialogSize(frame.size);
    // The panel's frame moves to the origin because it is now measured inside the dialog, which
    // has just taken the panel's size.
    progress->view()->setFrame(Rect(0, 0, frame.size.width, frame.size.height));
    dialog->addSubview(progress->view());
    state_.currentDialog = dialog;

    // Shown on the next turn; an erase that ended meanwhile (a cached result) shows nothing.
    QPointer<PictavoViewController> self(&controller_);
    // The queued block holds the dialog weakly, so it can't prolong its life. Comparing with
    // currentDialog also drops a dialog that a second startProgress has replaced.
    std::weak_ptr<NGDialog> weak = dialog;
    Dispatch::mainQueue().async([self, weak] {
        auto shown = weak.lock();
        if (!self || !shown || self->state().currentDialog != shown)
            return;
        shown->showInView(self->state().contentView, {});
    });
}

void PictavoEraseRun::stopProgress()
{
    // With no panel up this passes null, which skips the teardown but still enables the canvas and
    // validates the erase buttons.
    modalViewControllerDidFinish(state_.progressViewController.get(), false);
}

void PictavoEraseRun::updateProgress(double percent)
{
    if (ProgressViewController* progress = state_.progressViewController.get())
        progress->updateProgress(percent);
}

void PictavoEraseRun::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    CIMicroPaintView* canvas = state_.painterView;
    if (controller && controller == state_.progressViewController.get()) {
        if (isCanceled) {
            auto& center = NotificationCenter::defaultCenter();
            // A dictionary of 2 entries still posts the unselect notification, one of 3 does not;
            // a missing canvas counts as the small case.
            if (!canvas || canvas->eraseImagesDictionary().size() <= 2)
                center.post(kUnselectMethodButtons);
            center.post(kValidateMethodButtons);
            // The panel stays up until the engine has noticed the flag and the canvas stops it.
            if (canvas)
                canvas->setCancelInpaintFlag(1);
            // Returning here leaves the canvas disabled and the panel in place; the later call
            // with isCanceled false undoes both.
            return;
        }
        if (NGButton* cancel = controller->cancelButton())
            cancel->setEnabled(false);
        // The panel goes before its dialog, so the dialog never deletes the panel's view.
        std::unique_ptr<ProgressViewController> finished = std::move(state_.progressViewController);
        finished->view()->removeFromSuperview();
        finished.reset();
        hideProgressDialog();
    }
    if (canvas)
        canvas->setEnabled(true);
    controller_.validateEraseButtonsOfToolPanel();
}

void PictavoEraseRun::startSmallProgress()
{
    // Interactions are switched off even when a view is missing, and stopSmallProgress likewise
    // switches them on before its own checks, so the two calls stay paired.
    controller_.setDisabledInteractions(true);
    View* content = state_.contentView;
    View* backdrop = state_.smallProgressView;
    if (!content || !backdrop)
        return;
    backdrop->setFrame(content->bounds());
    // A repeated call while the backdrop is up just refits it to the content's bounds.
    if (backdrop->superview() != content) {
        content->addSubview(backdrop);
        backdrop->show();
    }
}

void PictavoEraseRun::stopSmallProgress()
{
    controller_.setDisabledInteractions(false);
    View* backdrop = state_.smallProgressView;
    if (!backdrop || !backdrop->superview())
        return;
    backdrop->removeFromSuperview();
    backdrop->setParent(state_.contentView);
    backdrop->hide();
}

bool PictavoEraseRun::isShowedSmallProgress() const
{
    return state_.smallProgressView && state_.contentView &&
           state_.smallProgressView->superview() == state_.contentView;
}

bool PictavoEraseRun::finishBackgroundWork(std::chrono::milliseconds limit)
{
    CIMicroPaintView* canvas = state_.painterView;
    if (canvas)
        canvas->setCancelInpaintFlag(1);
    // The wait blocks the calling thread, polling every 5 ms. steady_clock keeps the deadline
    // unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_inpaint_in_progress.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read again because the loop may have ended on the deadline: false means the engine was still
    // counted as running.
    const bool engineStopped = g_inpaint_in_progress.load() == 0;
    if (engineStopped)
        Dispatch::waitForGlobalQueues();
    if (canvas)
        canvas->waitForBackgroundWork();
    // The delegate is cleared just when it is this window's controller, so one set by another
    // object stays.
    if (ImageProcessor::instance().delegate() == &controller_)
        ImageProcessor::instance().setDelegate(nullptr);
    return engineStopped;
}
