/*
 * Turns key presses and window events into changes of the canvas, the layout, the compare view and
 * the sharing dialog. Space and backslash act while held: the press switches an effect on and the
 * release switches it off. Full-screen changes and miniaturising come as pairs of calls, where the
 * first takes views down and the second restores them, with two flags carrying what is owed in
 * between. Asking for full screen only toggles the window; the stored state, button, menu and
 * layout follow when the window reports that the change is done.
 */
#include "app/PictavoWindowEvents.h"

#include "app/PictavoCompare.h"
#include "app/PictavoMenus.h"
#include "app/PictavoSharing.h"
#include "app/PictavoState.h"
#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/NGDialog.h"
#include "kit/TKCustomPopoverView.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/NotificationCenter.h"
#include "sharing/SharingWindowController.h"

namespace {

constexpr QChar kEscape(27);

QChar keyOf(const Event& event)
{
    // A missing or empty key equivalent becomes the null character, which matches none of the keys
    // tested below, so callers need no separate check.
    const auto key = EventKeyEquivalent::keyEquivalent(event);
    return key && !key->isEmpty() ? key->at(0) : QChar(0);
}

} // namespace

PictavoWindowEvents::PictavoWindowEvents(PictavoViewController& controller, PictavoState& state,
                                         PictavoCompare& compare)
    : controller_(controller), state_(state), own_(state), compare_(compare)
{
}

bool PictavoWindowEvents::keyDown(const Event& event)
{
    const QChar key = keyOf(event);
    if (key == kEscape) {
        // Escape is used only when it closes something; otherwise a dialog may want it.
        TKWindow* window = controller_.window();
        // Worked out before the call below, which may close these very things and would make the
        // answer false. Escape is also handled ahead of the disabled-interaction test, so it still
        // acts while that flag is set.
        const bool closes = compare_.isCompareShown() || compare_.isHelpShown() || (window && window->isFullScreen());
        escapeDetectorClick();
        return closes;
    }
    // While a dialog or the start screen is up, the keys are theirs.
    if (state_.isDisabledInteraction)
        return false;
    // Ctrl++ zooms in as well as View > Zoom In's Ctrl+=: the desktop's zoom key, typed with
    // Shift or on the keypad.
    constexpr std::uint64_t chords = CommandKeyMask | ControlKeyMask | AlternateKeyMask;
    // Only the three masked modifiers are compared, so Shift may be down as well, while adding
    // either of the other two makes the test fail.
    if (event.charactersIgnoringModifiers() == "+" && (event.modifierFlags() & chords) == CommandKeyMask) {
        if (state_.zoomInButton && state_.zoomInButton->isEnabled())
            controller_.zoomInClick();
        // The chord counts as used even when the zoom button is missing or disabled, so it goes no
        // further.
        return true;
    }
    CIMicroPaintView* canvas = state_.painterView;
    bool used = false;
    if (key == u' ' && state_.tool == PictavoTool::Paint && canvas && controller_.validateMoveButton()) {
        canvas->setMoveImageUsingSpace(true);
        used = true;
    } else if (key == u'\\' && state_.tool != PictavoTool::Crop && canvas) {
        // The image as opened, while the key is held.
        if (!event.isARepeat())
            canvas->showCompareView();
        // Auto-repeats are reported as used too, though only the first press shows the image.
        used = true;
    }
    // Reached by unused keys as well, so any key that gets this far closes the additional view.
    compare_.closeAdditionalView();
    return used;
}

void PictavoWindowEvents::keyUp(const Event& event)
{
    // Unlike keyDown, a release is not held back by disabled interaction or by validateMoveButton,
    // so a hold can still end after either has changed.
    const QChar key = keyOf(event);
    CIMicroPaintView* canvas = state_.painterView;
    if (key == u' ' && state_.tool == PictavoTool::Paint && canvas)
        canvas->setMoveImageUsingSpace(false);
    else if (key == u'\\' && state_.tool != PictavoTool::Crop && canvas)
        canvas->hideCompareView();
    else
        return;
    compare_.closeAdditionalView();
}

void PictavoWindowEvents::escapeDetectorClick()
{
    compare_.closeAdditionalView();
    compare_.exitFromHelp();
    if (TKWindow* window = controller_.window(); window && window->isFullScreen())
        toggleFullScreen();
}

void PictavoWindowEvents::toggleFullScreen()
{
    // The window tells its delegate, which brings the events below.
    if (TKWindow* window = controller_.window())
        window->toggleFullScreen();
}

