#pragma once

#include <cmath>

// A width and height in points or pixels.
struct Size
{
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return width <= 0.0 || height <= 0.0; }
    // Whole pixels: each side truncated toward zero (an extent of 10.7 x 5.2 is 10 x 5).
    Size truncated() const { return {std::trunc(width), std::trunc(height)}; }
    // Each side rounded to single precision, as sizes kept in 32-bit floats are.
    Size singlePrecision() const { return {double(float(width)), double(float(height))}; }

    friend bool operator==(const Size&, const Size&) = default;
};
