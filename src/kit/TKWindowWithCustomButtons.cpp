/*
 * Swaps a window's three title-bar buttons for custom ones laid over them, and keeps one tracking
 * rectangle around the group so that they change their hover state together. Construction creates
 * and places the buttons, then subscribes to their frame changes and to the window's full-screen
 * notifications. A frame change rebuilds the rectangle, and pointer events are matched against it
 * before the buttons react. The button pointers become null when a button is destroyed elsewhere,
 * so the later steps test them before use.
 */
#include "kit/TKWindowWithCustomButtons.h"

#include "kit/TKCloseWindowButton.h"
#include "kit/TKWindowButton.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/foundation/NotificationCenter.h"

TKWindowWithCustomButtons::TKWindowWithCustomButtons(const Rect& contentRect, unsigned styleMask)
    : Window(contentRect, styleMask)
{
    initialize();
}

TKWindowWithCustomButtons::~TKWindowWithCustomButtons()
{
    // The observers' lambdas capture this window, so they have to be gone before it is.
    NotificationCenter::defaultCenter().removeObserver(this);
    // A button with a superview is left to that view. One that was not placed has no other owner
    // and is deleted here.
    for (TKWindowButton* button : buttons())
        if (button && !button->superview())
            delete button;
}

std::array<TKWindowButton*, 3> TKWindowWithCustomButtons::buttons() const
{
    return {closeButton_.data(), zoomButton_.data(), hideButton_.data()};
}

void TKWindowWithCustomButtons::initialize()
{
    // The calls name Window:: explicitly because the override in this class would return the
    // custom members, which are still null here.
    closeButton_ = new TKCloseWindowButton;
    setupButtonWithButton(closeButton_, Window::standardWindowButton(WindowButton::Close));
    zoomButton_ = buttonWithButtonType(Window::standardWindowButton(WindowButton::Zoom), 2);
    hideButton_ = buttonWithButtonType(Window::standardWindowButton(WindowButton::Miniaturize), 1);

    auto& center = NotificationCenter::defaultCenter();
    for (TKWindowButton* button : buttons()) {
        // Each observer is tied to its own button as the sender, so the buttons of other windows
        // do not trigger a rebuild. Placement took place above, before these observers existed;
        // the rectangle therefore isn't built by the placement itself.
        center.addObserver(this, TKWindowButtonFrameDidChangeNotification, Value::fromQObject(button),
                           [this](const Notification&) { updateTrackingArea(); });
        button->setPostsFrameChangedNotifications(true);
    }
    // Limits both full-screen observers to notifications sent by this window.
    const Value self = Value::fromQObject(this);
    center.addObserver(this, WindowWillEnterFullScreenNotification, self,
                       [this](const Notification&) { setButtonsHidden(true); });
    center.addObserver(this, WindowWillExitFullScreenNotification, self,
                       [this](const Notification&) { setButtonsHidden(false); });
}

TKWindowButton* TKWindowWithCustomButtons::buttonWithButtonType(Button* button, unsigned type)
{
    auto* custom = new TKWindowButton(type);
    setupButtonWithButton(custom, button);
    return custom;
}

void TKWindowWithCustomButtons::setupButtonWithButton(TKWindowButton* custom, Button* button)
{
    if (!custom || !button)
        return;
    // The action may outlive the original button. The guarded pointer then reads null and a click
    // does nothing.
    QPointer<Button> original(button);
    custom->setAction([original](Control*) {
        if (original)
            original->sendAction();
    });
    // Follows the window's own button when the window resizes.
    custom->setAutoresizingMask(button->autoresizingMask());
    // The custom button keeps its own size and shares the original's centre. With an original at x
    // 20 and 14 wide, midX is 27, so a button 12 wide goes to x 21.
    const Size size = custom->frame().size;
    const Rect under = button->frame();
    custom->setFrameOrigin({under.midX() - size.width / 2, under.midY() - size.height / 2});
    if (View* superview = button->superview())
        superview->addSubview(custom);
    // Hidden and not removed, since the custom button's action is still sent through it.
    button->setHidden(true);
}

Button* TKWindowWithCustomButtons::standardWindowButton(WindowButton kind)
{
    switch (kind) {
    case WindowButton::Close: return closeButton_;
    case WindowButton::Miniaturize: return hideButton_;
    case WindowButton::Zoom: return zoomButton_;
    default: return Window::standardWindowButton(kind);
    }
}

void TKWindowWithCustomButtons::setDocumentEdited(bool edited)
{
    documentEdited_ = edited;
    if (closeButton_)
        closeButton_->setDirty(isDocumentEdited());
}

void TKWindowWithCustomButtons::updateTrackingArea()
{
    // All three frames must be in the coordinates of one superview for their union to mean
    // anything. If a button is missing or sits elsewhere, the previous rectangle stays as it is.
    if (!closeButton_ || !zoomButton_ || !hideButton_)
        return;
    View* superview = closeButton_->superview();
    if (!superview || zoomButton_->superview() != superview || hideButton_->superview() != superview)
        return;
    // Tag 0 stands for no rectangle yet. Without this removal the old area would go on reporting
    // next to the new one.
    if (trackingRectTag_)
        superview->removeTrackingRect(trackingRectTag_);
    // The union also covers the gaps: buttons 12 wide at x 8, 28 and 48 give a span from 8 to 60,
    // so moving between two buttons does not end the hover state.
    trackingRect_ = closeButton_->frame().unionWith(zoomButton_->frame()).unionWith(hideButton_->frame());
    trackingRectTag_ = superview->addTrackingRect(trackingRect_, this, true);
}

bool TKWindowWithCustomButtons::isOwnTrackingEvent(const Event& event) const
{
    // The window can own other tracking areas, so owner, view and rectangle must all match. This
    // relies on trackingRect_ being exactly what was last passed to addTrackingRect; events that
    // fail the test go to the base class.
    const TrackingArea* area = event.trackingArea();
    return trackingRectTag_ && area && area->owner() == this && closeButton_
        && area->view() == closeButton_->superview() && area->rect() == trackingRect_;
}

void TKWindowWithCustomButtons::mouseEntered(const Event& event)
{
    if (isOwnTrackingEvent(event))
        setButtonsAlternateState(true);
    else
        Window::mouseEntered(event);
}

void TKWindowWithCustomButtons::mouseExited(const Event& event)
{
    if (isOwnTrackingEvent(event))
        setButtonsAlternateState(false);
    else
        Window::mouseExited(event);
}

void TKWindowWithCustomButtons::setButtonsAlternateState(bool alternate)
{
    for (TKWindowButton* button : buttons())
        if (button)
            button->setIsAlternateState(alternate);
}

void TKWindowWithCustomButtons::setButtonsHidden(bool hidden)
{
    for (TKWindowButton* button : buttons())
        if (button)
            button->setHidden(hidden);
}
