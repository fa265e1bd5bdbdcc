#pragma once

// The compositing filters: "inputImage" (the source S) over or into "inputBackgroundImage"
// (the destination D), per pixel on premultiplied colour.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// The shared inputs of the two-image compositing filters.
class CompositingFilter : public BuiltInFilter
{
protected:
    CompositingFilter();
    // Runs op(s, d) on every pixel, the source in place, over the given extent; no image when
    // either input is missing. Defined where the filters are.
    enum class Extent { Union, Intersection };
    template <typename Operation>
    Image composite(Extent extent, Operation op) const;
};

// "CISourceOverCompositing": S + D × (1 − Sa).
class SourceOverCompositingFilter final : public CompositingFilter
{
public:
    Image outputImage() const override;
};

// "CISourceInCompositing": S × Da.
class SourceInCompositingFilter final : public CompositingFilter
{
public:
    Image outputImage() const override;
};

// "CIDarkenBlendMode": min(S × Da, D × Sa) + S × (1 − Da) + D × (1 − Sa).
class DarkenBlendModeFilter final : public CompositingFilter
{
public:
    Image outputImage() const override;
};

// "CIBlendWithMask": the image where the mask is strong, the background where it is not:
// mix(background, image, m), with m the mask's luma (premultiplied, so transparent mask
// pixels show the background).
class BlendWithMaskFilter final : public BuiltInFilter
{
public:
    BlendWithMaskFilter();
    Image outputImage() const override;
};

} // namespace ci
