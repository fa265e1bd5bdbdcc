#pragma once

// The geometry filters: moving, cutting and pixellating images.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CIAffineTransform": the image through "inputTransform", resampled bilinearly; the extent is
// the transformed bounding box.
class AffineTransformFilter final : public BuiltInFilter
{
public:
    AffineTransformFilter();
    Image outputImage() const override;
};

// "CICrop": the image inside "inputRectangle".
class CropFilter final : public BuiltInFilter
{
public:
    CropFilter();
    Image outputImage() const override;
};

// "CIPixellate": square cells of "inputScale" pixels on a grid through "inputCenter".
class PixellateFilter final : public BuiltInFilter
{
public:
    PixellateFilter();
    Image outputImage() const override;
};

} // namespace ci
