#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/kernel/Kernel.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

// One brush dab: a round white spot around "inputCenter" that the canvas composes into its
// mask. The kernel "RadialBrush" gives full strength within "inputRadius0", falls off to nothing
// at "inputRadius1" and scales with "inputOpacity"; the output covers the square around the
// centre with half-side "inputRadius1", widened to whole pixels (empty for a radius of 0).
//
// Inputs: "inputCenter" (x, y), "inputColor0" and "inputColor1" (r, g, b, a, straight),
// "inputRadius0", "inputRadius1", "inputSoftness", "inputOpacity". All instances share one
// compiled kernel, loaded by the first instance made. Used by one thread at a time.
class CIFilterRadialBrush : public ci::Filter
{
public:
    CIFilterRadialBrush();

    // A new brush; the name is not used. The constructor the factory calls.
    static std::shared_ptr<CIFilterRadialBrush> filterWithName(const std::string& name = {});
    // Registers "RadialBrush" (and the class name, for makers asking by it); always true.
    static bool registerFilter();

    // The dab; no image while the shared kernel is missing.
    ci::Image outputImage() const override;

    // Debugging aid: writes the image's pixels over its extent to a TIFF file; false when it
    // could not (an empty or unbounded image, an unwritable path).
    static bool saveImageRepresentationToPath(const ci::Image& image, const QString& path);

private:
    // The shared kernel, loaded now if no instance has loaded it yet.
    static std::optional<ci::Kernel> sharedKernel();
};
