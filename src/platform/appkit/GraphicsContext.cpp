/*
 * Wraps a QPainter as a drawing context and keeps a per-thread chain of such contexts, linked
 * through previous_. Shapes are passed to Qt in user-space coordinates, and the painter's world
 * transform does any turning over of y. Code that depends on the direction of y asks isFlipped,
 * which reads that transform instead of a stored flag.
 */
#include "platform/appkit/GraphicsContext.h"

#include "platform/appkit/Color.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"

#include <QPainter>
#include <QPainterPath>

namespace {
thread_local GraphicsContext* currentContext = nullptr;
}

// Contexts must be destroyed in the reverse order of their creation on the same thread, since the
// destructor simply puts previous_ back. The painter is held by reference and has to outlive the
// context.
GraphicsContext::GraphicsContext(QPainter& painter) : painter_(painter), previous_(currentContext)
{
    currentContext = this;
}

GraphicsContext::~GraphicsContext()
{
    currentContext = previous_;
}

GraphicsContext* GraphicsContext::current()
{
    return currentContext;
}

void GraphicsContext::setUpPainter(QPainter& painter, double heightPoints, bool flipped, Point origin)
{
    // Qt applies the last call to a point first: the origin is subtracted, then y is turned over,
    // then the height is added. With a height of 100 and origin (10, 20), user point (10, 20)
    // lands at (0, 100) and (10, 50) at (0, 70).
    if (!flipped) {
        painter.translate(0, heightPoints);
        painter.scale(1, -1);
    }
    painter.translate(-origin.x, -origin.y);
}

bool GraphicsContext::isFlipped() const
{
    const QTransform t = painter_.worldTransform();
    // The determinant is negative when the transform mirrors, as scale(1, -1) does. Rotation
    // leaves its sign alone, and two mirrorings cancel out.
    return t.m11() * t.m22() - t.m12() * t.m21() > 0;
}

void GraphicsContext::saveGraphicsState()
{
    painter_.save();
}

void GraphicsContext::restoreGraphicsState()
{
    painter_.restore();
}

void GraphicsContext::drawUpright(const Rect& rect, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    const Rect r = rect.standardized();
    if (isFlipped()) {
        draw(painter_, toQt(r));
        return;
    }
    painter_.save();
    // Moves the origin to the visual top left and turns y over. For a rectangle from y 10 to 30,
    // local y 0 maps to 30 and local y 20 to 10.
    painter_.translate(r.minX(), r.maxY());
    painter_.scale(1, -1);
    draw(painter_, QRectF(0, 0, r.width(), r.height()));
    painter_.restore();
}

// Passing true makes points go through t first and then through the transform already in force, so
// the y setup made earlier still applies.
void GraphicsContext::concatCTM(const AffineTransform& t)
{
    // Qt's row-vector matrix (m11 m12 / m21 m22 / dx dy) is the transpose of the column form.
    painter_.setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    painter_.fillRect(toQt(rect), painter_.brush());
}

void GraphicsContext::strokeRect(const Rect& rect, double lineWidth)
{
    // Saving protects the caller's pen and brush. The brush has to be cleared because drawRect
    // would also fill; the line is centred on the edge, half of it outside.
    painter_.save();
    QPen pen = painter_.pen();
    pen.setWidthF(lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(toQt(rect));
    painter_.restore();
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    // Intersecting can only narrow the clip; to widen it again, restore a state saved earlier.
    painter_.setClipRect(toQt(rect), Qt::IntersectClip);
}

void GraphicsContext::fillPath(const BezierPath& path, const Color& color)
{
    if (const auto qtPath = path.quartzPath())
        painter_.fillPath(*qtPath, color.qBrush(isFlipped()));
}

void GraphicsContext::strokePath(const BezierPath& path, const Color& color, double lineWidth)
{
    const auto qtPath = path.quartzPath();
    if (!qtPath)
        return;
    QPen pen(color.qBrush(isFlipped()), lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.strokePath(*qtPath, pen);
}

void GraphicsContext::clipToPath(const BezierPath& path)
{
    if (const auto qtPath = path.quartzPath())
        painter_.setClipPath(*qtPath, Qt::IntersectClip);
}

QRectF GraphicsContext::toQt(const Rect& rect)
{
    const Rect r = rect.standardized();
    return QRectF(r.minX(), r.minY(), r.width(), r.height());
}
