#pragma once

// The detail filters: noise reduction and sharpening of luma. At zero strength each answers
// its input image itself.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CINoiseReduction": luma differences up to "inputNoiseLevel" are smoothed away, the rest is
// sharpened by "inputSharpness".
class NoiseReductionFilter final : public BuiltInFilter
{
public:
    NoiseReductionFilter();
    Image outputImage() const override;
};

// "CISharpenLuminance": an unsharp mask on luma of strength "inputSharpness".
class SharpenLuminanceFilter final : public BuiltInFilter
{
public:
    SharpenLuminanceFilter();
    Image outputImage() const override;
};

} // namespace ci
