#pragma once

#include "platform/appkit/Button.h"

// The button of the in-window dialog: a white centred title over a three-part background
// ("btn", or "btn_big" for any size type but 0). The background is made only when the size
// type is set, so a button made in code shows its title alone until then.
class NGDialogButton : public Button
{
public:
    explicit NGDialogButton(const Rect& frame = Rect());

    void awakeFromNib();

    int buttonSizeType() const { return buttonSizeType_; }
    void setButtonSizeType(int type);

    void setTitle(const std::string& title) override;

    // Normal and pressed backgrounds at the button's width.
    void validateImages();
    // Makes the title white and centred, two points above the baseline.
    void validateTitle();

private:
    int buttonSizeType_ = 0;
};
