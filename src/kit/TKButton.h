#pragma once

#include "platform/services/TKAbstractButton.h"

// The kit's image button made in code with a frame; everything is its base's.
class TKButton : public TKAbstractButton
{
public:
    using TKAbstractButton::TKAbstractButton;
};
