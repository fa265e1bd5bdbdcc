#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

struct AffineTransform;

// An origin and a size, y up. A negative width or height is allowed; standardized() makes
// both non-negative and every query below works on the standardized rectangle.
struct Rect
{
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) * 0.5; }
    double midY() const { return (minY() + maxY()) * 0.5; }
    double width() const;
    double height() const;

    // Empty when its width or height is zero (or it is null).
    bool isEmpty() const;
    // The null rectangle answers intersection() of disjoint rectangles.
    bool isNull() const { return null_; }
    static Rect null();

    Rect standardized() const;
    // The smallest rectangle with integral origin and size that contains this one.
    Rect integral() const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    bool intersects(const Rect& other) const { return !intersection(other).isNull(); }
    // The bounding box of the four transformed corners.
    Rect applying(const AffineTransform& t) const;

    friend bool operator==(const Rect& a, const Rect& b)
    {
        return a.null_ == b.null_ && a.origin == b.origin && a.size == b.size;
    }

private:
    bool null_ = false;
};
