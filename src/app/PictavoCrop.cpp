/*
 * Runs the crop tool and the turns and flips of the photo, and holds the controller methods that
 * forward to it. Entering crop mode locks the other tools, starts a session token and shows the
 * crop toolbar; leaving it, with or without applying, ends in leaveCropMode, which takes those
 * steps back. Inside the crop tool a turn is only displayed and its undo step is tied to the
 * session token; outside it the turn is made on the image and an action that reverses it is
 * registered. The proportion lives in three places that must agree: the preference, the canvas
 * constraint and the lock picture.
 */
#include "app/PictavoCrop.h"

#include "app/PictavoBackgrounds.h"
#include "app/PictavoRouting.h"
#include "app/PictavoState.h"
#include "app/PictavoViewController.h"
#include "app/PictavoWindowEvents.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/DrawingToolbarController.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/NGButton.h"
#include "kit/NGButtonController.h"
#include "kit/NGTextView.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"
#include "kit/TKCustomPopoverView.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/services/TKAbstractButton.h"

#include <cmath>

namespace {

// Index 0 means a free rectangle, so the proportions that constrain it are 1 to 8.
constexpr long kProportionCount = 9;

} // namespace

PictavoCrop::PictavoCrop(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
    // Every start begins without a stored proportion.
    Preferences::removeCropProportionIndex();
}

PictavoCrop::~PictavoCrop()
{
    // The lists are subviews of the content view and can outlive this object, so they must stop
    // pointing back at it for rows and answers.
    for (TKCustomPopoverView* list : {popoverView_.data(), popoverChangingBackgroundView_.data()})
        if (list) {
            list->setDelegate(nullptr);
            list->setDataSource(nullptr);
        }
}

// Makes the panel on first use and ties it to the image view held at that moment. Code that has no
// need to create one, such as hideCropToolbarAnimated, tests panel_ instead of calling this.
DrawingToolbarCropPanel& PictavoCrop::panel()
{
    if (!panel_) {
        panel_ = std::make_unique<DrawingToolbarCropPanel>();
        panel_->setDelegate(this);
        panel_->setImageView(state_.responderView);
        panel_->cropToolbar();
    }
    return *panel_;
}

// --- Crop mode -------------------------------------------------------------------------------

bool PictavoCrop::cropSizeAllowed(std::int64_t width, std::int64_t height)
{
    // Without this test two negative sides would multiply to a positive number and could pass: -10
    // by -10 gives 100.
    if (width < 0 || height < 0)
        return false;
    // Both sides fit in 32 bits; their product is taken in 64 so that it cannot wrap.
    return width * height <= kMaximumCropPixels;
}

void PictavoCrop::registerCropButtonUndo()
{
    UndoManager* undo = controller_.undoManager();
    if (!undo)
        return;
    // Undo toggles the mode back without asking anything.
    QPointer<PictavoViewController> self(&controller_);
    // The null sender is what keeps the question away. cropButtonClick registers this step again
    // after toggling, so undoing the switch also records the way back.
    undo->registerViewUndo(&controller_, [self] {
        if (self)
            self->cropButtonClick(nullptr);
    });
}

