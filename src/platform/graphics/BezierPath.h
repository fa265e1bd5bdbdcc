#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

#include <QPainterPath>
#include <array>
#include <optional>
#include <vector>

// A path of move, line, cubic curve and close elements in user space (y up), kept as its
// element list so that single elements can be read and changed: the lasso pulls its rubber-band
// segment back with removeLastPoint() before adding the pointer's new position. A value type;
// confined to one thread at a time.
class BezierPath
{
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };

    // A curve holds its two control points and then its end point; move and line hold one
    // point, close none.
    struct Element
    {
        ElementType type = ElementType::MoveTo;
        std::array<Point, 3> points{};

        int pointCount() const;
        // The point where the element ends (the start of the subpath for a close element is
        // not known to it: its own points are empty).
        Point associatedPoint() const { return points[pointCount() > 0 ? pointCount() - 1 : 0]; }

        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveToPoint(Point point);
    // Line and curve elements without a current point start a subpath at their first point.
    void lineToPoint(Point point);
    void curveToPointControlPoint1ControlPoint2(Point end, Point control1, Point control2);
    void closePath();
    void removeAllPoints() { elements_.clear(); }

    bool isEmpty() const { return elements_.empty(); }
    int elementCount() const { return int(elements_.size()); }
    const Element& elementAtIndex(int index) const { return elements_.at(std::size_t(index)); }
    const std::vector<Element>& elements() const { return elements_; }
    // The end point of the last element; nullopt for an empty path.
    std::optional<Point> currentPoint() const;
    // The smallest rectangle holding every point, control points included; zero when empty.
    Rect controlPointBounds() const;

    // The same elements as a painter path (in the same y-up coordinates); nullopt when the path
    // has no elements.
    std::optional<QPainterPath> quartzPath() const;
    // Collapses the last segment onto the point before it: the last element now ends where the
    // next-to-last one ended, and the element count stays. A path of fewer than two elements
    // is emptied. A curve takes the point as its end and both control points, so it becomes
    // straight; a close element, which has no point, is left as it is.
    void removeLastPoint();

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

private:
    std::vector<Element> elements_;
};
