#pragma once

// The generator filters: images made from values alone.

#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

// "CIConstantColorGenerator": "inputColor" (straight red, green, blue, alpha) everywhere.
class ConstantColorGeneratorFilter final : public BuiltInFilter
{
public:
    ConstantColorGeneratorFilter();
    Image outputImage() const override;
};

} // namespace ci