// Toggles crop mode. A null sender marks a call made by the program, such as undo or
// cancelCropButtonClick, and then an unapplied crop is left without a question. The question about
// unapplied retouching on the way in is asked whoever calls.
void PictavoCrop::cropButtonClick(Control* sender)
{
    // While a question is open a second click must not toggle the mode underneath it. The answer
    // handlers clear the flag before they look at anything else in the crop state.
    if (prompting_)
        return;
    QPointer<PictavoViewController> self(&controller_);
    if (state_.tool == PictavoTool::Crop) {
        TKAbstractButton* apply = panel().applyCropButton();
        // An enabled apply button is taken as the sign of a crop that has not been applied.
        if (apply && apply->isEnabled() && sender) {
            AlertRequest request;
            request.messageText = localizedString("CropController_ApplyCrop");
            request.buttons = {localizedString("CropController_Yes"), localizedString("CropController_No")};
            prompting_ = true;
            PanelService::shared().beginAlertSheet(request, controller_.window(), [self](AlertAnswer answer) {
                if (!self)
                    return;
                // The crop object is fetched again from the guarded controller, because the answer
                // may come after this call has long returned and the controller may be gone.
                PictavoCrop& crop = self->crop();
                crop.prompting_ = false;
                // The mode may have been left while the sheet was open; toggling now would do the
                // opposite of what was asked.
                if (self->tool() != PictavoTool::Crop)
                    return;
                if (answer.response == AlertFirstButtonReturn) {
                    crop.panel().applyCropClick(nullptr);
                    return;
                }
                NotificationCenter::defaultCenter().post(CancelChangesForRotationTab, Value());
                crop.leaveCropMode();
                crop.registerCropButtonUndo();
            });
            return;
        }
        leaveCropMode();
        registerCropButtonUndo();
        return;
    }
    // Without a photo or a crop canvas the mode is not entered and no undo step is registered.
    if (!state_.image || !state_.responderView)
        return;
    DrawingToolbarController* toolPanel = state_.drawingToolbar.get();
    TKAbstractButton* applyRetouch = toolPanel ? toolPanel->applyRetouchButton() : nullptr;
    // Here the enabled button means retouching that is not yet part of the photo, so the user
    // decides about it before the paint canvas changes mode.
    if (applyRetouch && applyRetouch->isEnabled()) {
        AlertRequest request;
        request.messageText = localizedString("Apply Retouch Changes?");
        request.buttons = {localizedString("Yes"), localizedString("No")};
        prompting_ = true;
        PanelService::shared().beginAlertSheet(request, controller_.window(), [self](AlertAnswer answer) {
            if (!self)
                return;
            PictavoCrop& crop = self->crop();
            crop.prompting_ = false;
            // Checked again after the wait: crop mode may have started some other way, or the
            // photo may be gone.
            if (self->tool() == PictavoTool::Crop || !self->state().image)
                return;
            DrawingToolbarController* panel = self->state().drawingToolbar.get();
            if (answer.response == AlertFirstButtonReturn) {
                // The retouch is committed in the background; the switch waits for it.
                if (CIMicroPaintView* canvas = self->painterView())
                    canvas->fastSaveCurrentStateWithProgress(false);
                NotificationCenter::defaultCenter().post(retouchApplyButtonsReseted, Value());
                if (panel)
                    panel->setEnabledStateForRetouchApplyButtons(false);
            }
            // Both answers go on into crop mode; they differ only in whether the retouch is
            // committed first.
            if (panel)
                panel->resetButtonRetouchClick(nullptr);
            crop.enterCropMode();
            crop.registerCropButtonUndo();
        });
        return;
    }
    enterCropMode();
    registerCropButtonUndo();
}

// enterCropMode and leaveCropMode call this as a pair. An entry without its matching exit would
// leave the tools, the buttons and the compare button dead.
void PictavoCrop::setCropModeControlsEnabled(bool enabled)
{
    if (DrawingToolbarController* toolPanel = state_.drawingToolbar.get()) {
        if (enabled)
            toolPanel->enable();
        else
            toolPanel->disable();
    }
    if (state_.buttonController)
        state_.buttonController->setEnabled(enabled);
    if (state_.compareButton)
        state_.compareButton->setEnabled(enabled);
}

void PictavoCrop::leaveCropMode()
{
    // Left without applying: the session's turns are dropped from the canvas, so their undo
    // steps go too; a later session would otherwise get them back. Undo and redo walk
    // through the steps themselves and keep them.
    UndoManager* undo = controller_.undoManager();
    if (session_ && !sessionApplied_ && undo && !undo->isUndoing() && !undo->isRedoing())
        undo->removeAllActionsWithTarget(session_.get());
    // Dropped only after the removal above, which finds the steps by the token's address. Steps
    // that stay in the undo manager hold the token themselves and keep it alive.
    session_.reset();
    setCropModeControlsEnabled(true);
    // The paint mode is taken from the controller's current selection, which replaces the crop
    // value set by enterCropMode.
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setMode(controller_.selectedMode());
    controller_.setTool(PictavoTool::Paint);
    hideCropToolbarAnimated(false);
    if (state_.cropModeButton)
        state_.cropModeButton->setState(OffState);
    panel().resetCropRotationTool();
}

void PictavoCrop::enterCropMode()
{
    // Only the address of this value counts, not the 0 in it: a fresh allocation for each session
    // tells its undo steps from those of another session.
    session_ = std::make_shared<const int>(0);
    // Stays false until a crop succeeds; leaveCropMode reads it to decide whether the session's
    // turns are dropped from the undo list.
    sessionApplied_ = false;
    setCropModeControlsEnabled(false);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setMode(4);
    // The crop starts free on the whole photo: a proportion chosen in an earlier crop would
    // otherwise shape the first rectangle while the chooser says "Free".
    panel().setCropProportionsButtonTitleForSelectedPropportion(0);
    controller_.setTool(PictavoTool::Crop);
    showCropToolbarAnimated(false);
    if (state_.cropModeButton)
        state_.cropModeButton->setState(OnState);
}

// Leaves crop mode without a question: the apply button is switched off first and the sender is
// null, and either would be enough to skip it. Outside crop mode only the two buttons are updated.
void PictavoCrop::cancelCropButtonClick()
{
    if (panel_ && panel_->applyCropButton())
        panel_->applyCropButton()->setEnabled(false);
    if (state_.cropModeButton)
        state_.cropModeButton->setState(OffState);
    if (state_.tool == PictavoTool::Crop)
        cropButtonClick(nullptr);
}

