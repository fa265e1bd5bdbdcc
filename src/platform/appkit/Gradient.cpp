/*
 * Turns a list of colours and stops into a Qt linear gradient and paints it with the painter of
 * the current GraphicsContext. The constructors leave one location per colour, and qGradient
 * relies on that when it pairs the two lists by index. The rectangle and path variants get their
 * axis from axisAcross, while drawFromPointToPoint takes its two points from the caller and cuts
 * the painted area with half-planes. Without a current context or any colours, the draw methods
 * paint nothing.
 */
#include "platform/appkit/Gradient.h"

#include "platform/appkit/GraphicsContext.h"
#include "platform/graphics/BezierPath.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Stands in for infinity in user-space units, so coordinates have to stay well below it.
constexpr double kFar = 1e6;

// The half-plane of points p with (p - origin) · direction >= 0, as a large polygon.
QPainterPath halfPlane(QPointF origin, QPointF direction)
{
    // The direction must have unit length, or the polygon's reach would scale with it. The normal
    // is the direction turned by 90 degrees and runs along the boundary line.
    const QPointF normal(-direction.y(), direction.x());
    QPainterPath path;
    path.moveTo(origin + normal * kFar);
    path.lineTo(origin + normal * kFar + direction * kFar);
    path.lineTo(origin - normal * kFar + direction * kFar);
    path.lineTo(origin - normal * kFar);
    path.closeSubpath();
    return path;
}

// Start and end points that carry the ramp across `rect` at `angleDegrees`.
std::pair<Point, Point> axisAcross(const Rect& rect, double angleDegrees)
{
    const double radians = angleDegrees * M_PI / 180.0;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const Rect r = rect.standardized();
    // Half the rectangle's extent as projected on the axis, so the ramp's ends just touch the
    // outermost corners. A 100 by 50 rectangle gives 50 at 0 degrees, 25 at 90 and about 53 at 45.
    const double half = (r.width() * std::abs(dx) + r.height() * std::abs(dy)) / 2.0;
    return {{r.midX() - dx * half, r.midY() - dy * half}, {r.midX() + dx * half, r.midY() + dy * half}};
}

} // namespace

Gradient::Gradient(const Color& start, const Color& end) : Gradient(std::vector<Color>{start, end})
{
}

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
    : colors_(std::move(colors)), locations_(std::move(locations))
{
    // A list of the wrong length is dropped as a whole, not padded. Three colours then get 0, 0.5
    // and 1; a single colour gets 0, which avoids dividing by zero.
    if (locations_.size() != colors_.size()) {
        locations_.clear();
        for (std::size_t i = 0; i < colors_.size(); ++i)
            locations_.push_back(colors_.size() > 1 ? double(i) / double(colors_.size() - 1) : 0.0);
    }
}

QLinearGradient Gradient::qGradient(Point start, Point end) const
{
    QLinearGradient gradient(QPointF(start.x, start.y), QPointF(end.x, end.y));
    // Qt rejects stops outside 0 to 1, hence the clamp.
    for (std::size_t i = 0; i < colors_.size(); ++i)
        gradient.setColorAt(std::clamp(locations_[i], 0.0, 1.0), colors_[i].qColor());
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

void Gradient::drawFromPointToPoint(Point start, Point end, unsigned options) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || colors_.empty())
        return;
    const QPointF a(start.x, start.y), b(end.x, end.y);
    const QPointF axis = b - a;
    const double length = std::hypot(axis.x(), axis.y());
    QPainterPath area;
    area.addRect(QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar));
    // Coincident points have no direction to divide out, so no half-plane is cut for them.
    // Otherwise each missing option removes the part beyond its end, and with options 0 only the
    // band between the two lines is left.
    if (length > 0.0) {
        const QPointF direction = axis / length;
        if (!(options & DrawsBeforeStartingLocation))
            area = area.intersected(halfPlane(a, direction));
        if (!(options & DrawsAfterEndingLocation))
            area = area.intersected(halfPlane(b, -direction));
    }
    context->painter().fillPath(area, QBrush(qGradient(start, end)));
}

void Gradient::drawInRect(const Rect& rect, double angleDegrees) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || colors_.empty())
        return;
    const auto [start, end] = axisAcross(rect, angleDegrees);
    context->painter().fillRect(GraphicsContext::toQt(rect), QBrush(qGradient(start, end)));
}

void Gradient::drawInBezierPath(const BezierPath& path, double angleDegrees) const
{
    GraphicsContext* context = GraphicsContext::current();
    const auto qtPath = path.quartzPath();
    if (!context || colors_.empty() || !qtPath)
        return;
    // The ramp is measured over the control-point bounds but the fill is limited to the path, so a
    // curve that stays short of its control points shows only part of the ramp.
    const auto [start, end] = axisAcross(path.controlPointBounds(), angleDegrees);
    context->painter().fillPath(*qtPath, QBrush(qGradient(start, end)));
}
