#pragma once

// The colour adjustment filters: per-pixel steps that fuse with their neighbours in a render.
// At their neutral settings each answers its input image itself.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CIColorMatrix": on straight colour, each output component is the dot product of its vector
// with (r, g, b, a) plus its bias.
class ColorMatrixFilter final : public BuiltInFilter
{
public:
    ColorMatrixFilter();
    Image outputImage() const override;
};

// "CIColorInvert": 1 − colour on straight colour; alpha is kept.
class ColorInvertFilter final : public BuiltInFilter
{
public:
    ColorInvertFilter();
    Image outputImage() const override;
};

// "CIExposureAdjust": colour × 2^EV.
class ExposureAdjustFilter final : public BuiltInFilter
{
public:
    ExposureAdjustFilter();
    Image outputImage() const override;
};

// "CIColorControls": saturation mixes with luma, brightness adds, contrast scales about 0.5;
// on straight colour, in that order.
class ColorControlsFilter final : public BuiltInFilter
{
public:
    ColorControlsFilter();
    Image outputImage() const override;
};

// "CIHueAdjust": turns the colour about the grey axis by "inputAngle" radians.
class HueAdjustFilter final : public BuiltInFilter
{
public:
    HueAdjustFilter();
    Image outputImage() const override;
};

} // namespace ci
