#pragma once

// A point in user space: origin at the bottom left, y growing upwards.
struct Point
{
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};
