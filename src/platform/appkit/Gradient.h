#pragma once

#include "platform/appkit/Color.h"
#include "platform/graphics/Rect.h"

#include <vector>

class BezierPath;
class QLinearGradient;

// A linear colour ramp drawn into the current GraphicsContext.
class Gradient
{
public:
    enum DrawingOption : unsigned {
        DrawsBeforeStartingLocation = 1,
        DrawsAfterEndingLocation = 2,
    };

    Gradient(const Color& start, const Color& end);
    // Locations in [0, 1], one per colour; evenly spaced when empty.
    Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<double>& locations() const { return locations_; }

    // Paints the current clip between the lines through `start` and `end` square to the axis,
    // and beyond them as the options say.
    void drawFromPointToPoint(Point start, Point end, unsigned options = 0) const;
    // Fills `rect` along `angleDegrees` (0 left to right, 90 bottom to top, y up).
    void drawInRect(const Rect& rect, double angleDegrees) const;
    void drawInBezierPath(const BezierPath& path, double angleDegrees) const;

    QLinearGradient qGradient(Point start, Point end) const;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
};
