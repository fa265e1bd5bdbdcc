/*
 * Disabling lays a fresh cover over the view and lowers its alpha; enabling takes the cover away
 * and restores full alpha.
 */
#include "kit/TKDisablingView.h"

#include "platform/appkit/Animator.h"

void TKDisablingView::setEnableInteractions(bool enable)
{
    if (enable)
        enableInteraction();
    else
        disableInteractions();
}

void TKDisablingView::removeCover()
{
    if (coverView_)
        coverView_->removeFromSuperviewAndRelease();
    coverView_ = nullptr;
}

void TKDisablingView::disableInteractions()
{
    // Without this, a second disable would lose the pointer to the first cover and leave it in
    // place.
    removeCover();
    // The cover keeps this frame; it does not follow later size changes.
    coverView_ = new NGView(bounds());
    addSubview(coverView_);
    animator().setAlphaValue(disablingAlpha_);
}

void TKDisablingView::enableInteraction()
{
    removeCover();
    animator().setAlphaValue(1.0);
}
