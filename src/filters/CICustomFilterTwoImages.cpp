/*
 * Extends the one-kernel filter with a second image: it declares one more input and passes two
 * samplers to the base class, which does the rest. Registration supplies a constructor of this
 * class, since the base class's own would make one-image filters.
 */
#include "filters/CICustomFilterTwoImages.h"

CICustomFilterTwoImages::CICustomFilterTwoImages(const std::string& name) : CICustomFilter(name)
{
    declareInput("inputImageSecond");
}

std::shared_ptr<CICustomFilterTwoImages> CICustomFilterTwoImages::filterWithName(const std::string& name)
{
    return std::make_shared<CICustomFilterTwoImages>(name);
}

bool CICustomFilterTwoImages::registerFilter(const std::string& name)
{
    return registerFilterWithConstructor(name,
                                         [](const std::string& n) { return CICustomFilterTwoImages::filterWithName(n); });
}

ci::Image CICustomFilterTwoImages::outputImage() const
{
    const ci::Image input = imageInput("inputImage");
    const ci::Image second = imageInput("inputImageSecond");
    if (input.isNull() || second.isNull())
        return {};
    // The input image must stay first, because the base class takes the output's geometry from the
    // first sampler.
    return applyKernelToSamplers({ci::Sampler(input), ci::Sampler(second)});
}
