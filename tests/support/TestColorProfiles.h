#pragma once

// RGB and grey ICC profiles made with LittleCMS for colour tests, and LittleCMS's own transform
// of one pixel as the reference a conversion is checked against.

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <vector>

namespace testprofiles {

using Bytes = std::vector<std::uint8_t>;

inline Bytes saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline Bytes rgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma, const char* name)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return saved(profile);
}

inline const Bytes& adobeRGB()
{
    static const Bytes p = rgbProfile({0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                                      563.0 / 256.0, "Wide RGB 1998");
    return p;
}

inline const Bytes& proPhoto()
{
    static const Bytes p = rgbProfile({0.3457, 0.3585, 1},
                                      {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8,
                                      "Reference Output Medium RGB");
    return p;
}

// The screen: a wide-gamut display, so that nothing shown is the file's numbers by chance.
inline const Bytes& monitor()
{
    static const Bytes p = rgbProfile({0.3127, 0.3290, 1}, {{0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}},
                                      2.2, "Wide Display");
    return p;
}

inline const Bytes& grayGamma22()
{
    static const Bytes p = [] {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return saved(profile);
    }();
    return p;
}

// One pixel through LittleCMS: `in` in the source layout into 8-bit RGB on the screen.
inline std::array<int, 3> reference(const Bytes& from, cmsUInt32Number format, const void* in, const Bytes& to,
                             int intent = INTENT_PERCEPTUAL)
{
    cmsHPROFILE source = from.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE target = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t = cmsCreateTransform(source, format, target, TYPE_RGB_8, intent, cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::uint8_t out[3] = {};
    cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    return {out[0], out[1], out[2]};
}

} // namespace testprofiles
