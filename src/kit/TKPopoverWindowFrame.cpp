/*
 * Computes the geometry of a popover bubble and paints it. Border, arrow room and margin are taken
 * off a frame to get the content rectangle, and added back to get the frame, so the two
 * conversions must stay mirror images. Drawing starts from the bounds, derives the content
 * rectangle, and builds one closed path around it, clockwise from the top left with y growing
 * upwards. The arrow is added on the way, at the point the path has reached, so its shape relies
 * on that direction.
 */
#include "kit/TKPopoverWindowFrame.h"

#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Picture.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// Control-point distance of a cubic quarter circle, as a fraction of its radius.
constexpr double kQuarterCircle = 0.5522847498;

// A line towards `corner` up to where an arc of `radius` starts, then that arc to the point
// `radius` away from the corner towards `towards` (the corners here are all right angles).
void appendArcThroughCorner(BezierPath& path, Point corner, Point towards, double radius)
{
    // On an empty path the corner stands in for the start, and unit() then gives a zero vector
    // instead of dividing by zero.
    const Point from = path.currentPoint().value_or(corner);
    auto unit = [](Point a, Point b) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        return length > 0 ? Point{dx / length, dy / length} : Point{0, 0};
    };
    const Point in = unit(corner, from);
    const Point out = unit(corner, towards);
    // For a corner at (100, 50) reached from the left and left downwards with radius 8, the arc
    // runs from (92, 50) to (100, 42), with control points about 4.42 from each end towards the
    // corner.
    const Point start{corner.x + in.x * radius, corner.y + in.y * radius};
    const Point end{corner.x + out.x * radius, corner.y + out.y * radius};
    path.lineToPoint(start);
    const double k = kQuarterCircle;
    path.curveToPointControlPoint1ControlPoint2(end, {start.x + (corner.x - start.x) * k, start.y + (corner.y - start.y) * k},
                                                {end.x + (corner.x - end.x) * k, end.y + (corner.y - end.y) * k});
}

} // namespace

TKPopoverWindowFrame::ArrowSide TKPopoverWindowFrame::arrowSide(int position)
{
    // Room and size depend on the side alone, so moving the arrow along the same edge leaves the
    // frame size unchanged.
    switch (position) {
    case 0: case 4: case 5: return ArrowSide::Right;
    case 1: case 10: case 11: return ArrowSide::Top;
    case 2: case 6: case 7: return ArrowSide::Left;
    case 3: case 8: case 9: return ArrowSide::Bottom;
    default: return ArrowSide::None;
    }
}

TKPopoverWindowFrame::TKPopoverWindowFrame(const Rect& frame)
    : View(frame), backgroundColor_(Color::patternImage(Picture::imageNamed("popover_pattern")))
{
}

Rect TKPopoverWindowFrame::contentRectForFrameRect(const Rect& frameRect) const
{
    // A 208 by 124 frame with a left arrow and default measures shrinks to (2, 2, 204, 120), then
    // to (18, 2, 188, 120) for the arrow, and ends as (20, 4, 184, 116) after the margin.
    Rect r = frameRect.insetBy(borderWidth_, borderWidth_);
    const double a = arrowHeight_ + distance_;
    switch (arrowSide(popoverPosition_)) {
    case ArrowSide::Top: r.size.height -= a; break;
    case ArrowSide::Left: r.origin.x += a; r.size.width -= a; break;
    case ArrowSide::Bottom: r.origin.y += a; r.size.height -= a; break;
    case ArrowSide::Right: r.size.width -= a; break;
    case ArrowSide::None: break;
    }
    return r.insetBy(viewMargin_, viewMargin_);
}

