#pragma once

#include "platform/appkit/View.h"

class ImageView;

// A three-knob levels slider (black point, white point, midtone) meant to sit under a
// histogram. Values run from 0 to 1; the midtone is a fraction of the span between the others.
class HistogramSlider : public View
{
public:
    static constexpr double kKnobWidth = 22;
    static constexpr double kKnobHeight = 72;

    explicit HistogramSlider(const Rect& frame = Rect());

    double leftKnobValue() const { return leftKnobValue_; }
    void setLeftKnobValue(double value) { leftKnobValue_ = value; }
    double rightKnobValue() const { return rightKnobValue_; }
    void setRightKnobValue(double value) { rightKnobValue_ = value; }
    double centerKnobValue() const { return centerKnobValue_; }
    void setCenterKnobValue(double value) { centerKnobValue_ = value; }

    ImageView* leftKnob() const { return leftKnob_; }
    ImageView* rightKnob() const { return rightKnob_; }
    ImageView* centerKnob() const { return centerKnob_; }
    ImageView* selectedKnob() const { return selectedKnob_; }

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

    // The selected knob's value for a pointer at x (slider coordinates).
    double valueForXPosition(double x) const;
    void setSelectedKnobValue(double value);
    void validateKnobPositionsAnimated(bool animated);

private:
    ImageView* selectedKnob_ = nullptr;
    ImageView* leftKnob_ = nullptr;
    ImageView* rightKnob_ = nullptr;
    ImageView* centerKnob_ = nullptr;
    double leftKnobValue_ = 0.0;
    double rightKnobValue_ = 1.0;
    double centerKnobValue_ = 0.5;
};

// Holds a levels slider along its bottom third.
class HistogramView : public View
{
public:
    explicit HistogramView(const Rect& frame = Rect());
    HistogramSlider* histogramSlider() const { return histogramSlider_; }

private:
    HistogramSlider* histogramSlider_ = nullptr;
};
