/*
 * Places a popover window by its arrow tip, shows it as a child of another window and takes it
 * away again, with an optional fade. Showing picks the arrow position if asked, lines up the
 * outline's attachment point with the anchor and attaches the window; closing fades it out first
 * and detaches it when the fade ends. Both fades finish in animationDidStopFinished, which tells
 * them apart by the window's alpha. Notifications about lost key or active state lead to
 * closePopover when the matching flag is set.
 */
#include "kit/TKPopoverWindowController.h"

#include "platform/appkit/Animator.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

TKPopoverWindowController::TKPopoverWindowController(std::unique_ptr<TKPopoverWindow> window)
    : window_(std::move(window))
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (window_)
        center.addObserver(this, WindowDidResignKeyNotification, Value::fromQObject(window_.get()),
                           [this](const Notification& n) { windowDidResignKey(n); });
    center.addObserver(this, ApplicationDidResignActiveNotification,
                       [this](const Notification& n) { applicationDidResignActive(n); });
}

TKPopoverWindowController::~TKPopoverWindowController()
{
    // The observer callbacks hold a plain pointer to this object, so they must go before it does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

int TKPopoverWindowController::bestPositionInWindow(const Window* window, Point point) const
{
    // One screen here: a window's screen is the main one.
    const Rect screen = Screen::mainScreenVisibleFrame();
    const Point p = window ? window->convertPointToScreen(point) : point;
    const Rect parent = window ? window->frame() : screen;
    const double width = window_->frame().size.width;
    const double height = window_->frame().size.height;
    const double ah = window_->arrowHeight();

    // Position 1 is also the fallback when no side has room. The frame height already includes the
    // arrow's room, so adding the arrow height asks for some spare space: a height of 124 and an
    // arrow of 16 need 140 points below the anchor.
    int position = 1;
    if (p.y - height - ah >= screen.origin.y)
        position = 1;
    else if (p.x + width + ah < screen.origin.x + screen.size.width)
        position = 2;
    else if (p.x - width - ah >= screen.origin.x)
        position = 0;
    else if (p.y + height + ah < screen.origin.y + screen.size.height)
        position = 3;

    // The distance assumed between the anchor and the bubble's near corner: with the defaults,
    // half of 20 plus a radius of 8 gives 18.
    double k = window_->arrowWidth() / 2.0;
    if (window_->drawRoundCornerBesideArrow())
        k += window_->cornerRadius();
    if (position == 0 || position == 2) {
        if (parent.origin.y > p.y - height / 2) {
            if (p.y + height - k < screen.origin.y + screen.size.height)
                position = position == 0 ? 4 : 6;
        } else if (parent.origin.y + parent.size.height <= p.y + height / 2 && p.y - height + k >= screen.origin.y) {
            position = position == 0 ? 5 : 7;
        }
    } else {
        // A 208 wide bubble centred 50 points from the parent's left edge would stick out by 54,
        // so the arrow goes near the left, provided the right end, 190 points past the anchor, is
        // on screen. Otherwise the middle arrow stays.
        if (parent.origin.x > p.x - width / 2) {
            if (p.x + width - k < screen.origin.x + screen.size.width)
                position = position == 1 ? 11 : 9;
        } else if (parent.origin.x + parent.size.width <= p.x + width / 2 && p.x - width + k >= screen.origin.x) {
            position = position == 1 ? 10 : 8;
        }
    }
    return position;
}

void TKPopoverWindowController::displayPopoverInWindow(Window* window, Point point, bool chooseBestLocation)
{
    if (!window_ || window_->isVisible())
        return;
    // Must come before the anchor is read, since a new position changes both the window's size and
    // its attachment point.
    if (chooseBestLocation)
        window_->setPopoverPosition(bestPositionInWindow(window, point));
    const Point p = window ? window->convertPointToScreen(point) : point;
    const Point anchor = window_->popoverWindowFrame()->attachmentPoint();
    window_->setFrameOrigin({p.x - anchor.x, p.y - anchor.y});
    if (!window)
        return;
    // Set before the window is attached, so that it does not flash at full opacity.
    if (animates_)
        window_->setAlphaValue(0.0);
    window->addChildWindowOrdered(window_.get(), WindowOrderingMode::Above);
    if (animates_)
        fadeTo(1.0);
}

void TKPopoverWindowController::movePopoverToPoint(Point point)
{
    if (!window_)
        return;
    const Window* parent = window_->parentWindow();
    const Point p = parent ? parent->convertPointToScreen(point) : point;
    const Point anchor = window_->popoverWindowFrame()->attachmentPoint();
    window_->setFrameOrigin({p.x - anchor.x, p.y - anchor.y});
}

void TKPopoverWindowController::closePopover()
{
    if (!window_ || !window_->isVisible())
        return;
    if (animates_)
        fadeTo(0.0);
    else
        detachAndOrderOut();
}

void TKPopoverWindowController::fadeTo(double alpha)
{
    // The controller may be gone when the fade ends; the guarded pointer is then null and the
    // completion does nothing.
    QPointer<TKPopoverWindowController> guard(this);
    Animator::runAnimationGroup(
        Animator::currentDuration(), [this, alpha] { window_->animator().setAlphaValue(alpha); },
        [guard] {
            if (guard)
                guard->animationDidStopFinished(true);
        });
}

void TKPopoverWindowController::animationDidStopFinished(bool finished)
{
    // A fade-in ends at 1.0 and is left alone here. After a fade-out the alpha is restored once
    // the window is hidden, so a later showing without animation is opaque.
    if (finished && window_ && window_->alphaValue() == 0.0) {
        detachAndOrderOut();
        window_->setAlphaValue(1.0);
    }
}

void TKPopoverWindowController::detachAndOrderOut()
{
    // The parent may already be gone from the link, for example after the popup was dismissed by a
    // press outside.
    if (Window* parent = window_->parentWindow())
        parent->removeChildWindow(window_.get());
    window_->orderOut();
}

void TKPopoverWindowController::windowDidResignKey(const Notification&)
{
    if (closesWhenPopoverResignsKey_)
        closePopover();
}

void TKPopoverWindowController::applicationDidResignActive(const Notification&)
{
    if (closesWhenApplicationBecomesInactive_)
        closePopover();
}