Rect TKPopoverWindowFrame::frameRectForContentRect(const Rect& contentRect) const
{
    // Undoes contentRectForFrameRect step by step. For a content rectangle at the origin the
    // result has a negative origin, so a caller that wants a window size uses just the size.
    Rect r = contentRect.insetBy(-viewMargin_, -viewMargin_);
    const double a = arrowHeight_ + distance_;
    switch (arrowSide(popoverPosition_)) {
    case ArrowSide::Top: r.size.height += a; break;
    case ArrowSide::Left: r.origin.x -= a; r.size.width += a; break;
    case ArrowSide::Bottom: r.origin.y -= a; r.size.height += a; break;
    case ArrowSide::Right: r.size.width += a; break;
    case ArrowSide::None: break;
    }
    return r.insetBy(-borderWidth_, -borderWidth_);
}

Point TKPopoverWindowFrame::attachmentPointForRect(const Rect& rect) const
{
    const double x = rect.origin.x;
    const double y = rect.origin.y;
    const double w = rect.size.width;
    const double h = rect.size.height;
    // How far a near arrow's anchor sits from the corner.
    double g = 2.0 * borderWidth_ + arrowHeight_ / 2.0;
    // With the default measures g is 12, and 20 with the radius added; position 11 on a 208 by 124
    // frame then gives (20, 124).
    if (drawRoundCornerBesideArrow_)
        g += cornerRadius_;
    switch (popoverPosition_) {
    case 0: return {x + w, y + h / 2};
    case 1: return {x + w / 2, y + h};
    case 2: return {x, y + h / 2};
    case 3: return {x + w / 2, y};
    case 4: return {x + w, y + g};
    case 5: return {x + w, y + h - g};
    case 6: return {x, y + g};
    case 7: return {x, y + h - g};
    case 8: return {x + w - g, y};
    case 9: return {x + g, y};
    case 10: return {x + w - g, y + h};
    case 11: return {x + g, y + h};
    default: return {0, 0};
    }
}

void TKPopoverWindowFrame::drawRect(const Rect& dirtyRect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // Paired with the restore at the end, so the clip does not affect later drawing.
    context->saveGraphicsState();
    context->clipToRect(dirtyRect);
    const BezierPath path = popoverFramePathForContentRect(contentRectForFrameRect(bounds()));
    context->fillPath(path, backgroundColor_);
    // The border is stroked after the fill so that it lies on top. Zero width must be skipped,
    // because a QPen of width 0 still draws a one-pixel line.
    if (const auto qtPath = path.quartzPath(); qtPath && borderWidth_ > 0) {
        QPen pen(borderColor_.qBrush(context->isFlipped()), borderWidth_);
        // A mitred join would push the stroke past the arrow's sharp tip; a round one reaches just
        // half the border width beyond it.
        pen.setJoinStyle(Qt::RoundJoin);
        context->painter().setRenderHint(QPainter::Antialiasing);
        context->painter().strokePath(*qtPath, pen);
    }
    context->restoreGraphicsState();
}

void TKPopoverWindowFrame::appendArrowToPath(BezierPath& path) const
{
    if (!drawsArrow_)
        return;
    const auto current = path.currentPoint();
    if (!current)
        return;
    // The current point is the first base corner in the path's direction, and the arrow ends at
    // the second. On top, from (94, 107) with width 20 and height 16, it goes to the tip (104,
    // 123) and back down to (114, 107).
    const Point p = *current;
    const double aw = arrowWidth_;
    const double ah = arrowHeight_;
    switch (arrowSide(popoverPosition_)) {
    case ArrowSide::Top:
        path.lineToPoint({p.x + aw / 2, p.y + ah});
        path.lineToPoint({p.x + aw, p.y});
        break;
    case ArrowSide::Left:
        path.lineToPoint({p.x - ah, p.y + aw / 2});
        path.lineToPoint({p.x, p.y + aw});
        break;
    case ArrowSide::Bottom:
        path.lineToPoint({p.x - aw / 2, p.y - ah});
        path.lineToPoint({p.x - aw, p.y});
        break;
    case ArrowSide::Right:
        path.lineToPoint({p.x + ah, p.y - aw / 2});
        path.lineToPoint({p.x, p.y - aw});
        break;
    case ArrowSide::None: break;
    }
}

