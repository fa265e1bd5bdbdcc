#pragma once

#include "canvas/model/PaintAdjustments.h"

#include <array>
#include <cstddef>
#include <string_view>

// Every tone and colour adjustment of the paint canvas, in one table that the tool panel's
// sliders, the canvas's values and the filter chains all read: a value cannot be misspelt, and
// the panel's neutral position always sends the value that leaves the filter out.
enum class AdjustmentId : int {
    // Whole image (the panel's adjust tab, in its order).
    Exposure,
    Brightness,
    Saturation,
    Contrast,
    Hue,
    Blur,
    Temperature,
    Tint,
    Highlight,
    Clarity,
    Sharpen,
    Noise,
    Shadow,
    // Inside the mask (the panel's retouch tab, in its order).
    BrightnessBackground,
    SaturationBackground,
    HueBackground,
    ClarityBackground,
    ContrastBackground,
    BlurBackground,
    SharpenBackground,
    LightenBackground,
    DarkenBackground,
    ExposureBackground,
    ShadowBackground,
    TemperatureBackground,
    TintBackground,
    HighlightBackground,
    RedBackground,
    GreenBackground,
    BlueBackground,
};

inline constexpr std::size_t kGlobalAdjustmentCount = 13;
inline constexpr std::size_t kInMaskAdjustmentCount = 17;
inline constexpr std::size_t kAdjustmentCount = kGlobalAdjustmentCount + kInMaskAdjustmentCount;

// How a slider's position becomes the value the canvas takes.
enum class AdjustmentScale {
    Plain,    // the position itself
    Contrast, // 3.5 to 4.5 with 4 in the middle becomes 0.875 to 1.5 with 1 in the middle
    Kelvin,   // 0.6 to 1.4 with 1 in the middle becomes 4700 K to 11900 K with 6500 K in the middle
};

struct AdjustmentSpec
{
    AdjustmentId id;
    // The panel's field name; for the in-mask values also the key of the retouch defaults.
    std::string_view fieldName;
    // Inside the mask (retouch) or over the whole image (adjust).
    bool inMask;
    // The canvas's value it drives, and the value that leaves its filter out of the chain.
    double PaintAdjustments::*value;
    double neutral;
    // The filter and the input the value drives.
    std::string_view filter;
    std::string_view parameter;
    // The slider: its range and start in its own positions, the value a double-click restores.
    double minimum;
    double maximum;
    double start;
    double defaultPosition;
    AdjustmentScale scale;
};

// The slider position p as the panel keeps it (contrast mapped, everything else as it is).
double adjustmentFieldFromPosition(AdjustmentScale scale, double p);
// The inverse: where the slider shows a field value.
double adjustmentPositionFromField(AdjustmentScale scale, double field);
// The field value as the canvas takes it (temperature in kelvin, everything else as it is).
double adjustmentCanvasValueFromField(AdjustmentScale scale, double field);

// The table, indexed by AdjustmentId.
const std::array<AdjustmentSpec, kAdjustmentCount>& adjustmentTable();
inline const AdjustmentSpec& adjustmentSpec(AdjustmentId id)
{
    return adjustmentTable()[std::size_t(id)];
}
// The field value of the slider's start position.
double adjustmentFieldStart(AdjustmentId id);
// Whether the canvas value of `id` leaves its filter out.
bool isNeutralAdjustment(const PaintAdjustments& values, AdjustmentId id);