void PictavoCrop::applyCropClick(Control*)
{
    DrawingToolbarCropPanel& p = panel();
    // Taking the focus away ends any editing in a size field before the sizes are read below.
    if (Window* window = controller_.window())
        window->makeFirstResponder(nullptr);
    // Off while the crop is worked out, so a second press cannot start another one.
    if (p.applyCropButton())
        p.applyCropButton()->setEnabled(false);
    TKImageView* view = state_.responderView;
    if (!view || state_.tool != PictavoTool::Crop)
        return;

    const std::int64_t width = p.cropResolutionX()->startIntValue();
    const std::int64_t height = p.cropResolutionY()->startIntValue();
    if (!cropSizeAllowed(width, height)) {
        showCropErrorWithMessage(localizedText(QStringLiteral("kStringNoIntersectionAlertText")),
                                 localizedText(QStringLiteral("kCropBigSizeInfoStringPro")));
        // A crop that is too large leaves the mode and the rectangle as they are, and the button
        // comes back on so that a smaller one can be applied.
        if (p.applyCropButton())
            p.applyCropButton()->setEnabled(true);
        return;
    }

    // Fetched before applyCrop, after which the view gives the cropped image; the undo step needs
    // the one from before.
    const std::shared_ptr<AppImage> kept = view->image();
    if (view->applyCrop()) {
        // From now on the session's turns are part of the photo, so leaveCropMode keeps their undo
        // steps.
        sessionApplied_ = true;
        UndoManager* undo = controller_.undoManager();
        if (undo) {
            // What is registered up to endUndoGrouping forms one step, so a single undo takes the
            // crop back as a whole.
            undo->beginUndoGrouping();
            QPointer<TKImageView> target(view);
            // The step shares ownership of the old image and keeps it in memory for as long as the
            // step exists. The view is only guarded, so a step that outlives it does nothing.
            undo->registerUndo(view, [target, kept] {
                if (target)
                    target->setImageAnimated(kept, true);
            });
        }
        controller_.setImageAnimated(view->image(), false);
        if (p.rotationDegrees())
            p.rotationDegrees()->setString("0°");
        if (undo) {
            undo->setActionName(localizedText(QStringLiteral("Crop")));
            undo->endUndoGrouping();
        }
        // Turns and flips made outside the crop tool raise this flag in recordBakedStep; a crop
        // that succeeds lowers it.
        controller_.routing().setNeedApplyRotateChanges(false);
    } else if (kept) {
        // Reported only when there was an image to crop; with none, the mode simply ends.
        showCropErrorWithMessage(localizedText(QStringLiteral("kCropFailedAlertText")), QString());
    }
    // Success and failure both end the mode. This has to follow the error report, which switches
    // the apply button on, because it switches the button off and so prevents the question about
    // an unapplied crop.
    cancelCropButtonClick();
}

void PictavoCrop::showCropErrorWithMessage(const QString& message, const QString& infoString)
{
    // A null message shows nothing, whereas one that is merely empty still opens the sheet.
    if (message.isNull())
        return;
    if (panel_ && panel_->applyCropButton())
        panel_->applyCropButton()->setEnabled(true);
    AlertRequest request;
    request.messageText = message.toStdString();
    request.informativeText = infoString.toStdString();
    request.buttons = {localizedString("Ok")};
    PanelService::shared().beginAlertSheet(request, controller_.window(), [](AlertAnswer) {});
}

void PictavoCrop::showCropToolbarAnimated(bool)
{
    View* content = state_.contentView;
    TKImageView* view = state_.responderView;
    if (!content || !view)
        return;
    NGView* bar = panel().cropToolbar();
    if (bar->superview() != content)
        content->addSubview(bar);
    // Title and lock go back to free each time the toolbar is shown, to match the unconstrained
    // rectangle a crop starts with.
    panel().setCropProportionsButtonTitleForSelectedPropportion(0);
    if (NGButton* combo = panel().proportionsComboBox())
        combo->setTitle(DrawingToolbarCropPanel::cropProportionsArray().value(0).toStdString());
    setLockShown(false);
    if (!cropToolbarShown_) {
        // Set before the layout, which reads it to decide whether to leave room for the toolbar
        // and the tool panel.
        cropToolbarShown_ = true;
        layoutCropCanvas();
    }
    view->setRightMargin(0);
    // Centring and zooming come after the layout because they depend on the size the canvas has
    // just been given.
    view->centerImageAnimated(false);
    view->zoomToFitAnimated(false);
    layoutCropToolbar();
}

