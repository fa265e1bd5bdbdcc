#pragma once

#include "filters/CICustomFilter.h"

// A custom filter whose kernel samples a second image, "inputImageSecond": its arguments are the
// sampler of "inputImage", the sampler of "inputImageSecond", then the three numbers, so its
// source declares `(sampler, sampler, float, float, float)`. The first image alone decides the
// output's extent and domain of definition; the second never enlarges or shrinks it.
class CICustomFilterTwoImages : public CICustomFilter
{
public:
    explicit CICustomFilterTwoImages(const std::string& name);

    static std::shared_ptr<CICustomFilterTwoImages> filterWithName(const std::string& name);
    // As CICustomFilter::registerFilter, this class making the filters.
    static bool registerFilter(const std::string& name);

    // No image without both input images or without a kernel.
    ci::Image outputImage() const override;
};
