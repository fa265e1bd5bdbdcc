#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The colour space of a bitmap's numbers: the ICC profile read from a file (kept byte for byte,
// so that writing the bitmap back embeds the same profile), or a built-in space when the file
// had none: sRGB for colour, a grey of gamma 2.2 for "Gray". ColorTransform converts between
// spaces; nothing here changes a pixel.
struct ColorSpace
{
    // Names in use: "sRGB", "Generic RGB", "Device RGB", "Gray", or a profile's description.
    std::string name = "sRGB";
    // The raw ICC profile, shared and immutable; null when the space has no embedded profile.
    std::shared_ptr<const std::vector<std::uint8_t>> iccProfile;

    static ColorSpace sRGB() { return {"sRGB", nullptr}; }
    static ColorSpace genericRGB() { return {"Generic RGB", nullptr}; }
    static ColorSpace deviceRGB() { return {"Device RGB", nullptr}; }
    static ColorSpace genericGray() { return {"Gray", nullptr}; }

    // True for the built-in grey and for a profile of grey data.
    bool isGray() const;
    // The four-letter data colour space of the profile ("RGB ", "GRAY", "CMYK", "Lab "), or an
    // empty string without a profile or for one too short to say.
    std::string profileColorSpace() const;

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