void PictavoCrop::hideCropToolbarAnimated(bool)
{
    TKImageView* view = state_.responderView;
    const bool wasShown = cropToolbarShown_;
    // Cleared before the layout, so that the canvas takes back the room of the toolbar and the
    // tool panel. The earlier value is kept to skip that layout when the toolbar was not up.
    cropToolbarShown_ = false;
    if (wasShown)
        layoutCropCanvas();
    if (view)
        view->setRightMargin(0);
    if (panel_)
        panel_->closeCropProportionsPopover();
    removePopovers();
    if (panel_ && panel_->cropToolbar())
        panel_->cropToolbar()->removeFromSuperview();
}

void PictavoCrop::layoutCropCanvas()
{
    View* content = state_.contentView;
    TKImageView* view = state_.responderView;
    if (!content || !view)
        return;
    // Below the information bar, so that the crop rectangle and its size label stay in sight,
    // and above the crop toolbar and beside the tool panel while they are shown: the rectangle,
    // its handles and its drags stay within what the window shows.
    const Rect b = content->bounds();
    const double bottom = cropToolbarShown_ ? DrawingToolbarCropPanel::kToolbarHeight : 0.0;
    const double panel = cropToolbarShown_ && state_.drawingToolbar ? DrawingViewToolbarWidth : 0.0;
    // The tool panel comes off the width, and the top margin and the crop toolbar come off the
    // height. A window smaller than these gives a side of 0 instead of a negative one.
    const Rect wanted(0, bottom, std::max(0.0, b.width() - panel),
                      std::max(0.0, b.height() - DrawingViewTopMargin - bottom));
    // An unchanged frame is not set again, so repeated layouts do not disturb the canvas.
    if (!(view->frame() == wanted))
        view->setFrame(wanted);
}

void PictavoCrop::layoutCropToolbar()
{
    // Comes first and runs even without the toolbar, because the canvas has to stay below the
    // information bar in either case.
    layoutCropCanvas();
    View* content = state_.contentView;
    if (!content || !panel_ || !cropToolbarShown_)
        return;
    // The bar ends where the tool panel begins; without a panel it spans the whole width.
    const double panelWidth = state_.drawingToolbar ? DrawingViewToolbarWidth : 0.0;
    NGView* bar = panel_->cropToolbar();
    bar->setFrame(Rect(0, 0, content->bounds().width() - panelWidth, DrawingToolbarCropPanel::kToolbarHeight));
    // An open proportions popover follows its button.
    panel_->validateCropPopoverPosition();
}

bool PictavoCrop::isCropToolbarShown() const
{
    return cropToolbarShown_;
}

// --- Turns and flips -------------------------------------------------------------------------

void PictavoCrop::recordBakedStep(const QString& actionName, void (PictavoViewController::*undoAction)(Control*))
{
    // Called after the turn or flip has been made. Without an undo manager the change stands and
    // is still flagged, but it cannot be undone.
    UndoManager* undo = controller_.undoManager();
    if (undo) {
        undo->beginUndoGrouping();
        QPointer<PictavoViewController> self(&controller_);
        // The step calls the controller's own action, which comes through here again and registers
        // its reverse. That is how an undone turn can be redone.
        undo->registerUndo(&controller_, [self, undoAction] {
            if (self)
                ((*self).*undoAction)(nullptr);
        });
        undo->setActionName(actionName);
    }
    controller_.validateUndoRedoButtonsState();
    controller_.routing().setNeedApplyRotateChanges(true);
    if (undo)
        undo->endUndoGrouping();
}

void PictavoCrop::rotateBakedBy(bool left)
{
    TKImageView* view = state_.responderView;
    if (!view)
        return;
    // The answer is looked at before anything is recorded: a turn that was refused must leave no
    // undo step, or undo would turn a photo that had not moved.
    const double turned = left ? view->rotateLeftAnimated(true) : view->rotateRightAnimated(true);
    // 0: a turn is still running.
    if (turned == 0)
        return;
    // Each turn is paired with its opposite: "Rotate Left" is undone by a right turn and "Rotate
    // Right" by a left one.
    recordBakedStep(localizedText(left ? QStringLiteral("Rotate Left") : QStringLiteral("Rotate Right")),
                    left ? &PictavoViewController::rotateRightButtonClick : &PictavoViewController::rotateLeftButtonClick);
}

void PictavoCrop::rotateLeftButtonClick(Control* sender)
{
    // In the crop tool a turn is shown with the straighten angle, through the crop toolbar.
    if (state_.tool == PictavoTool::Crop)
        panel().rotateLeftButtonClick(sender);
    else
        rotateBakedBy(true);
}

void PictavoCrop::rotateRightButtonClick(Control* sender)
{
    if (state_.tool == PictavoTool::Crop)
        panel().rotateRightButtonClick(sender);
    else
        rotateBakedBy(false);
}

