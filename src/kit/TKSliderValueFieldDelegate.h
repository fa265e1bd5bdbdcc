#pragma once

// What a slider value box asks of and tells its slider. Every method is required: the box
// builds its limits from the answers and reports each typed and committed number.
class TKSliderValueFieldDelegate
{
public:
    virtual ~TKSliderValueFieldDelegate() = default;
    // A number as the user types it (not clamped yet).
    virtual void textFieldValueWasChangedTo(int intValue) = 0;
    // A number the box committed or clamped to a limit.
    virtual void textFieldValueChangingWasFinished(int intValue) = 0;
    virtual double minValue() const = 0;
    virtual double maxValue() const = 0;
    virtual bool isShowNegativeValue() const = 0;
    virtual bool isShowRealValue() const = 0;
    virtual double curentValue() const = 0;
    virtual unsigned long maxValueRange() const = 0;
};
