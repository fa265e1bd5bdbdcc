#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

// Maps (x, y) to (a x + c y + tx, b x + d y + ty). Angles are in radians, counter-clockwise
// positive in the y-up coordinate system.
struct AffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }

    // this followed by other (the platform's "concat" order: apply this first).
    AffineTransform concat(const AffineTransform& other) const;
    // Each of these applies the new step first, then this transform, as a drawing
    // context's translate/scale/rotate do.
    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // Answers this transform unchanged when it cannot be inverted.
    AffineTransform inverted() const;
    bool isInvertible() const;
    double determinant() const { return a * d - b * c; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};