void PictavoCrop::flipBaked(bool horizontal)
{
    TKImageView* view = state_.responderView;
    if (!view)
        return;
    if (horizontal)
        view->flipHorizontalAnimated(true);
    else
        view->flipVerticalAnimated(true);
    // A flip undoes itself.
    recordBakedStep(localizedText(horizontal ? QStringLiteral("Flip Horizontal") : QStringLiteral("Flip Vertical")),
                    horizontal ? &PictavoViewController::flipHorizontalClick : &PictavoViewController::flipVerticalClick);
}

void PictavoCrop::flipHorizontalClick(Control* sender)
{
    if (state_.tool == PictavoTool::Crop)
        panel().flipHorizontalClick(sender);
    else
        flipBaked(true);
}

void PictavoCrop::flipVerticalClick(Control* sender)
{
    if (state_.tool == PictavoTool::Crop)
        panel().flipVerticalClick(sender);
    else
        flipBaked(false);
}

// Counts the quarter turns an angle has started, with its sign. 100 gives ceil(1.11) = 2, -30
// gives -1, and 400 is first reduced to 40 and gives 1. Exactly 360 is not reduced and gives 4; 0
// gives 0.
int PictavoCrop::gestureUndoTurns(double a)
{
    // Taking 360 from infinity never brings it down, and a NaN has no integer value, so both count
    // as no turn.
    if (!std::isfinite(a))
        return 0;
    while (a > 360)
        a -= 360;
    while (a < -360)
        a += 360;
    const int turns = int(std::ceil(std::abs(a) / 90.0));
    return a < 0 ? -turns : turns;
}

void PictavoCrop::finalizeRotationGesture()
{
    TKImageView* view = state_.responderView;
    if (!view)
        return;
    double a = view->currentValidatedRotationDegree();
    // Brings the angle into the range -360 to 360, both ends included: 450 becomes 90, while 360
    // stays as it is.
    while (a > 360)
        a -= 360;
    while (a < -360)
        a += 360;
    const int turns = gestureUndoTurns(a);
    if (turns != 0) {
        UndoManager* undo = controller_.undoManager();
        if (undo) {
            undo->beginUndoGrouping();
            QPointer<PictavoViewController> self(&controller_);
            // One action per started quarter turn, all in one group, so a single undo runs them
            // together. A gesture of 100 degrees registers two right turns, one of -30 a single
            // left turn.
            for (int i = 0; i < std::abs(turns); ++i)
                undo->registerUndo(&controller_, [self, right = turns > 0] {
                    if (!self)
                        return;
                    if (right)
                        self->rotateRightButtonClick(nullptr);
                    else
                        self->rotateLeftButtonClick(nullptr);
                });
            undo->setActionName(localizedText(QStringLiteral("Rotate")));
        }
        controller_.validateUndoRedoButtonsState();
        if (undo)
            undo->endUndoGrouping();
    }
    // The canvas gets the reduced angle, once the undo group is closed.
    view->applyRotationByAngle(a);
}

// The state passed in is the rotation from before the change, which is what the undo step brings
// back.
void PictavoCrop::cropPanelDidChangeRotation(DrawingToolbarCropPanel*, const CropRotationState& before,
                                             const QString& actionName)
{
    // The turn is only shown until Apply bakes it; the canvas's image itself is unchanged.
    registerRotationUndo(before, actionName, session_);
    controller_.validateUndoRedoButtonsState();
}

void PictavoCrop::registerRotationUndo(const CropRotationState& target, const QString& actionName,
                                       const Session& session)
{
    UndoManager* undo = controller_.undoManager();
    // Without a session token there is no crop to tie the step to, so nothing is registered.
    if (!undo || !session)
        return;
    QPointer<PictavoViewController> self(&controller_);
    // The step holds its session's token, so no later session's token has its address. The
    // photo changes only when Apply bakes the turn: until then the step changes how it is shown.
    undo->registerViewUndo(session.get(), [self, target, actionName, session] {
        if (self)
            self->crop().restoreRotation(target, actionName, session);
    });
    undo->setActionName(actionName);
}

void PictavoCrop::restoreRotation(const CropRotationState& target, const QString& actionName, const Session& session)
{
    // The rotation shown now is registered before it is replaced. If a change went from A to B,
    // undoing it registers B and then shows A, so redo can return to B. The session token is
    // passed on, which lets leaveCropMode find this step as well.
    registerRotationUndo(panel().rotationState(), actionName, session);
    // Outside the crop tool the canvas shows no turn to bring back.
    if (state_.tool == PictavoTool::Crop)
        panel().setRotationState(target, true);
}

// --- Crop canvas questions -------------------------------------------------------------------

