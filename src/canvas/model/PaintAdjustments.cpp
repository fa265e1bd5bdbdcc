#include "canvas/model/PaintAdjustments.h"

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/FilterFactory.h"

#include <QtDebug>
#include <initializer_list>
#include <utility>

namespace {

using Inputs = std::initializer_list<std::pair<std::string_view, Value>>;

// A step of a chain: a filter made by name, fed the previous image and the given inputs.
ci::Image apply(std::string_view name, const ci::Image& input, Inputs inputs)
{
    auto filter = ci::FilterFactory::filterWithName(name);
    if (!filter) {
        qWarning("Paint adjustments: no filter \"%.*s\"; the step is left out", int(name.size()), name.data());
        return input;
    }
    filter->setValueForKey(input.toValue(), "inputImage");
    for (const auto& [key, value] : inputs)
        filter->setValueForKey(value, key);
    ci::Image output = filter->outputImage();
    if (output.isNull()) {
        qWarning("Paint adjustments: \"%.*s\" made no image; the step is left out", int(name.size()), name.data());
        return input;
    }
    return output;
}

// Scalar inputs are 32-bit floats made from the doubles.
Value number(double value)
{
    return Value(float(value));
}

ci::Image temperatureStep(const ci::Image& input, double temperature, double tint)
{
    return apply("CIFilterColorTemperature", input,
                 {{"inputNeutral", number(PaintAdjustments::kNeutralTemperature)},
                  {"inputTargetNeutral", number(temperature)},
                  {"tintValue", number(tint)}});
}

ci::Image toneStep(std::string_view name, const ci::Image& input, double amount, double sizeFactor)
{
    return apply(name, input, {{"inputScaleForRadius", number(1.0 / sizeFactor)}, {"inputAmount", number(amount)}});
}

ci::Image blurStep(const ci::Image& input, double radius)
{
    const ci::Image blurred = apply("CIGaussianBlur", input, {{"inputRadius", number(radius)}});
    return apply("SetAlpha", blurred, {{"inputParam1", number(1.0)}});
}

ci::Image colorControlsStep(const ci::Image& input, double brightness, double saturation, double contrast)
{
    return apply("CIColorControls", input,
                 {{"inputBrightness", number(brightness)},
                  {"inputSaturation", number(saturation)},
                  {"inputContrast", number(contrast)}});
}

} // namespace

ci::Image PaintAdjustments::globalChain(const ci::Image& input, double sizeFactor) const
{
    ci::Image r = input;
    bool ran = false;
    const auto step = [&r, &ran](const ci::Image& next) {
        r = next;
        ran = true;
    };
    if (temperature != kNeutralTemperature || tint != kNeutralFactor)
        step(temperatureStep(r, temperature, tint));
    if (shadowCustomValue != 0)
        step(toneStep("CIFilterShadows", r, shadowCustomValue, sizeFactor));
    if (highlight != 0)
        step(toneStep("CIFilterHighlights", r, highlight, sizeFactor));
    if (clarity != 0)
        step(toneStep("CIFilterClarity", r, clarity, sizeFactor));
    if (exposureChanged)
        step(apply("CIExposureAdjust", r, {{"inputEV", number(exposure)}}));
    if (brightnessSaturationContrastChanged)
        step(colorControlsStep(r, brightness, saturation, contrast));
    if (hueChanged)
        step(apply("CIHueAdjust", r, {{"inputAngle", number(hue)}}));
    if (blur != 0)
        step(blurStep(r, blur / sizeFactor));
    if (noise == 0 && sharpen == 0 && !ran)
        return input;
    // The last step also runs at 0 and 0 once any earlier one ran.
    return apply("CINoiseReduction", r,
                 {{"inputNoiseLevel", number(noise / sizeFactor)}, {"inputSharpness", number(sharpen / sizeFactor)}});
}

ci::Image PaintAdjustments::inMaskChain(const ci::Image& input, double sizeFactor) const
{
    ci::Image r = input;
    if (temperatureBackground != kNeutralTemperature || tintBackground != kNeutralFactor)
        r = temperatureStep(r, temperatureBackground, tintBackground);
    if (shadowBackground != 0)
        r = toneStep("CIFilterShadows", r, shadowBackground, sizeFactor);
    // Clarity before highlights here, after them in the global chain.
    if (clarityBackground != 0)
        r = toneStep("CIFilterClarity", r, clarityBackground, sizeFactor);
    if (highlightBackground != 0)
        r = toneStep("CIFilterHighlights", r, highlightBackground, sizeFactor);
    if (redBackground != kNeutralFactor || greenBackground != kNeutralFactor || blueBackground != kNeutralFactor) {
        r = apply("CIColorMatrix", r,
                  {{"inputRVector", ci::Filter::vectorValue({redBackground, 0, 0, 0})},
                   {"inputGVector", ci::Filter::vectorValue({0, greenBackground, 0, 0})},
                   {"inputBVector", ci::Filter::vectorValue({0, 0, blueBackground, 0})},
                   {"inputAVector", ci::Filter::vectorValue({0, 0, 0, 1})},
                   {"inputBiasVector", ci::Filter::vectorValue({0, 0, 0, 0})}});
        r = apply("CropColorValues", r, {});
    }
    if (exposureBackground != 0)
        r = apply("CIExposureAdjust", r, {{"inputEV", number(exposureBackground)}});
    if (brightnessBackground != 0 || saturationBackground != kNeutralFactor || contrastBackground != kNeutralFactor)
        r = colorControlsStep(r, brightnessBackground, saturationBackground, contrastBackground);
    if (hueBackground != 0)
        r = apply("CIHueAdjust", r, {{"inputAngle", number(hueBackground)}});
    if (blurBackground != 0)
        r = blurStep(r, blurBackground / sizeFactor);
    if (sharpenBackground != 0)
        r = apply("CISharpenLuminance", r, {{"inputSharpness", number(sharpenBackground / sizeFactor)}});
    if (darkenBackground != 0)
        r = apply("CIDarkenBlendMode", r,
                  {{"inputBackgroundImage", ci::Image::imageWithColor(0, 0, 0, darkenBackground).toValue()}});
    if (lightenBackground != 0)
        r = apply("DodgeLighten", r, {{"inputParam1", number(lightenBackground)}});
    return r;
}

bool PaintAdjustments::usesSlowFilters(int mode) const
{
    return (mode == PaintModeAdjust && (shadowCustomValue != 0 || clarity != 0))
        || (mode == PaintModeRetouch && (shadowBackground != 0 || clarityBackground != 0));
}
