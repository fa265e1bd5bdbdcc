#pragma once

#include "platform/appkit/Button.h"

#include <string_view>

// Posted (object: the button) after the frame of a window button that posts frame changes
// has changed.
inline constexpr std::string_view TKWindowButtonFrameDidChangeNotification = "TKWindowButtonFrameDidChangeNotification";

// A 12 x 12 image button standing in for a window's close (0), minimise (1) or zoom (2)
// button, with a hover image shown in its alternate state.
class TKWindowButton : public Button
{
public:
    explicit TKWindowButton(unsigned buttonType);

    unsigned buttonType() const { return buttonType_; }
    bool isAlternateState() const { return isAlternateState_; }
    void setIsAlternateState(bool alternate);
    // Shows the image for the current state.
    virtual void validateImage();

    const PicturePtr& buttonImage() const { return buttonImage_; }
    void setButtonImage(PicturePtr image) { buttonImage_ = std::move(image); }
    const PicturePtr& buttonAlternateImage() const { return buttonAlternateImage_; }
    void setButtonAlternateImage(PicturePtr image) { buttonAlternateImage_ = std::move(image); }

    bool postsFrameChangedNotifications() const { return postsFrameChangedNotifications_; }
    void setPostsFrameChangedNotifications(bool posts) { postsFrameChangedNotifications_ = posts; }
    void setFrame(const Rect& frame) override;

private:
    unsigned buttonType_ = 0;
    bool isAlternateState_ = false;
    PicturePtr buttonImage_;
    PicturePtr buttonAlternateImage_;
    bool postsFrameChangedNotifications_ = false;
};
