#pragma once

// A width and height in points or pixels.
struct Size
{
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return width <= 0.0 || height <= 0.0; }

    friend bool operator==(const Size&, const Size&) = default;
};
