/*
 * Holds one row per adjustment, tying a value in PaintAdjustments to its filter, parameter and
 * slider range, and converts between three kinds of number. A slider position becomes a field
 * through the contrast conversion, and a field becomes the stored canvas value through the kelvin
 * conversion; on other scales the number passes through unchanged. Two compile-time checks hold
 * the rows to the order of the ids and of the named list, so a new adjustment has to take the same
 * place in all three.
 */
#include "canvas/model/AdjustmentTable.h"

namespace {

using P = PaintAdjustments;
using S = AdjustmentScale;
using Id = AdjustmentId;
// Neutral values in the table are in stored units, kelvin for temperature, while min, max, start
// and default are slider positions. That is why contrast starts at 4 beside a neutral factor; the
// two columns cannot be compared without converting.
constexpr double kKelvin = PaintAdjustments::kNeutralTemperature;
constexpr double kOne = PaintAdjustments::kNeutralFactor;

// clang-format off
constexpr std::array<AdjustmentSpec, kAdjustmentCount> kTable{{
    // id                       field                     in mask value                       neutral  filter                       parameter              min    max   start default scale
    {Id::Exposure,              "_exposure",              false, &P::exposure,              0,       "CIExposureAdjust",          "inputEV",             -0.66, 0.66, 0,    0,    S::Plain},
    {Id::Brightness,            "_brightness",            false, &P::brightness,            0,       "CIColorControls",           "inputBrightness",     -0.25, 0.25, 0,    0,    S::Plain},
    {Id::Saturation,            "_saturation",            false, &P::saturation,            kOne,    "CIColorControls",           "inputSaturation",     0,     2,    1,    1,    S::Plain},
    {Id::Contrast,              "_constrast",             false, &P::contrast,              kOne,    "CIColorControls",           "inputContrast",       3.5,   4.5,  4,    4,    S::Contrast},
    {Id::Hue,                   "_hue",                   false, &P::hue,                   0,       "CIHueAdjust",               "inputAngle",          -3.14, 3.14, 0,    0,    S::Plain},
    {Id::Blur,                  "_blur",                  false, &P::blur,                  0,       "CIGaussianBlur",            "inputRadius",         0,     14,   0,    0,    S::Plain},
    {Id::Temperature,           "_temperature",           false, &P::temperature,           kKelvin, "CIFilterColorTemperature",  "inputTargetNeutral",  0.6,   1.4,  1,    1,    S::Kelvin},
    {Id::Tint,                  "_tint",                  false, &P::tint,                  kOne,    "CIFilterColorTemperature",  "tintValue",           0.8,   1.2,  1,    1,    S::Plain},
    {Id::Highlight,             "_highlight",             false, &P::highlight,             0,       "CIFilterHighlights",        "inputAmount",         0,     0.3,  0,    0,    S::Plain},
    {Id::Clarity,               "_clarity",               false, &P::clarity,               0,       "CIFilterClarity",           "inputAmount",         0,     1,    0,    0,    S::Plain},
    {Id::Sharpen,               "_sharpen",               false, &P::sharpen,               0,       "CINoiseReduction",          "inputSharpness",      0,     2,    0,    0,    S::Plain},
    {Id::Noise,                 "_noise",                 false, &P::noise,                 0,       "CINoiseReduction",          "inputNoiseLevel",     0,     0.1,  0,    0,    S::Plain},
    {Id::Shadow,                "_shadow",                false, &P::shadowCustomValue,     0,       "CIFilterShadows",           "inputAmount",         0,     0.75, 0,    0,    S::Plain},
    {Id::BrightnessBackground,  "_brightnessBackground",  true,  &P::brightnessBackground,  0,       "CIColorControls",           "inputBrightness",     -0.04, 0.04, 0,    0,    S::Plain},
    {Id::SaturationBackground,  "_saturationBackground",  true,  &P::saturationBackground,  kOne,    "CIColorControls",           "inputSaturation",     0,     2,    1,    1,    S::Plain},
    {Id::HueBackground,         "_hueBackground",         true,  &P::hueBackground,         0,       "CIHueAdjust",               "inputAngle",          -3.14, 3.14, 0,    0,    S::Plain},
    {Id::ClarityBackground,     "_clarityBackground",     true,  &P::clarityBackground,     0,       "CIFilterClarity",           "inputAmount",         0,     1,    0,    0,    S::Plain},
    {Id::ContrastBackground,    "_constrastBackground",   true,  &P::contrastBackground,    kOne,    "CIColorControls",           "inputContrast",       3.5,   4.5,  4,    4,    S::Contrast},
    {Id::BlurBackground,        "_blurBackground",        true,  &P::blurBackground,        0,       "CIGaussianBlur",            "inputRadius",         0,     14,   0,    0,    S::Plain},
    {Id::SharpenBackground,     "_sharpenBackground",     true,  &P::sharpenBackground,     0,       "CISharpenLuminance",        "inputSharpness",      0,     2,    0,    0,    S::Plain},
    {Id::LightenBackground,     "_lightenBackground",     true,  &P::lightenBackground,     0,       "DodgeLighten",              "inputParam1",         0,     0.3,  0,    0,    S::Plain},
    {Id::DarkenBackground,      "_darkenBackground",      true,  &P::darkenBackground,      0,       "CIDarkenBlendMode",         "inputBackgroundImage",0,     0.7,  0,    0,    S::Plain},
    // The local exposure starts brighter than neutral; a double-click brings it to neutral.
    {Id::ExposureBackground,    "_exposureBackground",    true,  &P::exposureBackground,    0,       "CIExposureAdjust",          "inputEV",             -0.66, 0.66, 0.25, 0,    S::Plain},
    {Id::ShadowBackground,      "_shadowBackgroud",       true,  &P::shadowBackground,      0,       "CIFilterShadows",           "inputAmount",         0,     0.75, 0,    0,    S::Plain},
    {Id::TemperatureBackground, "_temperatureBackground", true,  &P::temperatureBackground, kKelvin, "CIFilterColorTemperature",  "inputTargetNeutral",  0.6,   1.4,  1,    1,    S::Kelvin},
    {Id::TintBackground,        "_tintBackground",        true,  &P::tintBackground,        kOne,    "CIFilterColorTemperature",  "tintValue",           0.8,   1.2,  1,    1,    S::Plain},
    {Id::HighlightBackground,   "_highlightBackground",   true,  &P::highlightBackground,   0,       "CIFilterHighlights",        "inputAmount",         0,     0.3,  0,    0,    S::Plain},
    {Id::RedBackground,         "_redBackground",         true,  &P::redBackground,         kOne,    "CIColorMatrix",             "inputRVector",        0,     2,    1,    1,    S::Plain},
    {Id::GreenBackground,       "_greenBackground",       true,  &P::greenBackground,       kOne,    "CIColorMatrix",             "inputGVector",        0,     2,    1,    1,    S::Plain},
    {Id::BlueBackground,        "_blueBackground",        true,  &P::blueBackground,        kOne,    "CIColorMatrix",             "inputBVector",        0,     2,    1,    1,    S::Plain},
}};
// clang-format on

constexpr bool tableIsInIdOrder()
{
    // A row out of step with the enumeration would give one adjustment the range and filter of
    // another, so a mismatch stops the build.
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (std::size_t(kTable[i].id) != i)
            return false;
    return true;
}
static_assert(tableIsInIdOrder(), "the adjustment table is indexed by AdjustmentId");

// The list of named forwards and the table drive the same values.
#define KELVANE_ADJUSTMENT_VALUE(Id, value, Value) &P::value,
// Each list entry expands to a member pointer and a comma, giving an array in list order to
// compare with the table's value column.
constexpr double P::*kListedValues[] = {KELVANE_ADJUSTMENTS(KELVANE_ADJUSTMENT_VALUE)};
#undef KELVANE_ADJUSTMENT_VALUE
constexpr bool listMatchesTable()
{
    // Sizes are compared first, because the loop indexes both arrays by the table's size and would
    // run past the end of a shorter list.
    if (std::size(kListedValues) != kTable.size())
        return false;
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].value != kListedValues[i])
            return false;
    return true;
}
static_assert(listMatchesTable(), "KELVANE_ADJUSTMENTS and the table name the same values in the same order");

} // namespace