void PictavoCrop::cropResolutionWidthHeightInView(unsigned long width, unsigned long height, View* view)
{
    // Sizes reported by a view other than the crop canvas must not reach the size fields.
    if (!view || view != state_.responderView.data())
        return;
    DrawingToolbarCropPanel& p = panel();
    // Capping each side at 2147483647 is what lets cropSizeAllowed multiply them in 64 bits: the
    // largest product stays below 2 to the power of 63.
    if (p.cropResolutionX())
        p.cropResolutionX()->setStartIntValue(std::int64_t(std::min<unsigned long>(width, INT32_MAX)));
    if (p.cropResolutionY())
        p.cropResolutionY()->setStartIntValue(std::int64_t(std::min<unsigned long>(height, INT32_MAX)));
}

void PictavoCrop::imageScaleDidChangeInView(View* view)
{
    if (view && view == state_.responderView.data())
        controller_.validateResizebleButtons();
}

void PictavoCrop::setStateForCropButton(bool enabled)
{
    if (TKAbstractButton* apply = panel().applyCropButton())
        apply->setEnabled(enabled);
}

void PictavoCrop::validateCropButton()
{
    if (TKImageView* view = state_.responderView)
        view->validateCropButton();
}

void PictavoCrop::validateResizebleButtons()
{
    controller_.validateResizebleButtons();
}

// --- Proportions -------------------------------------------------------------------------------

void PictavoCrop::setLockShown(bool locked)
{
    // Changes only how the lock looks. The constraint itself is held by the canvas, so callers set
    // that separately and keep the two in step.
    DrawingToolbarCropPanel& p = panel();
    if (Button* lock = p.lockButton()) {
        lock->setImage(Picture::imageNamed(locked ? "lock_on" : "lock_off"));
        // The alternate picture is the opposite state, so the two pictures swap places whenever
        // the lock changes.
        lock->setAlternateImage(Picture::imageNamed(locked ? "lock_off" : "lock_on"));
    }
    if (ImageView* stripes = p.lockOnStripes())
        stripes->setAlphaValue(locked ? 1.0 : 0.0);
}

bool PictavoCrop::isLocked() const
{
    // The canvas is asked and not the preference, because a stored proportion outlives an unlock.
    return state_.responderView && state_.responderView->proportionsConstrain() != 0;
}

// Carries the stored index over to the canvas and the lock. No stored value and 0 both free the
// rectangle; 1 to 8 are passed on as the constraint.
void PictavoCrop::updateProportion()
{
    TKImageView* view = state_.responderView;
    const std::optional<long> stored = Preferences::cropProportionIndex();
    if (!stored || *stored == 0) {
        if (view)
            view->setProportionsConstrain(0);
        setLockShown(false);
        return;
    }
    if (*stored >= 1 && *stored < kProportionCount && view)
        view->setProportionsConstrain(int(*stored));
    setLockShown(true);
}

void PictavoCrop::setCropProportionTitleForIndex(long index)
{
    // Stored first, because updateProportion takes the index from the preference and not from this
    // call.
    Preferences::setCropProportionIndex(index);
    const QStringList titles = DrawingToolbarCropPanel::cropProportionsArray();
    if (NGButton* combo = panel().proportionsComboBox(); combo && index >= 0 && index < titles.size())
        combo->setTitle(titles[int(index)].toStdString());
    updateProportion();
}

void PictavoCrop::resetCropProportions()
{
    setCropProportionTitleForIndex(0);
}

void PictavoCrop::lockProportionsClick(Control*)
{
    TKImageView* view = state_.responderView;
    if (!view)
        return;
    const QStringList titles = DrawingToolbarCropPanel::cropProportionsArray();
    NGButton* combo = panel().proportionsComboBox();
    // The current constraint decides the direction. With index 3 stored and locked, this press
    // sets the constraint to 0 and shows the free title; the next press finds 3 still stored and
    // applies it again.
    if (view->proportionsConstrain() != 0) {
        // The stored choice stays, so the next lock brings it back.
        setLockShown(false);
        view->setProportionsConstrain(0);
        if (combo)
            combo->setTitle(titles[0].toStdString());
        return;
    }
    setLockShown(true);
    const std::optional<long> stored = Preferences::cropProportionIndex();
    // Index 0 means free and would lock nothing, so a lock without an earlier choice starts with
    // the first real proportion.
    if (!stored || *stored == 0)
        Preferences::setCropProportionIndex(1);
    updateProportion();
    const long index = Preferences::cropProportionIndex().value_or(1);
    if (combo && index >= 0 && index < titles.size())
        combo->setTitle(titles[int(index)].toStdString());
}