BezierPath TKPopoverWindowFrame::popoverFramePathForContentRect(const Rect& contentRect) const
{
    // The path is the centre line of the border, so half the width lies on each side. A content
    // rectangle (4, 4, 200, 100) with margin 2 and border 2 grows by 3 to (1, 1, 206, 106).
    const double grow = viewMargin_ + borderWidth_ / 2.0;
    const Rect r = contentRect.insetBy(-grow, -grow);
    const double radius = cornerRadius_;
    const double aw = arrowWidth_;
    const int position = popoverPosition_;
    // A corner stays square when a near arrow sits beside it, unless asked to round it too.
    auto rounded = [&](int nearA, int nearB) {
        return radius > 0 && (drawRoundCornerBesideArrow_ || (position != nearA && position != nearB));
    };
    // The two numbers are the positions that put an arrow next to this corner, one on each of the
    // edges that meet there.
    const bool topLeft = rounded(7, 11);
    const bool topRight = rounded(5, 10);
    const bool bottomRight = rounded(4, 8);
    const bool bottomLeft = rounded(6, 9);
    const double left = r.minX();
    const double right = r.maxX();
    const double top = r.maxY();
    const double bottom = r.minY();

    BezierPath path;
    // Starts just past the top left corner, where the last arc ends, so the outline meets itself.
    path.moveToPoint({left + (topLeft ? radius : 0), top});

    // Top edge, left to right.
    if (position == 11) {
        appendArrowToPath(path);
    } else if (position == 1) {
        path.lineToPoint({r.midX() - aw / 2, top});
        appendArrowToPath(path);
    } else if (position == 10) {
        // Leaves room for the arrow to end exactly where the corner begins: with the right edge at
        // 207, radius 8 and width 20 it starts at 179 and ends at 199.
        path.lineToPoint({right - (topRight ? radius : 0) - aw, top});
        appendArrowToPath(path);
    }
    if (topRight)
        appendArcThroughCorner(path, {right, top}, {right, bottom}, radius);
    else
        path.lineToPoint({right, top});

    // Right edge, top to bottom.
    if (position == 5) {
        // The path has just left the top right corner, so the arrow starts right there; near the
        // bottom it must instead stop short of the next corner.
        appendArrowToPath(path);
    } else if (position == 0) {
        path.lineToPoint({right, r.midY() + aw / 2});
        appendArrowToPath(path);
    } else if (position == 4) {
        path.lineToPoint({right, bottom + (bottomRight ? radius : 0) + aw});
        appendArrowToPath(path);
    }
    if (bottomRight)
        appendArcThroughCorner(path, {right, bottom}, {left, bottom}, radius);
    else
        path.lineToPoint({right, bottom});

    // Bottom edge, right to left.
    if (position == 8) {
        appendArrowToPath(path);
    } else if (position == 3) {
        // This edge runs right to left, so the arrow starts at its right base corner, half a width
        // past the middle.
        path.lineToPoint({r.midX() + aw / 2, bottom});
        appendArrowToPath(path);
    } else if (position == 9) {
        path.lineToPoint({left + (bottomLeft ? radius : 0) + aw, bottom});
        appendArrowToPath(path);
    }
    if (bottomLeft)
        appendArcThroughCorner(path, {left, bottom}, {left, top}, radius);
    else
        path.lineToPoint({left, bottom});

    // Left edge, bottom to top.
    if (position == 6) {
        appendArrowToPath(path);
    } else if (position == 2) {
        // The path climbs here, so the lower base corner comes first.
        path.lineToPoint({left, r.midY() - aw / 2});
        appendArrowToPath(path);
    } else if (position == 7) {
        path.lineToPoint({left, top - (topLeft ? radius : 0) - aw});
        appendArrowToPath(path);
    }
    if (topLeft)
        appendArcThroughCorner(path, {left, top}, {right, top}, radius);
    else
        path.lineToPoint({left, top});
    // Joins the end to the starting point, so the stroke has a proper join there instead of two
    // loose ends.
    path.closePath();
    return path;
}
