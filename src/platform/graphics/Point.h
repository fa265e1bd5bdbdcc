#pragma once

// A point in user space: origin at the bottom left, y growing upwards.
struct Point
{
    double x = 0.0;
    double y = 0.0;

    // Each coordinate rounded to single precision, as points kept in 32-bit floats are.
    Point singlePrecision() const { return {double(float(x)), double(float(y))}; }

    friend bool operator==(const Point&, const Point&) = default;
};
