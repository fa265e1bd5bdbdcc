#pragma once

#include "platform/appkit/View.h"

// The determinate bar of the erase progress panel: a "progress" track and a "progress_..._fill"
// fill, both three-part images; the fill is at least 23 points wide once there is progress.
class NGProgressBar : public View
{
public:
    explicit NGProgressBar(const Rect& frame = Rect());

    double doubleValue() const { return doubleValue_; }
    // Redraws.
    void setDoubleValue(double value);
    // These two do not redraw by themselves.
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }

    // The fill's width for the current values; 0 draws no fill.
    double fillWidth() const;

    void drawRect(const Rect& dirtyRect) override;

private:
    double minValue_ = 0.0;
    double maxValue_ = 100.0;
    double doubleValue_ = 0.0;
};
