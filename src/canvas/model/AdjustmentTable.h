#pragma once

#include "canvas/model/PaintAdjustments.h"

#include <array>
#include <cstddef>
#include <string_view>

// Every tone and colour adjustment of the paint canvas, in one list that the tool panel's
// sliders, the canvas's values and the filter chains all read: a value cannot be misspelt, and
// the panel's neutral position always sends the value that leaves the filter out.
//
// X(Id, value, Value), one line per adjustment: the AdjustmentId; the canvas's value (a
// PaintAdjustments member and the canvas's getter) and, capitalised, the end of its setter's
// name. The named forwards of the tool panel (set<Id>), its delegate
// (drawingToolbarController<Id>DidChange) and the canvas (set<Value>) are made from this list.
// clang-format off
#define KELVANE_ADJUSTMENTS(X)                                          \
    /* Whole image (the panel's adjust tab, in its order). */          \
    X(Exposure,              exposure,              Exposure)              \
    X(Brightness,            brightness,            Brightness)            \
    X(Saturation,            saturation,            Saturation)            \
    X(Contrast,              contrast,              Contrast)              \
    X(Hue,                   hue,                   Hue)                   \
    X(Blur,                  blur,                  Blur)                  \
    X(Temperature,           temperature,           Temperature)           \
    X(Tint,                  tint,                  Tint)                  \
    X(Highlight,             highlight,             Highlight)             \
    X(Clarity,               clarity,               Clarity)               \
    X(Sharpen,               sharpen,               Sharpen)               \
    X(Noise,                 noise,                 Noise)                 \
    X(Shadow,                shadowCustomValue,     ShadowCustomValue)     \
    /* Inside the mask (the panel's retouch tab, in its order). */     \
    X(BrightnessBackground,  brightnessBackground,  BrightnessBackground)  \
    X(SaturationBackground,  saturationBackground,  SaturationBackground)  \
    X(HueBackground,         hueBackground,         HueBackground)         \
    X(ClarityBackground,     clarityBackground,     ClarityBackground)     \
    X(ContrastBackground,    contrastBackground,    ContrastBackground)    \
    X(BlurBackground,        blurBackground,        BlurBackground)        \
    X(SharpenBackground,     sharpenBackground,     SharpenBackground)     \
    X(LightenBackground,     lightenBackground,     LightenBackground)     \
    X(DarkenBackground,      darkenBackground,      DarkenBackground)      \
    X(ExposureBackground,    exposureBackground,    ExposureBackground)    \
    X(ShadowBackground,      shadowBackground,      ShadowBackground)      \
    X(TemperatureBackground, temperatureBackground, TemperatureBackground) \
    X(TintBackground,        tintBackground,        TintBackground)        \
    X(HighlightBackground,   highlightBackground,   HighlightBackground)   \
    X(RedBackground,         redBackground,         RedBackground)         \
    X(GreenBackground,       greenBackground,       GreenBackground)       \
    X(BlueBackground,        blueBackground,        BlueBackground)
// clang-format on

enum class AdjustmentId : int {
#define KELVANE_ADJUSTMENT_ID(Id, value, Value) Id,
    KELVANE_ADJUSTMENTS(KELVANE_ADJUSTMENT_ID)
#undef KELVANE_ADJUSTMENT_ID
};

// How a value joins the undo history: a step of its own; part of the drag whose first value
// made the step (a step of its own when that drag is not the last command); or none (the tool
// panel's own starting values).
enum class AdjustmentUndo {
    Step,
    Continue,
    None,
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
// The inverse: the field value of a value the canvas holds.
double adjustmentFieldFromCanvasValue(AdjustmentScale scale, double value);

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
