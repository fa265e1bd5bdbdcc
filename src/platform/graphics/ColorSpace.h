#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A colour-space tag carried by bitmaps and contexts. Pixels are never converted between
// colour spaces here: the tag names the space and may carry the ICC profile read from a
// file, so that writing the bitmap back embeds the same profile.
struct ColorSpace
{
    // Names in use: "sRGB", "Generic RGB", "Device RGB", "Gray", or a profile's description.
    std::string name = "sRGB";
    // The raw ICC profile, shared and immutable; null when the space has no embedded profile.
    std::shared_ptr<const std::vector<std::uint8_t>> iccProfile;

    static ColorSpace sRGB() { return {"sRGB", nullptr}; }
    static ColorSpace genericRGB() { return {"Generic RGB", nullptr}; }
    static ColorSpace deviceRGB() { return {"Device RGB", nullptr}; }

    // A space tagged with the profile and named after its description ("ICC" without one).
    static ColorSpace fromICCProfile(std::vector<std::uint8_t> profile);
    // The description stored in an ICC profile ('desc' tag, version 2 or 4), or an empty
    // string when the profile is too short or malformed.
    static std::string iccProfileDescription(const std::vector<std::uint8_t>& profile);

    friend bool operator==(const ColorSpace& l, const ColorSpace& r)
    {
        if (l.name != r.name)
            return false;
        if (!l.iccProfile || !r.iccProfile)
            return !l.iccProfile && !r.iccProfile;
        return *l.iccProfile == *r.iccProfile;
    }
};