void PictavoCrop::proportionsComboBoxDidChange(Control* sender)
{
    // The button works as a toggle: the first press opens the list, the next one closes it. The
    // flag also tells tkPopoverViewTableViewCellsArray to supply the proportion titles, so it has
    // to be set before the list is shown.
    cropProportionsPopupActive_ = !cropProportionsPopupActive_;
    if (!cropProportionsPopupActive_) {
        if (TKCustomPopoverView* list = popoverView_)
            tkPopoverViewWantsRelease(list, false);
        popoverView_ = nullptr;
        return;
    }
    View* content = state_.contentView;
    if (!content || !sender) {
        // No list was opened, so the flag goes back; otherwise the next press would try to close
        // one.
        cropProportionsPopupActive_ = false;
        return;
    }
    // The list opens above the chooser, which sits at the bottom of the window.
    const Rect anchor = sender->superview() ? sender->superview()->convertRectToView(sender->frame(), content)
                                            : sender->frame();
    const double width = double(tkPopoverViewTableViewWidth());
    // The list is centred on the chooser and starts 6 above its upper edge. For a chooser centred
    // at 400 with its upper edge at 30 and a list 160 wide, the origin is (320, 36).
    const Point origin(std::round(anchor.midX() - width / 2), std::round(std::max(anchor.maxY(), anchor.minY()) + 6));
    auto* list = new TKCustomPopoverView(content->bounds(), origin);
    list->setDelegate(this);
    list->setDataSource(this);
    list->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content->addSubview(list);
    // Set before the list is shown, because a picked row is accepted only from the list this
    // pointer names.
    popoverView_ = list;
    list->show();
}

// --- Drop-down lists -----------------------------------------------------------------------------

void PictavoCrop::showBackgroundPopUpFromPoint(Point point)
{
    View* content = state_.contentView;
    if (!content)
        return;
    // An open background list is released first, so a second request moves the list instead of
    // stacking another on top.
    if (TKCustomPopoverView* open = popoverChangingBackgroundView_)
        tkPopoverViewWantsRelease(open, false);
    // The list hangs below the point when there is room, and opens to its left at the right edge.
    auto* list = new TKCustomPopoverView(content->bounds(), point);
    // Set before the size is worked out: the row count below comes from
    // tkPopoverViewTableViewCellsArray, which gives the background names only while this pointer
    // is set.
    popoverChangingBackgroundView_ = list;
    // The height is that of the rows plus 15. With the four backgrounds and a cell height of 20 it
    // would be 4 * 20 + 15 = 95.
    const Size size(double(tkPopoverViewTableViewWidth()),
                    double(tkPopoverViewTableCellHeight() * long(tkPopoverViewTableViewCellsArray().size()) + 15));
    list->setTableViewOrigin(PictavoWindowEvents::backgroundListOrigin(point, size, content->bounds().width()));
    list->setDelegate(this);
    list->setDataSource(this);
    list->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content->addSubview(list);
    list->show();
}

// Both kinds of list use this object as their data source, and the question does not say which one
// asks. An open background list takes precedence over the proportions; with neither open there are
// no rows.
std::vector<std::string> PictavoCrop::tkPopoverViewTableViewCellsArray()
{
    std::vector<std::string> rows;
    if (popoverChangingBackgroundView_) {
        for (const QString& name : PictavoBackgrounds::backgroundsArray())
            rows.push_back(name.toStdString());
        return rows;
    }
    if (cropProportionsPopupActive_)
        for (const QString& title : DrawingToolbarCropPanel::cropProportionsArray())
            rows.push_back(title.toStdString());
    return rows;
}

long PictavoCrop::tkPopoverViewSelectedCellIndex()
{
    if (popoverChangingBackgroundView_)
        return PictavoBackgrounds::storedIndex();
    const std::optional<long> stored = Preferences::cropProportionIndex();
    // While the rectangle is unlocked the first row, free, is marked even if an earlier proportion
    // is still stored.
    return stored && isLocked() ? *stored : 0;
}

Font PictavoCrop::tkPopoverViewFont()
{
    return Font::fontWithNameSize("Myriad Pro", 13);
}

void PictavoCrop::tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index)
{
    // The list is matched by its address, so a pick from a list already released selects nothing.
    // A background index is checked in chooseBackground instead.
    if (view && view == popoverView_.data() && index >= 0 && index < kProportionCount)
        setCropProportionTitleForIndex(index);
    else if (view && view == popoverChangingBackgroundView_.data())
        PictavoBackgrounds::chooseBackground(state_, index);
}

void PictavoCrop::tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool)
{
    if (view) {
        // The list lives on until the event loop deletes it, and may outlive this controller:
        // it must ask nothing more of it, nor answer a resize.
        view->setDelegate(nullptr);
        view->setDataSource(nullptr);
        NotificationCenter::defaultCenter().removeObserver(view);
        view->removeFromSuperviewAndRelease();
    }
    popoverView_ = nullptr;
    popoverChangingBackgroundView_ = nullptr;
    // Cleared with the list, so the next press on the chooser opens a new one instead of trying to
    // close this one.
    cropProportionsPopupActive_ = false;
}

