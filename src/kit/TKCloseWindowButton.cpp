/*
 * Shows a separate picture while dirty and otherwise leaves the choice to the base button.
 */
#include "kit/TKCloseWindowButton.h"

#include "platform/appkit/Picture.h"

TKCloseWindowButton::TKCloseWindowButton() : TKWindowButton(0), dirtyStateImage_(Picture::imageNamed("close_changed_on"))
{
}

void TKCloseWindowButton::setDirty(bool dirty)
{
    if (dirty_ == dirty)
        return;
    dirty_ = dirty;
    // Makes the change visible at once.
    validateImage();
}

void TKCloseWindowButton::validateImage()
{
    if (dirty_)
        setImage(dirtyStateImage_);
    else
        TKWindowButton::validateImage();
}