void PictavoWindowEvents::windowWillEnterFullScreen()
{
    takeDownCompare();
}

void PictavoWindowEvents::windowDidEnterFullScreen()
{
    // Set before the resize pass, so the layout runs with the new state; the compare view returns
    // only once that pass is done.
    setFullScreenState(true);
    windowDidResize();
    bringBackCompare();
}

void PictavoWindowEvents::windowWillExitFullScreen()
{
    takeDownCompare();
    takeDownSharing();
}

void PictavoWindowEvents::windowDidExitFullScreen()
{
    setFullScreenState(false);
    windowDidResize();
    bringBackCompare();
    bringBackSharing();
    // This fit is unconditional, whereas windowDidResize refits only a photo that was already
    // fitted. The crop layer is validated after the zoom has been requested.
    if (state_.tool != PictavoTool::Paint && state_.responderView) {
        state_.responderView->zoomToFitAnimated(true);
        state_.responderView->validateCropLayerFrame();
    }
}

void PictavoWindowEvents::setFullScreenState(bool on)
{
    own_.fullScreen = on;
    if (state_.fullScreenButton)
        state_.fullScreenButton->setState(on ? OnState : OffState);
    controller_.menus().fullScreenDidChange(on);
}

void PictavoWindowEvents::windowDidResize()
{
    // Live resizes close the drop-down lists.
    NotificationCenter::defaultCenter().post(kWindowDidResize);
    if (state_.tool == PictavoTool::Paint) {
        if (CIMicroPaintView* canvas = state_.painterView)
            canvas->zoomToFitRectAnimated(Rect(), false);
    } else if (TKImageView* view = state_.responderView) {
        // A photo zoomed to another scale is only centred; the refit below is for fitted ones.
        view->centerImageAnimated(false);
        // A photo shown fitted is fitted to the new size (leaving full screen fits it before the
        // window system has given the window its size back).
        if (view->isFitted())
            view->zoomToFitAnimated(false);
    }
    controller_.layoutContent();
    compare_.layoutCompareView();
    controller_.validateResizebleButtons();
}

void PictavoWindowEvents::windowDidMiniaturize()
{
    takeDownCompare();
    // Help has no restore flag, so it stays closed after the window comes back.
    compare_.exitFromHelp();
    takeDownSharing();
}

void PictavoWindowEvents::windowDidDeminiaturize()
{
    bringBackCompare();
    bringBackSharing();
}

void PictavoWindowEvents::takeDownSharing()
{
    NGDialog* dialog = controller_.sharing().ngDialogSharing();
    // The flag means the dialog is hidden and owed a return, so a second take-down before the
    // restore does nothing.
    if (!dialog || isSharingShowed_)
        return;
    isSharingShowed_ = true;
    dialog->hideView();
}

void PictavoWindowEvents::bringBackSharing()
{
    if (!isSharingShowed_)
        return;
    // Cleared before the checks below, so a dialog that has gone meanwhile is dropped rather than
    // retried at a later event.
    isSharingShowed_ = false;
    NGDialog* dialog = controller_.sharing().ngDialogSharing();
    if (!dialog || !state_.contentView)
        return;
    dialog->showInView(state_.contentView, "PictavoSharing");
    if (SharingWindowController* pane = controller_.sharing().sharingController();
        pane && pane->uploadProgressViewController())
        pane->showUploadProgress();
}

void PictavoWindowEvents::takeDownCompare()
{
    // Returning here leaves the flag alone, so a restore still owed from an earlier event is kept.
    if (!compare_.isCompareShown())
        return;
    compare_.buttonCompareClick();
    needBackToCompare_ = true;
}

void PictavoWindowEvents::bringBackCompare()
{
    if (!needBackToCompare_)
        return;
    needBackToCompare_ = false;
    // The same click both opens and closes the view, so clicking while it is already shown would
    // close it.
    if (!compare_.isCompareShown())
        compare_.buttonCompareClick();
}

Point PictavoWindowEvents::backgroundListOrigin(Point point, Size list, double contentWidth)
{
    // With a content width of 800, a list 200 wide and 120 high pressed at (700, 300) would reach
    // 900, so it opens leftwards from x 500, with its origin at y 180. Pressed at (600, 100) it
    // just fits to the right and keeps x 600, but 120 exceeds 100, so the origin stays at y 100
    // and the list extends upwards.
    return Point{point.x + list.width > contentWidth ? point.x - list.width : point.x,
                 list.height > point.y ? point.y : point.y - list.height};
}
