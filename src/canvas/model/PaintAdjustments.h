#pragma once

#include "canvas/model/PaintMode.h"
#include "filters/ToneLayers.h"
#include "platform/coreimage/Image.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// The steps of the last run of a chain. A step whose input and values are those of last time
// answers the very image it answered then, so that the renderer's kept results for it (blurs,
// averages) serve again: moving the exposure does not recompute the shadows before it.
struct ChainMemo
{
    struct Step
    {
        std::string_view name;
        ci::Image input;
        std::vector<double> values;
        ci::Image output;
    };
    std::vector<Step> steps;
};

// The picture the tone steps' amount-free layers belong to: its layers, and the picture itself
// at the size a chain filters it (where the layers are laid). Clarity's detail is the
// picture's own.
struct ToneSource
{
    std::shared_ptr<ToneLayers> layers;
    ci::Image base;
};

// The tone and colour values of the paint canvas and the two filter chains they describe: the
// global chain (every mode but erase and crop) and the in-mask chain (retouch, shown through the
// selection). Each value sits at its neutral value until the tool panel moves its slider; a
// step whose value is neutral is left out of its chain. Plain data: copy it to a worker thread.
struct PaintAdjustments
{
    // Neutral values: the white balance in kelvin, gains and factors at 1, the rest at 0.
    static constexpr double kNeutralTemperature = 6500;
    static constexpr double kNeutralFactor = 1;

    // Global values (adjust mode).
    double exposure = 0;
    double brightness = 0;
    double saturation = kNeutralFactor;
    double contrast = kNeutralFactor;
    double hue = 0; // radians
    double blur = 0;
    double temperature = kNeutralTemperature;
    double tint = kNeutralFactor;
    double highlight = 0;
    double clarity = 0;
    double shadowCustomValue = 0;
    double sharpen = 0;
    double noise = 0;
    // Once a step of these three has been moved it stays in the chain, even back at neutral.
    bool exposureChanged = false;
    bool brightnessSaturationContrastChanged = false;
    bool hueChanged = false;

    // In-mask values (retouch mode).
    double brightnessBackground = 0;
    double contrastBackground = kNeutralFactor;
    double saturationBackground = kNeutralFactor;
    double hueBackground = 0;
    double clarityBackground = 0;
    double blurBackground = 0;
    double sharpenBackground = 0;
    double lightenBackground = 0;
    double darkenBackground = 0;
    double exposureBackground = 0;
    double shadowBackground = 0;
    double temperatureBackground = kNeutralTemperature;
    double tintBackground = kNeutralFactor;
    double highlightBackground = 0;
    double redBackground = kNeutralFactor;
    double greenBackground = kNeutralFactor;
    double blueBackground = kNeutralFactor;

    // The global chain over input. Size-like parameters (blur radius, noise level, sharpness,
    // the tone filters' radius scale) are defined for the full-size image and divided by
    // sizeFactor: scaleFactorFromOriginal for the working copy, 1 at full size. Answers the input
    // itself when no step runs. Any thread.
    // With a memo, unchanged steps answer their images of the last run. With a tone source the
    // tone steps blend its layers (computed once for the picture) instead of making their own.
    ci::Image globalChain(const ci::Image& input, double sizeFactor, ChainMemo* memo = nullptr,
                          const ToneSource* tone = nullptr) const;
    // The in-mask chain over input (the globally adjusted image); the input itself when no step runs.
    ci::Image inMaskChain(const ci::Image& input, double sizeFactor, ChainMemo* memo = nullptr,
                          const ToneSource* tone = nullptr) const;

    // Whether the slow shadow or clarity filters are in use for the mode's chain: global in
    // adjust mode (3), in-mask in retouch mode (2).
    bool usesSlowFilters(int mode) const;

    friend bool operator==(const PaintAdjustments&, const PaintAdjustments&) = default;

    // Told, from whichever thread builds a chain, when a step is left out because its filter is
    // missing or makes no image: the picture is then not what the values say. Each filter is
    // told once per run (and logged); the handler must be cheap and thread-safe.
    static void setUnavailableFilterHandler(std::function<void(std::string_view filter)> handler);
};
