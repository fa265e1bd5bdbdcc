/*
 * Stores the canvas's adjustment values and turns them into chains of Core Image filters. A setter
 * records a new value and calls validateMask(); one given the value already stored does nothing.
 * Two independent chains read those values: colorizeImage() uses the global set and
 * colorizeBackgroundImage() the background set. In both, a step takes the previous step's output,
 * so the order of the steps is part of the result.
 */
#include "canvas/CIMicroPaintView.h"

#include "platform/coreimage/FilterFactory.h"

#include <initializer_list>
#include <utility>

namespace {

using Inputs = std::initializer_list<std::pair<std::string_view, Value>>;

// An unknown filter name or a null output gives back the input, so a failing step drops out and
// the chain carries on without it.
ci::Image apply(std::string_view name, const ci::Image& input, Inputs inputs)
{
    auto filter = ci::FilterFactory::filterWithName(name);
    if (!filter)
        return input;
    filter->setValueForKey(input.toValue(), "inputImage");
    for (const auto& [key, value] : inputs)
        filter->setValueForKey(value, key);
    ci::Image output = filter->outputImage();
    return output.isNull() ? input : output;
}

// Filter parameters are passed as float, so a double loses precision here: 0.1 arrives as roughly
// 0.100000001.
Value number(double value)
{
    return Value(float(value));
}

} // namespace

// The comparison is exact, so any difference, however small, counts as a change. The flag is only
// ever raised here: moving exposure from 0 to 1 and back to 0 leaves it set, and colorizeImage()
// keeps running that filter.
void CIMicroPaintView::setGlobalValue(double& field, double value, bool* flag)
{
    if (field == value)
        return;
    haveChanges_ = true;
    if (flag)
        *flag = true;
    field = value;
    validateMask();
}

// Unlike setGlobalValue(), this leaves haveChanges_ alone and raises no flag; the background chain
// decides from the values themselves.
void CIMicroPaintView::setBackgroundValue(double& field, double value)
{
    if (field == value)
        return;
    field = value;
    validateMask();
}