double adjustmentFieldFromPosition(AdjustmentScale scale, double p)
{
    if (scale != AdjustmentScale::Contrast)
        return p;
    return p <= 4 ? p * 0.25 : p - 3;
}

double adjustmentPositionFromField(AdjustmentScale scale, double field)
{
    if (scale != AdjustmentScale::Contrast)
        return field;
    return field < 1 ? field * 4 : field + 3;
}

// Both slopes reach neutral at field 1: 4500 + 2000 is 6500, and above it 1.2 gives 0.2 * 13500 +
// 6500, which is 9200. Changing a slope or the neutral constant has to keep them joined.
double adjustmentCanvasValueFromField(AdjustmentScale scale, double field)
{
    if (scale != AdjustmentScale::Kelvin)
        return field;
    // Steeper above neutral than below: 0.6 is 4700 K, 1.4 is 11900 K.
    if (field < 1)
        return field * 4500 + 2000;
    if (field > 1)
        return (field - 1) * 13500 + kKelvin;
    // Returns the constant itself and not a computed sum, so the exact comparison in
    // isNeutralAdjustment holds for a slider at the middle.
    return kKelvin;
}

// Inverse of the kelvin conversion, branching on the neutral temperature: 4700 gives 0.6 and 11900
// gives 1.4. A round trip may differ in the last bits, except at neutral, which gives exactly 1.
double adjustmentFieldFromCanvasValue(AdjustmentScale scale, double value)
{
    if (scale != AdjustmentScale::Kelvin)
        return value;
    if (value < kKelvin)
        return (value - 2000) / 4500;
    if (value > kKelvin)
        return (value - kKelvin) / 13500 + 1;
    return 1;
}

const std::array<AdjustmentSpec, kAdjustmentCount>& adjustmentTable()
{
    // The reference is to static data and stays valid; element i is the row whose id is i.
    return kTable;
}

// The result is in field units. Contrast starts at position 4 and gives 1; temperature also gives
// 1, which still has to pass through adjustmentCanvasValueFromField to become kelvin. The local
// exposure gives 0.25, which is not its neutral value.
double adjustmentFieldStart(AdjustmentId id)
{
    const AdjustmentSpec& spec = adjustmentSpec(id);
    return adjustmentFieldFromPosition(spec.scale, spec.start);
}

// Both sides are in stored units, so the values passed in must hold kelvin for temperature, not
// the field near 1.
bool isNeutralAdjustment(const PaintAdjustments& values, AdjustmentId id)
{
    const AdjustmentSpec& spec = adjustmentSpec(id);
    // Exact: a value off neutral by any amount runs its filter.
    return values.*spec.value == spec.neutral;
}
