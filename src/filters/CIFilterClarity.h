#pragma once

#include "platform/coreimage/Filter.h"

#include <memory>
#include <string>

// Raises local contrast: the image's high-pass layer against a blur over 50/1024 of its width,
// masked where detail is already strong ("ClarityHelperMask", blurred over 20/1024 of the width),
// is added back in "ClarityHelperBlend". Both radii follow the width, so the effect keeps its
// proportion on a working copy.
//
// Inputs: "inputImage"; "inputAmount" (0 leaves the image as it is; the tools give up to 1);
// "inputScaleForRadius" (not used). Every output is a new chain with exactly the input's
// extent. Needs the built-in filters and the registrations of CustomFilterRegistration
// ("HighPassFilter" included). Used by one thread at a time.
class CIFilterClarity : public ci::Filter
{
public:
    CIFilterClarity();

    // A new filter; the name is not used. The constructor the factory calls.
    static std::shared_ptr<CIFilterClarity> filterWithName(const std::string& name = {});
    // Registers the helper kernels, then "CIFilterClarity"; always true.
    static bool registerFilter();

    // No image without an input image.
    ci::Image outputImage() const override;

    // The output in two parts: the blurred layer, which does not depend on the amount, and the
    // blend of the input with it. A caller that keeps the layer re-renders only the blend while
    // the amount alone moves. The layer is null when a helper filter is missing.
    static ci::Image amountFreeLayer(const ci::Image& input, double scaleForRadius);
    static ci::Image outputWithLayer(const ci::Image& input, const ci::Image& layer, double amount);
};
