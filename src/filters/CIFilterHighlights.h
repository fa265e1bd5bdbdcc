#pragma once

#include "platform/coreimage/Filter.h"

#include <memory>
#include <string>

// Recovers the bright areas: a mask of the pixels brighter than 0.7 ("HighlightsHelper"), blurred
// over 30 pixels times "inputScaleForRadius", darkens them in "HighlightsHelperBlend".
//
// Inputs: "inputImage"; "inputAmount" (0 leaves the image as it is; the tools give up to 0.3);
// "inputScaleForRadius" (the working copy's scale, 1 for the full-size image). Every output is a
// new chain with exactly the input's extent. Needs the built-in filters and the registrations of
// CustomFilterRegistration. Used by one thread at a time.
class CIFilterHighlights : public ci::Filter
{
public:
    CIFilterHighlights();

    // A new filter; the name is not used. The constructor the factory calls.
    static std::shared_ptr<CIFilterHighlights> filterWithName(const std::string& name = {});
    // Registers the helper kernels, then "CIFilterHighlights"; always true.
    static bool registerFilter();

    // No image without an input image.
    ci::Image outputImage() const override;

    // The output in two parts: the blurred layer, which does not depend on the amount, and the
    // blend of the input with it. A caller that keeps the layer re-renders only the blend while
    // the amount alone moves. The layer is null when a helper filter is missing.
    static ci::Image amountFreeLayer(const ci::Image& input, double scaleForRadius);
    static ci::Image outputWithLayer(const ci::Image& input, const ci::Image& layer, double amount);
};
