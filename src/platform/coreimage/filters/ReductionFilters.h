#pragma once

// The reduction filters: images summarising an area of their input.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CIAreaAverage": a 1 × 1 image, at the lower-left corner of "inputExtent", holding the mean
// of the image's pixels over that extent.
class AreaAverageFilter final : public BuiltInFilter
{
public:
    AreaAverageFilter();
    Image outputImage() const override;
};

} // namespace ci
