#pragma once

#include "platform/coreimage/Filter.h"

#include <memory>
#include <string>

// White balance: the image is taken as lit by a black body of "inputNeutral" kelvin and re-lit
// with "inputTargetNeutral" kelvin; "tintValue" (1 neutral, the tools give 0.8 to 1.2) scales
// the green gain. Three "CIColorMatrix" passes (into a wide-gamut space, the per-channel gains,
// back) and "CropColorValues"; equal temperatures with tint 1 give the input back. A target
// above the neutral raises red and lowers blue (warmer), one below cools.
//
// The black-body colours come from a table in 100 K steps from 2000 K to 40000 K; a
// temperature picks its row without interpolation, and temperatures outside use the end rows.
// Needs the built-in filters and the registration of "CropColorValues". Used by one thread at
// a time.
class CIFilterColorTemperature : public ci::Filter
{
public:
    CIFilterColorTemperature();

    // A new filter; the name is not used. The constructor the factory calls.
    static std::shared_ptr<CIFilterColorTemperature> filterWithName(const std::string& name = {});
    // Registers "CIFilterColorTemperature"; always true.
    static bool registerFilter();

    // The table row for the temperature in kelvin.
    static void getBlackBodyColorRGBWithTemperature(float& red, float& green, float& blue, float temperature);

    // No image without an input image.
    ci::Image outputImage() const override;
};
