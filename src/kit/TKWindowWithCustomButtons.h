#pragma once

#include "platform/appkit/Window.h"

#include <QPointer>

#include <array>

class TKCloseWindowButton;
class TKWindowButton;

// A window whose close, minimise and zoom buttons are replaced by image buttons in the same
// places, doing the same. The three show their hover images together while the pointer is
// over any of them, and hide in full screen.
class TKWindowWithCustomButtons : public Window
{
public:
    explicit TKWindowWithCustomButtons(const Rect& contentRect,
                                       unsigned styleMask = WindowStyleTitled | WindowStyleClosable
                                           | WindowStyleMiniaturizable | WindowStyleResizable);
    ~TKWindowWithCustomButtons() override;

    // The custom buttons for the close, minimise and zoom kinds; the window's own otherwise.
    Button* standardWindowButton(WindowButton kind) override;

    bool isDocumentEdited() const { return documentEdited_; }
    void setDocumentEdited(bool edited);

    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;

    TKCloseWindowButton* closeButton() const { return closeButton_; }
    TKWindowButton* zoomButton() const { return zoomButton_; }
    TKWindowButton* hideButton() const { return hideButton_; }
    int trackingRectTag() const { return trackingRectTag_; }

    // A new button of `type` put over `button`.
    TKWindowButton* buttonWithButtonType(Button* button, unsigned type);
    // Gives `custom` the action of `button`, centres it on `button` and hides `button`.
    void setupButtonWithButton(TKWindowButton* custom, Button* button);
    // Puts the tracking rectangle over the three buttons again.
    void updateTrackingArea();

private:
    void initialize();
    std::array<TKWindowButton*, 3> buttons() const;
    bool isOwnTrackingEvent(const Event& event) const;
    void setButtonsAlternateState(bool alternate);
    void setButtonsHidden(bool hidden);

    // Owned by the frame view once placed; by this window while they have no superview.
    QPointer<TKCloseWindowButton> closeButton_;
    QPointer<TKWindowButton> zoomButton_;
    QPointer<TKWindowButton> hideButton_;
    int trackingRectTag_ = 0;
    Rect trackingRect_;
    bool documentEdited_ = false;
};
