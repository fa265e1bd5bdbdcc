#pragma once

#include "kit/TKWindowButton.h"

// The close button of a custom-button window: it shows a separate image while the window's
// document has unsaved changes, whatever the hover state.
class TKCloseWindowButton : public TKWindowButton
{
public:
    TKCloseWindowButton();

    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty);
    void validateImage() override;

    const PicturePtr& dirtyStateImage() const { return dirtyStateImage_; }
    void setDirtyStateImage(PicturePtr image) { dirtyStateImage_ = std::move(image); }

private:
    bool dirty_ = false;
    PicturePtr dirtyStateImage_;
};