#define KELVANE_GLOBAL_SETTER(name, setter, flag) \
    void CIMicroPaintView::setter(double value) { setGlobalValue(name##_, value, flag); }
// Brightness, saturation and contrast share one flag because a single filter takes all three.
// Setters passing nullptr belong to values that colorizeImage() compares with their neutral
// setting instead.
KELVANE_GLOBAL_SETTER(exposure, setExposure, &exposureChanged_)
KELVANE_GLOBAL_SETTER(brightness, setBrightness, &brightnessSaturationContrastChanged_)
KELVANE_GLOBAL_SETTER(saturation, setSaturation, &brightnessSaturationContrastChanged_)
KELVANE_GLOBAL_SETTER(contrast, setContrast, &brightnessSaturationContrastChanged_)
KELVANE_GLOBAL_SETTER(hue, setHue, &hueChanged_)
KELVANE_GLOBAL_SETTER(blur, setBlur, nullptr)
KELVANE_GLOBAL_SETTER(temperature, setTemperature, nullptr)
KELVANE_GLOBAL_SETTER(tint, setTint, nullptr)
KELVANE_GLOBAL_SETTER(highlight, setHighlight, nullptr)
KELVANE_GLOBAL_SETTER(clarity, setClarity, nullptr)
KELVANE_GLOBAL_SETTER(shadowCustomValue, setShadowCustomValue, nullptr)
KELVANE_GLOBAL_SETTER(sharpen, setSharpen, nullptr)
KELVANE_GLOBAL_SETTER(noise, setNoise, nullptr)
#undef KELVANE_GLOBAL_SETTER

#define KELVANE_BACKGROUND_SETTER(name, setter) \
    void CIMicroPaintView::setter(double value) { setBackgroundValue(name##_, value); }
KELVANE_BACKGROUND_SETTER(brightnessBackground, setBrightnessBackground)
KELVANE_BACKGROUND_SETTER(contrastBackground, setContrastBackground)
KELVANE_BACKGROUND_SETTER(saturationBackground, setSaturationBackground)
KELVANE_BACKGROUND_SETTER(hueBackground, setHueBackground)
KELVANE_BACKGROUND_SETTER(clarityBackground, setClarityBackground)
KELVANE_BACKGROUND_SETTER(blurBackground, setBlurBackground)
KELVANE_BACKGROUND_SETTER(sharpenBackground, setSharpenBackground)
KELVANE_BACKGROUND_SETTER(lightenBackground, setLightenBackground)
KELVANE_BACKGROUND_SETTER(darkenBackground, setDarkenBackground)
KELVANE_BACKGROUND_SETTER(exposureBackground, setExposureBackground)
KELVANE_BACKGROUND_SETTER(shadowBackground, setShadowBackground)
KELVANE_BACKGROUND_SETTER(temperatureBackground, setTemperatureBackground)
KELVANE_BACKGROUND_SETTER(tintBackground, setTintBackground)
KELVANE_BACKGROUND_SETTER(highlightBackground, setHighlightBackground)
KELVANE_BACKGROUND_SETTER(redBackground, setRedBackground)
KELVANE_BACKGROUND_SETTER(greenBackground, setGreenBackground)
KELVANE_BACKGROUND_SETTER(blueBackground, setBlueBackground)
#undef KELVANE_BACKGROUND_SETTER

ci::Image CIMicroPaintView::colorizeImage(const ci::Image& input, std::optional<double> sizeFactor)
{
    // Size-like parameters are defined for the full-size image.
    const double factor = sizeFactor.value_or(input == imageA_ ? scaleFactorFromOriginal_ : 1.0);
    // The factor must not be zero. With a factor of 4, a blur of 20 becomes a radius of 5 and this
    // scale is 0.25. An image derived from imageA_ no longer equals it and gets 1.0, so its caller
    // has to pass the factor.
    const Value radiusScale = number(1.0 / factor);
    ci::Image r = input;
    // Remembers whether an earlier step was added, which decides at the end if the input can be
    // returned untouched.
    bool ran = false;
    if (temperature_ != 6500 || tint_ != 1) {
        r = apply("CIFilterColorTemperature", r,
                  {{"inputNeutral", number(6500)}, {"inputTargetNeutral", number(temperature_)},
                   {"tintValue", number(tint_)}});
        ran = true;
    }
    if (shadowCustomValue_ != 0) {
        r = apply("CIFilterShadows", r, {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(shadowCustomValue_)}});
        ran = true;
    }
    if (highlight_ != 0) {
        r = apply("CIFilterHighlights", r, {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(highlight_)}});
        ran = true;
    }
    if (clarity_ != 0) {
        r = apply("CIFilterClarity", r, {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(clarity_)}});
        ran = true;
    }
    // Tests the flag, not the value, so an exposure set back to 0 still goes through the filter.
    if (exposureChanged_) {
        r = apply("CIExposureAdjust", r, {{"inputEV", number(exposure_)}});
        ran = true;
    }
    if (brightnessSaturationContrastChanged_) {
        r = apply("CIColorControls", r,
                  {{"inputBrightness", number(brightness_)}, {"inputSaturation", number(saturation_)},
                   {"inputContrast", number(contrast_)}});
        ran = true;
    }
    if (hueChanged_) {
        r = apply("CIHueAdjust", r, {{"inputAngle", number(hue_)}});
        ran = true;
    }
    if (blur_ != 0) {
        r = apply("CIGaussianBlur", r, {{"inputRadius", number(blur_ / factor)}});
        // The blur mixes in transparency from beyond the image's edge, so the alpha step has to
        // come after it.
        r = apply("SetAlpha", r, {{"inputParam1", number(1.0)}});
        ran = true;
    }
    // With nothing to apply, the caller gets the very image it passed in. Once an earlier step
    // ran, noise reduction follows even when both its values are 0.
    if (noise_ == 0 && sharpen_ == 0 && !ran)
        return input;
    return apply("CINoiseReduction", r,
                 {{"inputNoiseLevel", number(noise_ / factor)}, {"inputSharpness", number(sharpen_ / factor)}});
}

// Steps are chosen by comparing values with their neutral settings, so returning a value to
// neutral removes its step; with all neutral, the input comes back unchanged. Clarity runs before
// highlights here, the reverse of colorizeImage().
ci::Image CIMicroPaintView::colorizeBackgroundImage(const ci::Image& input, std::optional<double> sizeFactor)
{
    const double factor = sizeFactor.value_or(input == imageA_ ? scaleFactorFromOriginal_ : 1.0);
    const Value radiusScale = number(1.0 / factor);
    ci::Image r = input;
    if (temperatureBackground_ != 6500 || tintBackground_ != 1)
        r = apply("CIFilterColorTemperature", r,
                  {{"inputNeutral", number(6500)}, {"inputTargetNeutral", number(temperatureBackground_)},
                   {"tintValue", number(tintBackground_)}});
    if (shadowBackground_ != 0)
        r = apply("CIFilterShadows", r, {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(shadowBackground_)}});
    if (clarityBackground_ != 0)
        r = apply("CIFilterClarity", r, {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(clarityBackground_)}});
    if (highlightBackground_ != 0)
        r = apply("CIFilterHighlights", r,
                  {{"inputScaleForRadius", radiusScale}, {"inputAmount", number(highlightBackground_)}});
    if (redBackground_ != 1 || greenBackground_ != 1 || blueBackground_ != 1) {
        // Each channel is scaled on its own, with alpha kept and no bias. A red factor of 1.5
        // turns 0.8 into 1.2, beyond the normal range, so CropColorValues follows whenever the
        // matrix is used.
        r = apply("CIColorMatrix", r,
                  {{"inputRVector", ci::Filter::vectorValue({redBackground_, 0, 0, 0})},
                   {"inputGVector", ci::Filter::vectorValue({0, greenBackground_, 0, 0})},
                   {"inputBVector", ci::Filter::vectorValue({0, 0, blueBackground_, 0})},
                   {"inputAVector", ci::Filter::vectorValue({0, 0, 0, 1})},
                   {"inputBiasVector", ci::Filter::vectorValue({0, 0, 0, 0})}});
        r = apply("CropColorValues", r, {});
    }
    if (exposureBackground_ != 0)
        r = apply("CIExposureAdjust", r, {{"inputEV", number(exposureBackground_)}});
    if (brightnessBackground_ != 0 || saturationBackground_ != 1 || contrastBackground_ != 1)
        r = apply("CIColorControls", r,
                  {{"inputBrightness", number(brightnessBackground_)},
                   {"inputSaturation", number(saturationBackground_)}, {"inputContrast", number(contrastBackground_)}});
    if (hueBackground_ != 0)
        r = apply("CIHueAdjust", r, {{"inputAngle", number(hueBackground_)}});
    if (blurBackground_ != 0) {
        r = apply("CIGaussianBlur", r, {{"inputRadius", number(blurBackground_ / factor)}});
        r = apply("SetAlpha", r, {{"inputParam1", number(1.0)}});
    }
    // Sharpening has its own filter here, whereas colorizeImage() passes it to noise reduction.
    if (sharpenBackground_ != 0)
        r = apply("CISharpenLuminance", r, {{"inputSharpness", number(sharpenBackground_ / factor)}});
    // The backdrop is black with darkenBackground_ as its alpha, so the amount sets how strongly
    // black wins: 0 would change nothing, 1 would give full black.
    if (darkenBackground_ != 0)
        r = apply("CIDarkenBlendMode", r,
                  {{"inputBackgroundImage", ci::Image::imageWithColor(0, 0, 0, darkenBackground_).toValue()}});
    // Runs on the darkened result, so when both amounts are set neither replaces the other.
    if (lightenBackground_ != 0)
        r = apply("DodgeLighten", r, {{"inputParam1", number(lightenBackground_)}});
    return r;
}
