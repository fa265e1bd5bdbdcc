#include "canvas/model/PaintAdjustments.h"

#include "canvas/model/AdjustmentTable.h"
#include "filters/CIFilterClarity.h"
#include "filters/CIFilterHighlights.h"
#include "filters/CIFilterShadows.h"
#include "filters/CustomFilterChain.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/FilterFactory.h"

#include <QtDebug>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

using Id = AdjustmentId;

const AdjustmentSpec& spec(Id id)
{
    return adjustmentSpec(id);
}

struct UnavailableFilters
{
    std::mutex mutex;
    std::function<void(std::string_view)> handler;
    std::set<std::string, std::less<>> reported;
};

UnavailableFilters& unavailableFilters()
{
    static UnavailableFilters filters;
    return filters;
}

// A step left out because its filter is missing or made nothing: the picture is not what the
// values say, which the user must be told rather than shown an unchanged photo as adjusted.
void reportUnavailable(std::string_view name)
{
    std::function<void(std::string_view)> handler;
    {
        UnavailableFilters& filters = unavailableFilters();
        std::lock_guard lock(filters.mutex);
        if (!filters.reported.insert(std::string(name)).second)
            return;
        handler = filters.handler;
    }
    qWarning("Paint adjustments: the filter \"%.*s\" is unavailable; its step is left out", int(name.size()),
             name.data());
    if (handler)
        handler(name);
}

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
        std::vector<double> values;
        bool comparable = true;
        for (const auto& [key, value] : inputs) {
            if (auto n = value.number())
                values.push_back(*n);
            else if (auto v = ci::Filter::vectorFromValue(value))
                values.insert(values.end(), v->begin(), v->end());
            else
                comparable = false; // an image: made anew each time, never the same
        }
        made(name, std::move(values), [&](const ci::Image& input) { return apply(name, input, inputs); }, keep,
             comparable);
    }

    // A step whose output `make` builds from the current image; memoized on that image and
    // `values` when `comparable`. `name` tells the memo's steps apart and names the step when it
    // makes nothing (the step is then left out and reported).
    void made(std::string_view name, std::vector<double> values, const std::function<ci::Image(const ci::Image&)>& make,
              bool keep, bool comparable = true)
    {
        ran = true;
        const std::size_t index = index_++;
        if (memo_ && comparable && index < memo_->steps.size()) {
            const ChainMemo::Step& last = memo_->steps[index];
            if (last.name == name && last.input == image && last.values == values) {
                image = last.output;
                return;
            }
        }
        const ci::Image input = image;
        const ci::Image output = make(image);
        if (output.isNull())
            reportUnavailable(name);
        else
            image = keep ? output.imageKeptForReuse() : output;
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
    // The filter's output, or no image when the filter is missing or makes none.
    static ci::Image apply(std::string_view name, const ci::Image& input, Inputs inputs)
    {
        auto filter = ci::FilterFactory::filterWithName(name);
        if (!filter)
            return {};
        filter->setValueForKey(input.toValue(), "inputImage");
        for (const auto& [key, value] : inputs)
            filter->setValueForKey(value, key);
        return filter->outputImage();
    }

    ChainMemo* memo_;
    std::size_t index_ = 0;
};

// The white balance: the temperature and the tint share one filter.
void temperatureStep(Chain& chain, Id temperature, Id tint, const PaintAdjustments& values)
{
    const AdjustmentSpec& t = spec(temperature);
    chain.step(t.filter, {{"inputNeutral", number(t.neutral)},
                          {t.parameter, number(values.*t.value)},
                          {spec(tint).parameter, number(values.*spec(tint).value)}});
}

