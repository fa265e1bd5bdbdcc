#pragma once

// The blur filters.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CIGaussianBlur": a Gaussian blur of standard deviation "inputRadius"; outside the image is
// transparent, so edges lose alpha, and the extent grows by about three radii.
class GaussianBlurFilter final : public BuiltInFilter
{
public:
    GaussianBlurFilter();
    Image outputImage() const override;
};

} // namespace ci
