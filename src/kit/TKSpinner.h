#pragma once

#include "platform/appkit/View.h"

// The busy spinner: the eleven frames "spinner00" to "spinner10" played once a second, in a
// loop, by a layer animation centred in the view. It starts when made and never stops.
class TKSpinner : public View
{
public:
    explicit TKSpinner(const Rect& frame = Rect());

    // The layer that plays the frames.
    Layer* animationLayer() const { return animationLayer_; }

private:
    void commonInit();

    Layer* animationLayer_ = nullptr;
};
