#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/foundation/Dictionary.h"

#include <memory>
#include <string_view>

// Steps shared by the filters that are chains of other filters.
class CustomFilterChain
{
public:
    // The filter's output with the inputs set; no image for no filter.
    static ci::Image outputOfFilter(const std::shared_ptr<ci::Filter>& filter, const Dictionary& inputs);
    // The same for a filter made by name through the factory (no image, logged, when the name
    // is unknown).
    static ci::Image outputOfFilterNamed(std::string_view name, const Dictionary& inputs);
    // "CIGaussianBlur" of the image with the radius, cropped to the rectangle.
    static ci::Image gaussianBlurCroppedToRect(const ci::Image& image, float radius, const Rect& rect);
};
