/*
 * Checks how a path's elements change when its last point is removed, and how they carry over to a
 * Qt painter path. The tests build their paths from straight segments with a shared helper, add a
 * curve where one is needed, then compare element types and points one by one.
 */
#include "platform/graphics/BezierPath.h"

#include <gtest/gtest.h>

namespace {

using Type = BezierPath::ElementType;

// The first point must open the subpath with a move, and the later ones become lines; an empty
// list gives an empty path.
BezierPath polyline(std::initializer_list<Point> points)
{
    BezierPath path;
    bool first = true;
    for (Point p : points) {
        if (first)
            path.moveToPoint(p);
        else
            path.lineToPoint(p);
        first = false;
    }
    return path;
}

TEST(BezierPathTest, RemoveLastPointCollapsesTheLastSegmentAndKeepsTheCount)
{
    BezierPath path = polyline({{0, 0}, {10, 0}, {10, 5}});
    // The end point (10, 5) falls back onto (10, 0), leaving a line of zero length in place of a
    // removed element.
    path.removeLastPoint();

    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(path.elementAtIndex(0).type, Type::MoveTo);
    EXPECT_EQ(path.elementAtIndex(1).associatedPoint(), (Point{10, 0}));
    EXPECT_EQ(path.elementAtIndex(2).type, Type::LineTo);
    EXPECT_EQ(path.elementAtIndex(2).associatedPoint(), (Point{10, 0}));

    // The lasso then adds the pointer's new position after the collapsed segment.
    path.lineToPoint({12, 7});
    EXPECT_EQ(path.currentPoint(), (Point{12, 7}));
}

// With no previous point to collapse onto, a lone move is dropped altogether, and an empty path
// stays empty.
TEST(BezierPathTest, RemoveLastPointEmptiesPathsOfFewerThanTwoElements)
{
    BezierPath single = polyline({{3, 4}});
    single.removeLastPoint();
    EXPECT_TRUE(single.isEmpty());

    BezierPath empty;
    empty.removeLastPoint();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(BezierPathTest, RemoveLastPointStraightensATrailingCurveOntoThePreviousPoint)
{
    BezierPath path = polyline({{0, 0}, {4, 0}});
    path.curveToPointControlPoint1ControlPoint2({8, 8}, {5, 1}, {7, 3});
    path.removeLastPoint();

    ASSERT_EQ(path.elementCount(), 3);
    const auto& curve = path.elementAtIndex(2);
    EXPECT_EQ(curve.type, Type::CurveTo);
    // Both control points and the end point move to (4, 0), the end of the element before, so
    // nothing of the old curve shape remains.
    for (Point p : curve.points)
        EXPECT_EQ(p, (Point{4, 0}));
}

TEST(BezierPathTest, QuartzPathHasTheSameElements)
{
    // An empty path yields no painter path at all, not an empty one.
    EXPECT_FALSE(BezierPath().quartzPath().has_value());

    BezierPath path = polyline({{0, 0}, {10, 0}});
    path.curveToPointControlPoint1ControlPoint2({10, 10}, {12, 2}, {12, 8});
    path.closePath();
    const auto painterPath = path.quartzPath();
    ASSERT_TRUE(painterPath.has_value());

    ASSERT_EQ(painterPath->elementCount(), 6); // move, line, curve (3 entries), line back to start
    EXPECT_TRUE(painterPath->elementAt(0).isMoveTo());
    EXPECT_TRUE(painterPath->elementAt(1).isLineTo());
    EXPECT_TRUE(painterPath->elementAt(2).isCurveTo());
    // The curve fills entries 2 to 4, its two control points first, so its end point (10, 10) is
    // entry 4.
    EXPECT_EQ(QPointF(painterPath->elementAt(4)), QPointF(10, 10));
    EXPECT_EQ(QPointF(painterPath->elementAt(5)), QPointF(0, 0));
}

} // namespace