// A tone step over the layers of a tone source: only the blend runs per pixel.
void toneStepWithLayers(Chain& chain, const AdjustmentSpec& s, const PaintAdjustments& values, const ToneSource& tone)
{
    tone.layers->prepare();
    const Rect extent = tone.base.extent();
    const double amount = values.*s.value;
    using L = ToneLayers::Layer;
    if (s.value == &PaintAdjustments::shadowCustomValue || s.value == &PaintAdjustments::shadowBackground) {
        const ci::Image layer = tone.layers->image(L::ShadowsMask, extent);
        chain.made(s.filter, {amount}, [&](const ci::Image& input) {
            return CIFilterShadows::outputWithLayer(input, layer, amount);
        }, false);
    } else if (s.value == &PaintAdjustments::highlight || s.value == &PaintAdjustments::highlightBackground) {
        const ci::Image layer = tone.layers->image(L::HighlightsMask, extent);
        chain.made(s.filter, {amount}, [&](const ci::Image& input) {
            return CIFilterHighlights::outputWithLayer(input, layer, amount);
        }, false);
    } else {
        chain.made(s.filter, {amount}, [&](const ci::Image& input) {
            const ci::Image highPass = CustomFilterChain::outputOfFilterNamed(
                "HighPassFilter", {{"inputImage", tone.base.toValue()},
                                   {"inputImageSecond", tone.layers->image(L::ClarityBlurred, extent).toValue()}});
            const ci::Image detail = CustomFilterChain::outputOfFilterNamed(
                "ClarityHelper", {{"inputImage", highPass.toValue()},
                                  {"inputImageSecond", tone.layers->image(L::ClarityMask, extent).toValue()}});
            return CIFilterClarity::outputWithLayer(input, detail, amount);
        }, false);
    }
}

void toneStep(Chain& chain, Id id, const PaintAdjustments& values, double sizeFactor, const ToneSource* tone)
{
    if (tone && tone->layers && !tone->base.isNull())
        return toneStepWithLayers(chain, spec(id), values, *tone);
    // The tone filters read wide neighbourhoods. Their blurred layer does not depend on the
    // amount and is kept apart, so moving the slider itself re-renders only the final blend;
    // the blend's pixels are kept too, so that a later slider (or painting the mask) starts
    // from them instead of computing them again.
    const AdjustmentSpec& s = spec(id);
    using Layer = ci::Image (*)(const ci::Image&, double);
    using Blend = ci::Image (*)(const ci::Image&, const ci::Image&, double);
    Layer layerOf = &CIFilterClarity::amountFreeLayer;
    Blend blendOf = &CIFilterClarity::outputWithLayer;
    if (s.value == &PaintAdjustments::shadowCustomValue || s.value == &PaintAdjustments::shadowBackground) {
        layerOf = &CIFilterShadows::amountFreeLayer;
        blendOf = &CIFilterShadows::outputWithLayer;
    } else if (s.value == &PaintAdjustments::highlight || s.value == &PaintAdjustments::highlightBackground) {
        layerOf = &CIFilterHighlights::amountFreeLayer;
        blendOf = &CIFilterHighlights::outputWithLayer;
    }
    const double scale = 1.0 / sizeFactor;
    const double amount = values.*s.value;
    const ci::Image base = chain.image;
    chain.made(s.filter, {scale}, [&](const ci::Image& input) { return layerOf(input, scale); }, /*keep=*/true);
    const ci::Image layer = chain.image;
    chain.image = base;
    if (layer == base)
        return; // no layer: reported, and the step is left out
    chain.made(s.filter, {scale, amount}, [&](const ci::Image& input) { return blendOf(input, layer, amount); },
               /*keep=*/true);
}

// A filter with one input: the value, divided by sizeFactor when it is a size.
void singleStep(Chain& chain, Id id, const PaintAdjustments& values, double sizeFactor = 1)
{
    const AdjustmentSpec& s = spec(id);
    chain.step(s.filter, {{s.parameter, number(values.*s.value / sizeFactor)}});
}

void blurStep(Chain& chain, Id id, const PaintAdjustments& values, double sizeFactor)
{
    singleStep(chain, id, values, sizeFactor);
    chain.step("SetAlpha", {{"inputParam1", number(1.0)}});
}

// Brightness, saturation and contrast share one filter.
void colorControlsStep(Chain& chain, Id brightness, Id saturation, Id contrast, const PaintAdjustments& values)
{
    chain.step(spec(brightness).filter, {{spec(brightness).parameter, number(values.*spec(brightness).value)},
                                         {spec(saturation).parameter, number(values.*spec(saturation).value)},
                                         {spec(contrast).parameter, number(values.*spec(contrast).value)}});
}

} // namespace

