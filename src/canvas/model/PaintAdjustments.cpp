#include "canvas/model/PaintAdjustments.h"

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/FilterFactory.h"

#include <QtDebug>
#include <initializer_list>
#include <utility>

namespace {

using Inputs = std::initializer_list<std::pair<std::string_view, Value>>;

// Scalar inputs are 32-bit floats made from the doubles.
Value number(double value)
{
    return Value(float(value));
}

// A chain being built: each step is a filter made by name, fed the previous image and the
// given inputs, or taken from the memo when nothing about it changed.
class Chain
{
public:
    Chain(const ci::Image& input, ChainMemo* memo) : image(input), memo_(memo) {}

    void step(std::string_view name, Inputs inputs, bool keep = false)
    {
        ran = true;
        std::vector<double> values;
        bool comparable = memo_ != nullptr;
        for (const auto& [key, value] : inputs) {
            if (auto n = value.number())
                values.push_back(*n);
            else if (auto v = ci::Filter::vectorFromValue(value))
                values.insert(values.end(), v->begin(), v->end());
            else
                comparable = false; // an image: made anew each time, never the same
        }
        const std::size_t index = index_++;
        if (comparable && index < memo_->steps.size()) {
            const ChainMemo::Step& last = memo_->steps[index];
            if (last.name == name && last.input == image && last.values == values) {
                image = last.output;
                return;
            }
        }
        const ci::Image input = image;
        image = apply(name, inputs);
        if (keep)
            image = image.imageKeptForReuse();
        if (memo_) {
            memo_->steps.resize(index);
            memo_->steps.push_back({name, input, std::move(values), image});
        }
    }

    // Drops what the memo holds beyond the steps this run made.
    void finish()
    {
        if (memo_ && memo_->steps.size() > index_)
            memo_->steps.resize(index_);
    }

    ci::Image image;
    bool ran = false;

private:
    ci::Image apply(std::string_view name, Inputs inputs) const
    {
        auto filter = ci::FilterFactory::filterWithName(name);
        if (!filter) {
            qWarning("Paint adjustments: no filter \"%.*s\"; the step is left out", int(name.size()), name.data());
            return image;
        }
        filter->setValueForKey(image.toValue(), "inputImage");
        for (const auto& [key, value] : inputs)
            filter->setValueForKey(value, key);
        ci::Image output = filter->outputImage();
        if (output.isNull()) {
            qWarning("Paint adjustments: \"%.*s\" made no image; the step is left out", int(name.size()), name.data());
            return image;
        }
        return output;
    }

    ChainMemo* memo_;
    std::size_t index_ = 0;
};

void temperatureStep(Chain& chain, double temperature, double tint)
{
    chain.step("CIFilterColorTemperature", {{"inputNeutral", number(PaintAdjustments::kNeutralTemperature)},
                                            {"inputTargetNeutral", number(temperature)},
                                            {"tintValue", number(tint)}});
}

void toneStep(Chain& chain, std::string_view name, double amount, double sizeFactor)
{
    // The tone filters read wide neighbourhoods: their pixels are kept, so that moving a later
    // slider (or painting the mask) starts from them instead of computing them again.
    chain.step(name, {{"inputScaleForRadius", number(1.0 / sizeFactor)}, {"inputAmount", number(amount)}},
               /*keep=*/true);
}

void blurStep(Chain& chain, double radius)
{
    chain.step("CIGaussianBlur", {{"inputRadius", number(radius)}});
    chain.step("SetAlpha", {{"inputParam1", number(1.0)}});
}

void colorControlsStep(Chain& chain, double brightness, double saturation, double contrast)
{
    chain.step("CIColorControls", {{"inputBrightness", number(brightness)},
                                   {"inputSaturation", number(saturation)},
                                   {"inputContrast", number(contrast)}});
}

} // namespace

