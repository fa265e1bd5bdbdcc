/*
 * A borderless 12 by 12 button that shows one of two pictures and can announce changes of its
 * frame. The type given at construction selects the pair, and setIsAlternateState switches between
 * them through validateImage.
 */
#include "kit/TKWindowButton.h"

#include "platform/appkit/Picture.h"
#include "platform/foundation/NotificationCenter.h"

TKWindowButton::TKWindowButton(unsigned buttonType) : Button(Rect(0, 0, 12, 12)), buttonType_(buttonType)
{
    switch (buttonType) {
    case 0:
        buttonImage_ = Picture::imageNamed("close");
        buttonAlternateImage_ = Picture::imageNamed("close_on");
        break;
    case 1:
        buttonImage_ = Picture::imageNamed("mini");
        buttonAlternateImage_ = Picture::imageNamed("mini_on");
        break;
    case 2:
        buttonImage_ = Picture::imageNamed("full");
        buttonAlternateImage_ = Picture::imageNamed("full_on");
        break;
    // Any other type loads no pictures.
    default: break;
    }
    setBordered(false);
    setButtonType(ButtonType::MomentaryChange);
    setImagePosition(ImagePosition::ImageOnly);
    // Comes last because it needs the pictures chosen above.
    TKWindowButton::validateImage();
}

void TKWindowButton::setIsAlternateState(bool alternate)
{
    if (isAlternateState_ == alternate)
        return;
    isAlternateState_ = alternate;
    validateImage();
}

void TKWindowButton::validateImage()
{
    setImage(isAlternateState_ ? buttonAlternateImage_ : buttonImage_);
}

void TKWindowButton::setFrame(const Rect& frame)
{
    // Compared before the base call, which replaces the old frame. The notification follows it, so
    // observers already see the new frame, and setting an equal frame posts nothing.
    const bool changed = !(frame == this->frame());
    Button::setFrame(frame);
    if (changed && postsFrameChangedNotifications_)
        NotificationCenter::defaultCenter().post(TKWindowButtonFrameDidChangeNotification, Value::fromQObject(this));
}
