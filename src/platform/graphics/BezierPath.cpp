/*
 * Records drawing steps as an element list and answers questions from it. How many of an element's
 * three point slots count is decided by pointCount(), on which the bounds, the current point and
 * removeLastPoint() rely. Nothing is cached, so changes to the list show up in the next query or
 * conversion.
 */
#include "platform/graphics/BezierPath.h"

#include <algorithm>

int BezierPath::Element::pointCount() const
{
    switch (type) {
    case ElementType::MoveTo:
    case ElementType::LineTo:
        return 1;
    case ElementType::CurveTo:
        return 3;
    case ElementType::ClosePath:
        break;
    }
    return 0;
}

void BezierPath::moveToPoint(Point point)
{
    elements_.push_back({ElementType::MoveTo, {point, {}, {}}});
}

void BezierPath::lineToPoint(Point point)
{
    // On an empty path the point is added twice, as a move and as a line of zero length, giving
    // two elements.
    if (elements_.empty())
        moveToPoint(point);
    elements_.push_back({ElementType::LineTo, {point, {}, {}}});
}

void BezierPath::curveToPointControlPoint1ControlPoint2(Point end, Point control1, Point control2)
{
    // The curve then starts at its first control point, since no earlier point exists.
    if (elements_.empty())
        moveToPoint(control1);
    // The end point comes first in the parameters but last in storage, where associatedPoint()
    // looks for it.
    elements_.push_back({ElementType::CurveTo, {control1, control2, end}});
}

void BezierPath::closePath()
{
    if (!elements_.empty())
        elements_.push_back({ElementType::ClosePath, {}});
}

std::optional<Point> BezierPath::currentPoint() const
{
    // Close elements have no point and are skipped, so after a close this answers where the last
    // segment ended, not where the subpath began.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
        if (it->pointCount() > 0)
            return it->associatedPoint();
    return std::nullopt;
}

Rect BezierPath::controlPointBounds() const
{
    // Until a point has been seen the zeros are placeholders; taking them into min and max would
    // stretch the bounds to the origin. Points (5, 5) and (8, 9) give origin (5, 5) and size 3 by
    // 4.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Element& element : elements_) {
        for (int i = 0; i < element.pointCount(); ++i) {
            const Point p = element.points[std::size_t(i)];
            minX = any ? std::min(minX, p.x) : p.x;
            minY = any ? std::min(minY, p.y) : p.y;
            maxX = any ? std::max(maxX, p.x) : p.x;
            maxY = any ? std::max(maxY, p.y) : p.y;
            any = true;
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

std::optional<QPainterPath> BezierPath::quartzPath() const
{
    if (elements_.empty())
        return std::nullopt;
    QPainterPath path;
    for (const Element& element : elements_) {
        const auto& p = element.points;
        switch (element.type) {
        case ElementType::MoveTo:
            path.moveTo(p[0].x, p[0].y);
            break;
        case ElementType::LineTo:
            path.lineTo(p[0].x, p[0].y);
            break;
        case ElementType::CurveTo:
            path.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case ElementType::ClosePath:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

void BezierPath::removeLastPoint()
{
    const std::size_t count = elements_.size();
    if (count < 2) {
        elements_.clear();
        return;
    }
    const Element& previous = elements_[count - 2];
    Element& last = elements_[count - 1];
    // A close element on either side leaves the path alone: it has no point to move or to fall
    // back on.
    if (previous.pointCount() == 0 || last.pointCount() == 0)
        return;
    // Filling all three slots covers lines and curves alike. After move (0, 0), line (4, 4), line
    // (9, 9), the last line ends at (4, 4) and the count stays 3.
    last.points.fill(previous.associatedPoint());
}
