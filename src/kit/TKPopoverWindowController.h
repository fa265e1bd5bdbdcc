#pragma once

#include "kit/TKPopoverWindow.h"

#include <QObject>

#include <memory>

struct Notification;

// Shows a popover window as a child of another window with its arrow tip at an anchor point,
// moves it with the anchor, fades it in and out, and can choose the arrow position that keeps
// the bubble on screen. Owns the window. Main thread only.
class TKPopoverWindowController : public QObject
{
public:
    explicit TKPopoverWindowController(std::unique_ptr<TKPopoverWindow> window);
    ~TKPopoverWindowController() override;

    TKPopoverWindow* popoverWindow() const { return window_.get(); }

    // The arrow position for an anchor given in `window`'s coordinates (a screen point when
    // `window` is null): room below first, then right, left, above; a near arrow when a
    // centred bubble would stick out of the window.
    int bestPositionInWindow(const Window* window, Point point) const;

    // Shows the popover (when hidden) with its tip at `point` of `window`'s coordinates, as a
    // child window above it; without a window nothing is shown.
    void displayPopoverInWindow(Window* window, Point point, bool chooseBestLocation = false);
    // Moves the tip to `point` of the parent window's coordinates.
    void movePopoverToPoint(Point point);
    // Fades out (or at once) and detaches from the parent; nothing when hidden.
    void closePopover();

    void windowDidResignKey(const Notification& notification);
    void applicationDidResignActive(const Notification& notification);
    // The end of a fade: a finished fade-out hides the window and restores its alpha.
    void animationDidStopFinished(bool finished);

    bool animates() const { return animates_; }
    void setAnimates(bool animates) { animates_ = animates; }
    bool closesWhenPopoverResignsKey() const { return closesWhenPopoverResignsKey_; }
    void setClosesWhenPopoverResignsKey(bool closes) { closesWhenPopoverResignsKey_ = closes; }
    bool closesWhenApplicationBecomesInactive() const { return closesWhenApplicationBecomesInactive_; }
    void setClosesWhenApplicationBecomesInactive(bool closes) { closesWhenApplicationBecomesInactive_ = closes; }

private:
    void fadeTo(double alpha);
    void detachAndOrderOut();

    std::unique_ptr<TKPopoverWindow> window_;
    bool animates_ = true;
    bool closesWhenPopoverResignsKey_ = false;
    bool closesWhenApplicationBecomesInactive_ = false;
};