ci::Image PaintAdjustments::globalChain(const ci::Image& input, double sizeFactor, ChainMemo* memo,
                                        const ToneSource* tone) const
{
    const auto moved = [this](Id id) { return !isNeutralAdjustment(*this, id); };
    Chain chain(input, memo);
    if (moved(Id::Temperature) || moved(Id::Tint))
        temperatureStep(chain, Id::Temperature, Id::Tint, *this);
    if (moved(Id::Shadow))
        toneStep(chain, Id::Shadow, *this, sizeFactor, tone);
    if (moved(Id::Highlight))
        toneStep(chain, Id::Highlight, *this, sizeFactor, tone);
    if (moved(Id::Clarity))
        toneStep(chain, Id::Clarity, *this, sizeFactor, tone);
    if (exposureChanged)
        singleStep(chain, Id::Exposure, *this);
    if (brightnessSaturationContrastChanged)
        colorControlsStep(chain, Id::Brightness, Id::Saturation, Id::Contrast, *this);
    if (hueChanged)
        singleStep(chain, Id::Hue, *this);
    if (moved(Id::Blur))
        blurStep(chain, Id::Blur, *this, sizeFactor);
    if (!moved(Id::Noise) && !moved(Id::Sharpen) && !chain.ran) {
        chain.finish();
        return input;
    }
    // The last step also runs at 0 and 0 once any earlier one ran.
    chain.step(spec(Id::Noise).filter, {{spec(Id::Noise).parameter, number(noise / sizeFactor)},
                                        {spec(Id::Sharpen).parameter, number(sharpen / sizeFactor)}});
    chain.finish();
    return chain.image;
}

ci::Image PaintAdjustments::inMaskChain(const ci::Image& input, double sizeFactor, ChainMemo* memo,
                                        const ToneSource* tone) const
{
    const auto moved = [this](Id id) { return !isNeutralAdjustment(*this, id); };
    Chain chain(input, memo);
    if (moved(Id::TemperatureBackground) || moved(Id::TintBackground))
        temperatureStep(chain, Id::TemperatureBackground, Id::TintBackground, *this);
    if (moved(Id::ShadowBackground))
        toneStep(chain, Id::ShadowBackground, *this, sizeFactor, tone);
    // Clarity before highlights here, after them in the global chain.
    if (moved(Id::ClarityBackground))
        toneStep(chain, Id::ClarityBackground, *this, sizeFactor, tone);
    if (moved(Id::HighlightBackground))
        toneStep(chain, Id::HighlightBackground, *this, sizeFactor, tone);
    if (moved(Id::RedBackground) || moved(Id::GreenBackground) || moved(Id::BlueBackground)) {
        chain.step(spec(Id::RedBackground).filter,
                   {{spec(Id::RedBackground).parameter, ci::Filter::vectorValue({redBackground, 0, 0, 0})},
                    {spec(Id::GreenBackground).parameter, ci::Filter::vectorValue({0, greenBackground, 0, 0})},
                    {spec(Id::BlueBackground).parameter, ci::Filter::vectorValue({0, 0, blueBackground, 0})},
                    {"inputAVector", ci::Filter::vectorValue({0, 0, 0, 1})},
                    {"inputBiasVector", ci::Filter::vectorValue({0, 0, 0, 0})}});
        chain.step("CropColorValues", {});
    }
    if (moved(Id::ExposureBackground))
        singleStep(chain, Id::ExposureBackground, *this);
    if (moved(Id::BrightnessBackground) || moved(Id::SaturationBackground) || moved(Id::ContrastBackground))
        colorControlsStep(chain, Id::BrightnessBackground, Id::SaturationBackground, Id::ContrastBackground, *this);
    if (moved(Id::HueBackground))
        singleStep(chain, Id::HueBackground, *this);
    if (moved(Id::BlurBackground))
        blurStep(chain, Id::BlurBackground, *this, sizeFactor);
    if (moved(Id::SharpenBackground))
        singleStep(chain, Id::SharpenBackground, *this, sizeFactor);
    if (moved(Id::DarkenBackground))
        chain.step(spec(Id::DarkenBackground).filter,
                   {{spec(Id::DarkenBackground).parameter,
                     ci::Image::imageWithColor(0, 0, 0, darkenBackground).toValue()}});
    if (moved(Id::LightenBackground))
        singleStep(chain, Id::LightenBackground, *this);
    chain.finish();
    return chain.image;
}

void PaintAdjustments::setUnavailableFilterHandler(std::function<void(std::string_view filter)> handler)
{
    UnavailableFilters& filters = unavailableFilters();
    std::lock_guard lock(filters.mutex);
    filters.handler = std::move(handler);
}

bool PaintAdjustments::usesSlowFilters(int mode) const
{
    return (mode == PaintModeAdjust && (shadowCustomValue != 0 || clarity != 0))
        || (mode == PaintModeRetouch && (shadowBackground != 0 || clarityBackground != 0));
}
