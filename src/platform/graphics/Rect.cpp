/*
 * Rectangle geometry in doubles, with edges worked out from origin and size on each call, so a
 * negative width or height describes the same area as its standardized form. Operations that
 * return a rectangle test the null flag before any arithmetic, and their non-null results are
 * standardized. Intersection turns disjoint input into null, while union treats null as nothing to
 * add.
 */
#include "platform/graphics/Rect.h"

#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

bool Rect::isEmpty() const
{
    return null_ || size.width == 0.0 || size.height == 0.0;
}

Rect Rect::null()
{
    // Arithmetic on these infinities can give NaN (infinity minus infinity), so the methods here
    // go by the flag and not by the coordinates.
    Rect r(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0);
    r.null_ = true;
    return r;
}

Rect Rect::standardized() const
{
    if (null_)
        return *this;
    return {minX(), minY(), width(), height()};
}

Rect Rect::integral() const
{
    if (null_)
        return *this;
    // Both edges move outwards: x -0.5 with width 2 spans -0.5 to 1.5 and becomes x -1 with width
    // 3.
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (null_)
        return *this;
    Rect r(minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy);
    // Insetting width 10 by 6 leaves -2 and gives null, whereas 5 leaves a zero width, which is
    // empty but not null.
    return (r.size.width < 0 || r.size.height < 0) ? null() : r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (null_)
        return *this;
    return {minX() + dx, minY() + dy, width(), height()};
}

Rect Rect::intersection(const Rect& o) const
{
    if (null_ || o.null_)
        return null();
    const double x0 = std::max(minX(), o.minX());
    const double y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX());
    const double y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely touch pass this test and give a zero-sized, non-null result, so
    // intersects() is true for them.
    if (x1 < x0 || y1 < y0)
        return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const
{
    if (null_)
        return o.standardized();
    if (o.null_)
        return standardized();
    const double x0 = std::min(minX(), o.minX());
    const double y0 = std::min(minY(), o.minY());
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
}

bool Rect::contains(Point p) const
{
    // Low edges are inside and high edges outside, so a point on the edge between two neighbours
    // belongs to one of them.
    return !null_ && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& o) const
{
    return !null_ && !o.null_ && o.minX() >= minX() && o.maxX() <= maxX() && o.minY() >= minY()
        && o.maxY() <= maxY();
}

Rect Rect::applying(const AffineTransform& t) const
{
    if (null_)
        return *this;
    const Point corners[4] = {t.apply(Point{minX(), minY()}), t.apply(Point{maxX(), minY()}),
                              t.apply(Point{minX(), maxY()}), t.apply(Point{maxX(), maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
