#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Gradient.h"
#include "platform/appkit/View.h"

#include <optional>
#include <vector>

// The thin strip inside a slider's bar: a gradient from a start to an end colour, or through a
// list of evenly spaced colours, along `angle` (0 left to right, 180 right to left). The
// gradient is rebuilt lazily before drawing after a colour change; without a complete set of
// colours the strip stays empty. Main thread only.
class TKSliderGradientView : public View
{
public:
    explicit TKSliderGradientView(const Rect& frame = Rect());

    const std::optional<Color>& startColor() const { return startColor_; }
    void setStartColor(const Color& color);
    const std::optional<Color>& endColor() const { return endColor_; }
    void setEndColor(const Color& color);
    const std::vector<Color>& colorsArray() const { return colorsArray_; }
    void setColorsArray(std::vector<Color> colors) { colorsArray_ = std::move(colors); }
    // Replaces both single colours with the list.
    void setColors(std::vector<Color> colors);
    double angle() const { return angle_; }
    void setAngle(double angle);
    bool forceColorChange() const { return forceColorChange_; }
    void setForceColorChange(bool force) { forceColorChange_ = force; }
    const std::optional<Gradient>& gradient() const { return gradient_; }
    void setGradient(std::optional<Gradient> gradient) { gradient_ = std::move(gradient); }

    void resetGradient();
    void drawRect(const Rect& dirtyRect) override;

private:
    std::optional<Color> startColor_;
    std::optional<Color> endColor_;
    std::vector<Color> colorsArray_;
    bool forceColorChange_ = false;
    std::optional<Gradient> gradient_;
    double angle_ = 0.0;
};