void PictavoCrop::removePopovers()
{
    if (TKCustomPopoverView* list = popoverView_)
        tkPopoverViewWantsRelease(list, false);
    if (TKCustomPopoverView* list = popoverChangingBackgroundView_)
        tkPopoverViewWantsRelease(list, false);
    // Posted whether or not a list was open. A list released above no longer observes
    // notifications by then, so it does not react.
    NotificationCenter::defaultCenter().post(kWindowDidResize, Value());
}

// --- The controller's crop operations ------------------------------------------------------------

bool PictavoCrop::handleKeyDown(const Event& event)
{
    // "c" clicks the crop mode button while it is shown and enabled; not with a command key,
    // nor while a dialog covers the window.
    constexpr std::uint64_t commandKeys = CommandKeyMask | ControlKeyMask | AlternateKeyMask;
    Button* button = state_.cropModeButton;
    if (state_.isDisabledInteraction || (event.modifierFlags() & commandKeys) != 0 || !button ||
        button->isHiddenOrHasHiddenAncestor() || !button->isEnabled())
        return false;
    const std::optional<QString> key = EventKeyEquivalent::keyEquivalent(event);
    // A key without an equivalent is judged by the characters of the event. The comparison is
    // case-sensitive, so "C" does not match.
    const QString character = key ? *key : QString::fromStdString(event.charactersIgnoringModifiers());
    if (character != QStringLiteral("c"))
        return false;
    // Clicking the button itself instead of calling the crop code keeps the key and the mouse on
    // one path, with the same questions.
    button->performClick();
    return true;
}

// The actions stay on the controller because undo steps call them there: recordBakedStep takes its
// reverse action as a pointer to a controller member, and the guarded pointers in those steps
// watch the controller.
void PictavoViewController::cropButtonClick(Control* sender)
{
    crop_->cropButtonClick(sender);
}

void PictavoViewController::cancelCropButtonClick()
{
    crop_->cancelCropButtonClick();
}

void PictavoViewController::applyCropClick(Control* sender)
{
    crop_->applyCropClick(sender);
}

void PictavoViewController::rotateLeftButtonClick(Control* sender)
{
    crop_->rotateLeftButtonClick(sender);
}

void PictavoViewController::rotateRightButtonClick(Control* sender)
{
    crop_->rotateRightButtonClick(sender);
}

void PictavoViewController::flipHorizontalClick(Control* sender)
{
    crop_->flipHorizontalClick(sender);
}

void PictavoViewController::flipVerticalClick(Control* sender)
{
    crop_->flipVerticalClick(sender);
}

void PictavoViewController::lockProportionsClick(Control* sender)
{
    crop_->lockProportionsClick(sender);
}

void PictavoViewController::proportionsComboBoxDidChange(Control* sender)
{
    crop_->proportionsComboBoxDidChange(sender);
}

void PictavoViewController::validateCropButton()
{
    crop_->validateCropButton();
}

void PictavoViewController::resetCropProportions()
{
    crop_->resetCropProportions();
}

void PictavoViewController::removePopovers()
{
    crop_->removePopovers();
}

// The answer is true in each case and does not tell whether an alert appeared: a null message
// shows none.
bool PictavoViewController::showCropErrorWithMessageInfoString(const QString& message, const QString& info)
{
    crop_->showCropErrorWithMessage(message, info);
    return true;
}

bool PictavoViewController::setStateForCropButton(bool enabled)
{
    crop_->setStateForCropButton(enabled);
    return true;
}

bool PictavoViewController::finalizeRotationGesture()
{
    crop_->finalizeRotationGesture();
    return true;
}

// The view is passed along so that the crop code can ignore sizes from another one; the answer is
// true even then.
bool PictavoViewController::cropResolutionWidthHeightInView(unsigned long width, unsigned long height, View* view)
{
    crop_->cropResolutionWidthHeightInView(width, height, view);
    return true;
}

bool PictavoViewController::imageScaleDidChangeInView(double, View* view)
{
    crop_->imageScaleDidChangeInView(view);
    return true;
}

bool PictavoViewController::showBackgroundPopUpFromPointInView(Point point, View*)
{
    // The crop canvas gives the point in its own coordinates; the list lies over the content.
    if (state_.responderView && state_.contentView)
        point = state_.contentView->convertPointFromView(point, state_.responderView);
    // If either view is absent the point is passed on unconverted, and without a content view no
    // list opens.
    crop_->showBackgroundPopUpFromPoint(point);
    return true;
}
