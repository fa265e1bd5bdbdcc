#include "platform/coreimage/filters/GeneratorFilters.h"

namespace ci {

ConstantColorGeneratorFilter::ConstantColorGeneratorFilter() { declareVector("inputColor", {0, 0, 0, 1}); }

Image ConstantColorGeneratorFilter::outputImage() const
{
    // A colour given as red, green and blue alone is opaque.
    std::vector<double> color = vectorInput("inputColor").value_or(std::vector<double>{});
    if (color.size() == 3)
        color.push_back(1.0);
    if (color.size() != 4)
        color = vectorInputOr("inputColor", 4);
    return Image::imageWithColor(color[0], color[1], color[2], color[3]);
}

} // namespace ci