ci::Image PaintAdjustments::globalChain(const ci::Image& input, double sizeFactor, ChainMemo* memo) const
{
    Chain chain(input, memo);
    if (temperature != kNeutralTemperature || tint != kNeutralFactor)
        temperatureStep(chain, temperature, tint);
    if (shadowCustomValue != 0)
        toneStep(chain, "CIFilterShadows", shadowCustomValue, sizeFactor);
    if (highlight != 0)
        toneStep(chain, "CIFilterHighlights", highlight, sizeFactor);
    if (clarity != 0)
        toneStep(chain, "CIFilterClarity", clarity, sizeFactor);
    if (exposureChanged)
        chain.step("CIExposureAdjust", {{"inputEV", number(exposure)}});
    if (brightnessSaturationContrastChanged)
        colorControlsStep(chain, brightness, saturation, contrast);
    if (hueChanged)
        chain.step("CIHueAdjust", {{"inputAngle", number(hue)}});
    if (blur != 0)
        blurStep(chain, blur / sizeFactor);
    if (noise == 0 && sharpen == 0 && !chain.ran) {
        chain.finish();
        return input;
    }
    // The last step also runs at 0 and 0 once any earlier one ran.
    chain.step("CINoiseReduction",
               {{"inputNoiseLevel", number(noise / sizeFactor)}, {"inputSharpness", number(sharpen / sizeFactor)}});
    chain.finish();
    return chain.image;
}

ci::Image PaintAdjustments::inMaskChain(const ci::Image& input, double sizeFactor, ChainMemo* memo) const
{
    Chain chain(input, memo);
    if (temperatureBackground != kNeutralTemperature || tintBackground != kNeutralFactor)
        temperatureStep(chain, temperatureBackground, tintBackground);
    if (shadowBackground != 0)
        toneStep(chain, "CIFilterShadows", shadowBackground, sizeFactor);
    // Clarity before highlights here, after them in the global chain.
    if (clarityBackground != 0)
        toneStep(chain, "CIFilterClarity", clarityBackground, sizeFactor);
    if (highlightBackground != 0)
        toneStep(chain, "CIFilterHighlights", highlightBackground, sizeFactor);
    if (redBackground != kNeutralFactor || greenBackground != kNeutralFactor || blueBackground != kNeutralFactor) {
        chain.step("CIColorMatrix", {{"inputRVector", ci::Filter::vectorValue({redBackground, 0, 0, 0})},
                                     {"inputGVector", ci::Filter::vectorValue({0, greenBackground, 0, 0})},
                                     {"inputBVector", ci::Filter::vectorValue({0, 0, blueBackground, 0})},
                                     {"inputAVector", ci::Filter::vectorValue({0, 0, 0, 1})},
                                     {"inputBiasVector", ci::Filter::vectorValue({0, 0, 0, 0})}});
        chain.step("CropColorValues", {});
    }
    if (exposureBackground != 0)
        chain.step("CIExposureAdjust", {{"inputEV", number(exposureBackground)}});
    if (brightnessBackground != 0 || saturationBackground != kNeutralFactor || contrastBackground != kNeutralFactor)
        colorControlsStep(chain, brightnessBackground, saturationBackground, contrastBackground);
    if (hueBackground != 0)
        chain.step("CIHueAdjust", {{"inputAngle", number(hueBackground)}});
    if (blurBackground != 0)
        blurStep(chain, blurBackground / sizeFactor);
    if (sharpenBackground != 0)
        chain.step("CISharpenLuminance", {{"inputSharpness", number(sharpenBackground / sizeFactor)}});
    if (darkenBackground != 0)
        chain.step("CIDarkenBlendMode",
                   {{"inputBackgroundImage", ci::Image::imageWithColor(0, 0, 0, darkenBackground).toValue()}});
    if (lightenBackground != 0)
        chain.step("DodgeLighten", {{"inputParam1", number(lightenBackground)}});
    chain.finish();
    return chain.image;
}

bool PaintAdjustments::usesSlowFilters(int mode) const
{
    return (mode == PaintModeAdjust && (shadowCustomValue != 0 || clarity != 0))
        || (mode == PaintModeRetouch && (shadowBackground != 0 || clarityBackground != 0));
}
