/*
 * Builds icon shapes as painter paths on a 16 by 16 grid whose y grows downward; nothing is
 * painted here. A Glyph carries a path to fill, a path to stroke and a stroke width, and an empty
 * path leaves that part out. The helpers at the top make the basic shapes, which the glyph
 * functions join, cut and turn. Some glyphs start from another one, so a change to magnifier,
 * photo, undo, rotateLeft or flipHorizontal also changes those built on it. No state is kept, so
 * the functions can be called in any order.
 */
#include "Glyphs.h"

#include <QTransform>
#include <cmath>

namespace artwork::glyphs {
namespace {

QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Filling closes an open outline by itself, but stroking does not: without this the last side
    // would be missing from a stroked shape.
    if (closed)
        path.closeSubpath();
    return path;
}

// A new path fills by the odd-even rule, so where two subpaths joined with addPath overlap, the
// overlap becomes a hole. Shapes that overlap and should stay solid are therefore merged with
// united.
QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    else
        path.addRect(QRectF(x, y, w, h));
    return path;
}

// An arc around `centre` from `start` degrees sweeping `sweep` (counter-clockwise positive, y up).
QPainterPath arc(QPointF centre, qreal radius, qreal start, qreal sweep)
{
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Moves to the start of the arc first; arcTo alone would add a straight line from the path's
    // current point, the origin.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    return path;
}

// A filled arrow head with its tip at `tip`, pointing along `degrees` (0 right, 90 down).
QPainterPath head(QPointF tip, qreal degrees, qreal size = 3.2)
{
    // The triangle is built with its tip at the origin. Transform calls apply to points in
    // reverse, so it is turned about its tip first and then moved into place. At the default size
    // the base lies 3.2 behind the tip and is 5.12 wide.
    QTransform turn;
    turn.translate(tip.x(), tip.y());
    turn.rotate(degrees);
    return turn.map(polyline({{0, 0}, {-size, -size * 0.8}, {-size, size * 0.8}}, true));
}

// Angles run counter-clockwise as in arc, hence the minus on the sine: 90 degrees is the top of
// the circle. The angles of head run clockwise instead, so the two cannot be swapped.
QPointF onCircle(QPointF centre, qreal radius, qreal degrees)
{
    const qreal r = degrees * M_PI / 180;
    return {centre.x() + radius * std::cos(r), centre.y() - radius * std::sin(r)};
}

Glyph mirrored(Glyph glyph)
{
    // Maps x to 16 - x and keeps y, so a point at 3 lands at 13. The glyph came by value, so the
    // caller's copy is untouched and the width carries over.
    QTransform flip(-1, 0, 0, 1, 16, 0);
    glyph.fill = flip.map(glyph.fill);
    glyph.stroke = flip.map(glyph.stroke);
    return glyph;
}

} // namespace

Glyph chevronDown() { return {polyline({{2, 5}, {14, 5}, {8, 12}}, true), {}}; }

Glyph cross()
{
    QPainterPath path = line({4, 4}, {12, 12});
    path.addPath(line({12, 4}, {4, 12}));
    return {{}, path, 2};
}

Glyph minus() { return {{}, line({3.5, 8}, {12.5, 8}), 2}; }

Glyph plus()
{
    QPainterPath path = line({3.5, 8}, {12.5, 8});
    path.addPath(line({8, 3.5}, {8, 12.5}));
    return {{}, path, 2};
}

Glyph check() { return {{}, polyline({{3, 8.5}, {6.5, 12}, {13, 4}}), 2.2}; }

Glyph expand()
{
    // The line stops about 1.4 short of both tips, inside the heads, so its blunt ends do not show
    // past the points.
    QPainterPath stroke = line({4, 12}, {12, 4});
    QPainterPath fill = head({13, 3}, -45, 4);
    fill.addPath(head({3, 13}, 135, 4));
    return {fill, stroke, 1.6};
}

Glyph clearCircle()
{
    // The bars cross at the origin and are united so that the crossing stays solid. They are then
    // turned into an X, moved to the centre and cut out of the disc.
    QPainterPath bars = rect(-4, -0.9, 8, 1.8).united(rect(-0.9, -4, 1.8, 8));
    QTransform turn;
    turn.translate(8, 8);
    turn.rotate(45);
    return {circle({8, 8}, 7).subtracted(turn.map(bars)), {}};
}

Glyph dot() { return {circle({8, 8}, 6), {}}; }

Glyph question()
{
    // Sweeps clockwise over the top from 160 to -50 degrees, ending near (10.1, 8.5). The stem
    // continues from there because lineTo starts at the arc's end.
    QPainterPath stroke = arc({8, 6}, 3.2, 160, -210);
    stroke.lineTo(8, 10);
    return {circle({8, 13.2}, 1.2), stroke, 2};
}

Glyph magnifier()
{
    QPainterPath path = circle({6.5, 6.5}, 4.5);
    path.addPath(line({10, 10}, {14, 14}));
    return {{}, path, 2};
}

Glyph zoomIn()
{
    // The added lines are centred on the lens at (6.5, 6.5), so they must move with the circle in
    // magnifier. The thinner stroke leaves more room inside the lens.
    Glyph glyph = magnifier();
    glyph.stroke.addPath(line({4.5, 6.5}, {8.5, 6.5}));
    glyph.stroke.addPath(line({6.5, 4.5}, {6.5, 8.5}));
    glyph.width = 1.6;
    return glyph;
}

Glyph zoomOut()
{
    Glyph glyph = magnifier();
    glyph.stroke.addPath(line({4.5, 6.5}, {8.5, 6.5}));
    glyph.width = 1.6;
    return glyph;
}

Glyph actualSize()
{
    // Spells 1:1, with the two digits stroked and the colon made of two filled dots.
    QPainterPath stroke = polyline({{3, 5}, {4.5, 4}, {4.5, 12}});
    stroke.addPath(polyline({{10.5, 5}, {12, 4}, {12, 12}}));
    QPainterPath fill = circle({7.75, 6.5}, 0.9);
    fill.addPath(circle({7.75, 10}, 0.9));
    return {fill, stroke, 1.6};
}

Glyph fitToScreen()
{
    QPainterPath path = polyline({{2.5, 6}, {2.5, 2.5}, {6, 2.5}});
    path.addPath(polyline({{10, 2.5}, {13.5, 2.5}, {13.5, 6}}));
    path.addPath(polyline({{13.5, 10}, {13.5, 13.5}, {10, 13.5}}));
    path.addPath(polyline({{6, 13.5}, {2.5, 13.5}, {2.5, 10}}));
    return {rect(5.5, 5.5, 5, 5, 1), path, 1.5};
}

Glyph undo()
{
    // Runs clockwise from 150 degrees at the left to -90 at the bottom. The head sits at the
    // starting end, and its 120 degrees, measured clockwise, is the direction in which the arc
    // would continue counter-clockwise there.
    QPainterPath stroke = arc({8.5, 9}, 4.5, 150, -240);
    return {head(onCircle({8.5, 9}, 4.5, 150) + QPointF(-0.3, 0.6), 120, 3.4), stroke, 1.8};
}

Glyph redo() { return mirrored(undo()); }

Glyph sliders()
{
    QPainterPath stroke;
    stroke.addPath(line({2.5, 4}, {13.5, 4}));
    stroke.addPath(line({2.5, 8}, {13.5, 8}));
    stroke.addPath(line({2.5, 12}, {13.5, 12}));
    QPainterPath fill = circle({10, 4}, 2);
    fill.addPath(circle({5, 8}, 2));
    fill.addPath(circle({9, 12}, 2));
    return {fill, stroke, 1.3};
}

Glyph brush()
{
    QPainterPath handle = polyline({{14, 2}, {15, 3}, {8.5, 10}, {6.5, 8}}, true);
    QPainterPath tip;
    // The upper edge of the bristles runs parallel to the end of the handle, about 0.8 away, so
    // the two read as separate parts.
    tip.moveTo(6, 8.6);
    tip.lineTo(7.9, 10.5);
    tip.cubicTo(7.5, 13.5, 4, 14.8, 1, 14.5);
    tip.cubicTo(3, 13, 2.5, 9.5, 6, 8.6);
    return {handle.united(tip), {}};
}

Glyph eraser()
{
    // The parts are laid out flat around the origin, so that one transform tilts them together
    // about the centre. The negative angle raises the right end, which puts the front part at the
    // lower left.
    QTransform turn;
    turn.translate(8, 8);
    turn.rotate(-40);
    QPainterPath body = turn.map(rect(-6, -3.2, 12, 6.4, 1.2));
    QPainterPath band = turn.map(rect(-1.5, -3.2, 0.01, 6.4));
    QPainterPath front = turn.map(rect(-6, -3.2, 4.5, 6.4, 1.2));
    return {front, body.united(band).united(line({3, 14.5}, {13, 14.5})), 1.3};
}

Glyph crop()
{
    QPainterPath path = polyline({{4.5, 1.5}, {4.5, 11.5}, {14.5, 11.5}});
    path.addPath(polyline({{1.5, 4.5}, {11.5, 4.5}, {11.5, 14.5}}));
    return {{}, path, 1.8};
}

Glyph compare()
{
    QPainterPath stroke = rect(2, 3, 12, 10, 1.5);
    stroke.addPath(line({8, 1.5}, {8, 14.5}));
    return {rect(8, 3, 6, 10, 1.5).subtracted(rect(2, 0, 6, 16)), stroke, 1.4};
}

Glyph share()
{
    // The outline leaves a gap from 5.5 to 10.5 in its top edge for the arrow to pass through.
    QPainterPath stroke = polyline({{5.5, 6.5}, {3, 6.5}, {3, 14}, {13, 14}, {13, 6.5}, {10.5, 6.5}});
    stroke.addPath(line({8, 10}, {8, 2.5}));
    return {head({8, 1}, -90, 3.4), stroke, 1.5};
}

Glyph lasso()
{
    QPainterPath loop;
    loop.addEllipse(QRectF(2, 2, 12, 8));
    QPainterPath tail;
    tail.moveTo(5, 9.3);
    tail.cubicTo(3, 11, 6.5, 12, 5.5, 14.5);
    loop.addPath(tail);
    return {{}, loop, 1.5};
}

Glyph polygonLasso()
{
    QPainterPath stroke = polyline({{3, 4}, {10, 2}, {14, 7}, {8, 11}, {3, 9}}, true);
    stroke.addPath(polyline({{3, 9}, {4, 14.5}}));
    QPainterPath corners;
    // Repeats the corners of the polygon above, so a corner moved there has to be moved here too.
    for (QPointF point : {QPointF(3, 4), QPointF(10, 2), QPointF(14, 7), QPointF(8, 11), QPointF(3, 9)})
        corners.addPath(circle(point, 1.3));
    return {corners, stroke, 1.2};
}

Glyph stamp()
{
    QPainterPath fill = rect(2, 11, 12, 3, 1);
    fill.addPath(rect(6.2, 6, 3.6, 5.5));
    fill = fill.united(circle({8, 4.5}, 3));
    return {fill, line({2.5, 15.3}, {13.5, 15.3}), 1};
}

Glyph hand()
{
    QPainterPath fill;
    // Each finger ends at y 10 whatever its top, for instance 2.6 + 7.4, which is well inside the
    // palm that starts at 7.5. The steps of 2.5 leave 0.3 between fingers 2.2 wide.
    for (auto [x, top] : {std::pair{3.3, 6.0}, {5.8, 2.6}, {8.3, 2.0}, {10.8, 3.0}})
        fill = fill.united(rect(x, top, 2.2, 10 - top, 1.1));
    fill = fill.united(rect(3.3, 7.5, 9.7, 7, 3));
    QTransform turn;
    turn.translate(13.2, 9);
    turn.rotate(35);
    fill = fill.united(turn.map(rect(-1.1, -3.8, 2.2, 5.5, 1.1)));
    return {fill, {}};
}

Glyph eye()
{
    QPainterPath outline;
    outline.moveTo(1.5, 8);
    // A quadratic curve reaches only halfway to its control point, so the lids peak at y 4.5 and
    // 11.5, not at 1 and 15.
    outline.quadTo(8, 1, 14.5, 8);
    outline.quadTo(8, 15, 1.5, 8);
    return {circle({8, 8}, 2.4), outline, 1.4};
}

Glyph photo()
{
    QPainterPath frame = rect(1.5, 3, 13, 10, 1.5);
    QPainterPath hills = polyline({{3, 11.5}, {6.5, 7}, {9, 9.8}, {10.5, 8.3}, {13, 11.5}}, true);
    hills.addPath(circle({11, 5.8}, 1.3));
    return {hills, frame, 1.3};
}

Glyph addImage()
{
    Glyph glyph = photo();
    QPainterPath badge = circle({12.5, 12.5}, 3.5);
    // Clears a circle 0.8 wider than the badge before the badge is added. The frame is cut as an
    // area, so its stroked outline now bends around the badge instead of running into it.
    glyph.fill = glyph.fill.subtracted(circle({12.5, 12.5}, 4.3));
    glyph.stroke = glyph.stroke.subtracted(circle({12.5, 12.5}, 4.3));
    QPainterPath cut = rect(10.4, 12, 4.2, 1).united(rect(12, 10.4, 1, 4.2));
    glyph.fill.addPath(badge.subtracted(cut));
    return glyph;
}

Glyph rotateLeft()
{
    // A picture with an arrow turning over it counter-clockwise.
    QPainterPath stroke = rect(6, 8, 8, 6, 1);
    // The arc ends at 20 + 130 = 150 degrees, the angle used to place the head below; change them
    // together.
    stroke.addPath(arc({8, 8}, 5, 20, 130));
    return {head(onCircle({8, 8}, 5, 150) + QPointF(-0.6, 1.2), 110, 3.2), stroke, 1.5};
}

Glyph rotateRight() { return mirrored(rotateLeft()); }

Glyph flipHorizontal()
{
    QPainterPath fill = polyline({{7, 3}, {7, 13}, {2, 13}}, true);
    QPainterPath stroke = polyline({{9, 3}, {9, 13}, {14, 13}}, true);
    return {fill, stroke, 1.2};
}

Glyph flipVertical()
{
    // Swaps x and y, so the pair left and right of x 8 becomes a pair above and below y 8.
    QTransform turn(0, 1, 1, 0, 0, 0); // mirror about the diagonal
    Glyph glyph = flipHorizontal();
    return {turn.map(glyph.fill), turn.map(glyph.stroke), glyph.width};
}

Glyph reset()
{
    // Sweeping 300 degrees from 120 ends at 60, which leaves a gap of 60 degrees at the top, with
    // the head at its left end.
    QPainterPath stroke = arc({8, 8.5}, 5, 120, 300);
    return {head(onCircle({8, 8.5}, 5, 120) + QPointF(0.5, 0.8), 200, 3.2), stroke, 1.7};
}

Glyph padlockClosed()
{
    // The arc ends on the left, so the left leg follows on directly, while the right leg needs a
    // move back to the arc's start. Both legs end at 7.5, the top edge of the body.
    QPainterPath shackle = arc({8, 7}, 3.5, 0, 180);
    shackle.lineTo(4.5, 7.5);
    shackle.moveTo(11.5, 7);
    shackle.lineTo(11.5, 7.5);
    return {rect(3, 7.5, 10, 7, 1.5).subtracted(circle({8, 11}, 1.2)), shackle, 1.6};
}

Glyph padlockOpen()
{
    QPainterPath shackle = arc({11, 5}, 3.5, 0, 180);
    shackle.moveTo(14.5, 5);
    shackle.lineTo(14.5, 7.5);
    return {rect(1, 7.5, 10, 7, 1.5).subtracted(circle({6, 11}, 1.2)), shackle, 1.6};
}

Glyph wormhole()
{
    QPainterPath rings = circle({8, 8}, 6.5);
    rings.addEllipse(QRectF(3.5, 4.5, 9, 7));
    rings.addEllipse(QRectF(5.5, 6, 5, 4));
    return {circle({8, 8}, 1.2), rings, 1.2};
}

Glyph shapeshift()
{
    QPainterPath blob;
    blob.moveTo(2, 9);
    blob.cubicTo(2, 3, 7, 1.5, 9.5, 4);
    blob.cubicTo(11, 5.5, 14.5, 5, 14, 9);
    blob.cubicTo(13.5, 13.5, 9, 14.5, 7, 12.5);
    blob.cubicTo(5.5, 11, 2, 13.5, 2, 9);
    blob.closeSubpath();
    return {rect(6, 6.5, 4, 4, 0.6), blob, 1.4};
}

Glyph twister()
{
    QPainterPath spiral;
    spiral.moveTo(8, 8);
    // Winds outward through 2.6 turns in 60 straight pieces of 15.6 degrees, with the radius
    // growing to 6.5. Fewer steps would make the corners visible.
    for (int step = 1; step <= 60; ++step) {
        const qreal turn = step / 60.0 * 2.6 * 2 * M_PI;
        const qreal radius = 0.2 + step / 60.0 * 6.3;
        spiral.lineTo(8 + radius * std::cos(turn), 8 + radius * std::sin(turn));
    }
    return {{}, spiral, 1.4};
}

Glyph camera()
{
    QPainterPath body = rect(1.5, 5, 13, 9, 1.5).united(rect(5, 3, 6, 3, 1));
    // The order matters: the hole of radius 3.3 is cut first and the lens of radius 2 is put back
    // inside it, leaving a clear ring 1.3 wide.
    return {body.subtracted(circle({8, 9.5}, 3.3)).united(circle({8, 9.5}, 2)), {}};
}

Glyph clock()
{
    QPainterPath stroke = circle({8, 8}, 6.3);
    stroke.addPath(polyline({{8, 4}, {8, 8}, {11, 10}}));
    return {{}, stroke, 1.5};
}

Glyph envelope()
{
    QPainterPath stroke = rect(1.5, 3.5, 13, 9, 1);
    stroke.addPath(polyline({{2, 4.2}, {8, 9}, {14, 4.2}}));
    return {{}, stroke, 1.4};
}

Glyph speech()
{
    QPainterPath bubble = rect(1.5, 2, 13, 9, 3).united(polyline({{4, 10}, {3.5, 14.5}, {8, 10.5}}, true));
    QPainterPath lines = rect(4, 4.8, 8, 1.1).united(rect(4, 7.2, 5.5, 1.1));
    return {bubble.subtracted(lines), {}};
}

Glyph speechPair()
{
    QPainterPath back = rect(6, 1.5, 9, 7, 2.5).united(polyline({{12, 8}, {13.5, 10.5}, {10, 8}}, true));
    QPainterPath front = rect(1, 5.5, 9.5, 7, 2.5).united(polyline({{3, 12}, {2.5, 15}, {6, 12}}, true));
    // The back bubble is cut with a shape 0.8 larger than the front one on every side, so a gap
    // keeps the two apart once they are merged.
    return {front.united(back.subtracted(rect(0.2, 4.7, 11.1, 8.6, 3))), {}};
}

Glyph person()
{
    QPainterPath fill = circle({8, 5}, 3);
    QPainterPath shoulders;
    shoulders.moveTo(2, 15);
    shoulders.cubicTo(2, 10, 5, 9, 8, 9);
    shoulders.cubicTo(11, 9, 14, 10, 14, 15);
    shoulders.closeSubpath();
    return {fill.united(shoulders), {}};
}

Glyph twoDots()
{
    // The circles just touch at x 8, since 4.6 + 3.4 = 8. A larger radius would overlap and leave
    // a hole where they meet.
    QPainterPath fill = circle({4.6, 8}, 3.4);
    fill.addPath(circle({11.4, 8}, 3.4));
    return {fill, {}};
}

Glyph page()
{
    QPainterPath sheet = polyline({{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}}, true);
    QPainterPath lines = rect(5, 6, 6, 1).united(rect(5, 8.5, 6, 1)).united(rect(5, 11, 4, 1));
    return {sheet.subtracted(lines), {}};
}

Glyph smile()
{
    QPainterPath fill = circle({8, 8}, 7);
    QPainterPath cut = circle({5.6, 6.2}, 1.1).united(circle({10.4, 6.2}, 1.1));
    QPainterPath mouth;
    mouth.moveTo(4.5, 9);
    // The lower curve dips to y 11.25 and the upper one back to 10, which makes a crescent 1.25
    // thick in the middle.
    mouth.quadTo(8, 13.5, 11.5, 9);
    mouth.quadTo(8, 11, 4.5, 9);
    return {fill.subtracted(cut.united(mouth)), {}};
}

Glyph aperture()
{
    QPainterPath ring = circle({8, 8}, 6.5);
    for (int blade = 0; blade < 6; ++blade) {
        const QPointF from = onCircle({8, 8}, 6.5, blade * 60);
        // Each blade runs from the rim to a point 120 degrees further round on a circle of 2.6, so
        // the six lines pass beside the centre and leave an opening.
        const QPointF to = onCircle({8, 8}, 2.6, blade * 60 + 120);
        ring.addPath(line(from, to));
    }
    return {{}, ring, 1.2};
}

Glyph lens()
{
    QPainterPath stroke = circle({8, 8}, 6.5);
    stroke.addPath(circle({8, 8}, 3.5));
    return {circle({6.8, 6.8}, 1), stroke, 1.4};
}

Glyph droplet()
{
    QPainterPath drop;
    drop.moveTo(8, 1.5);
    drop.cubicTo(10, 5, 13, 7.5, 13, 10);
    drop.cubicTo(13, 13, 10.5, 15, 8, 15);
    drop.cubicTo(5.5, 15, 3, 13, 3, 10);
    drop.cubicTo(3, 7.5, 6, 5, 8, 1.5);
    return {drop, {}};
}

Glyph prism()
{
    QPainterPath fill = polyline({{8, 2}, {14.5, 13.5}, {1.5, 13.5}}, true);
    return {fill.subtracted(polyline({{8, 6.5}, {11, 11.8}, {5, 11.8}}, true)), {}};
}

Glyph squares()
{
    QPainterPath back = rect(1.5, 1.5, 9, 9, 1.5);
    QPainterPath front = rect(5.5, 5.5, 9, 9, 1.5);
    // The cut reaches 1 beyond the front square, so the stroked outline of the back square turns
    // off before touching it.
    return {front, back.subtracted(rect(4.5, 4.5, 11, 11, 2)), 1};
}

Glyph sun()
{
    QPainterPath rays;
    for (int ray = 0; ray < 8; ++ray)
        rays.addPath(line(onCircle({8, 8}, 5, ray * 45), onCircle({8, 8}, 7, ray * 45)));
    return {circle({8, 8}, 3.3), rays, 1.4};
}

Glyph waves()
{
    QPainterPath stroke;
    for (qreal y : {4.5, 8.0, 11.5}) {
        stroke.moveTo(2, y);
        // The control points lie first above and then below the line, giving a crest and a trough;
        // the second curve repeats this 6 further right.
        stroke.cubicTo(4.5, y - 2.5, 6, y + 2.5, 8, y);
        stroke.cubicTo(10, y - 2.5, 11.5, y + 2.5, 14, y);
    }
    return {{}, stroke, 1.5};
}

Glyph exportArrow()
{
    QPainterPath stroke = polyline({{9, 2.5}, {2.5, 2.5}, {2.5, 13.5}, {13.5, 13.5}, {13.5, 7}});
    stroke.addPath(line({7, 9}, {13, 3}));
    return {head({14, 2}, -45, 3.4), stroke, 1.5};
}

Glyph appMark()
{
    // The application's mark: a brush stroke sweeping over a frame.
    QPainterPath frame = rect(1.5, 1.5, 13, 13, 3);
    QPainterPath swoosh;
    swoosh.moveTo(3.5, 11.5);
    // The stroke ends at (12.5, 4.5), the centre of the filled dot, so both must move together.
    swoosh.cubicTo(6, 5, 9, 13, 12.5, 4.5);
    frame.addPath(swoosh);
    return {circle({12.5, 4.5}, 1.6), frame, 1.6};
}

Glyph crosshair()
{
    QPainterPath stroke = circle({8, 8}, 4.5);
    // The four ticks cross the ring but stop 3 short of the centre, keeping the space around the
    // dot open.
    stroke.addPath(line({8, 0.8}, {8, 5}));
    stroke.addPath(line({8, 11}, {8, 15.2}));
    stroke.addPath(line({0.8, 8}, {5, 8}));
    stroke.addPath(line({11, 8}, {15.2, 8}));
    return {circle({8, 8}, 0.8), stroke, 1};
}

Glyph diagonalArrows(bool rising)
{
    Glyph glyph{head({14, 2}, -45, 4).united(head({2, 14}, 135, 4)), line({4.5, 11.5}, {11.5, 4.5}), 1.6};
    return rising ? glyph : mirrored(glyph);
}

Glyph straightArrows(bool vertical)
{
    Glyph glyph{head({15, 8}, 0, 4).united(head({1, 8}, 180, 4)), line({3, 8}, {13, 8}), 1.6};
    if (!vertical)
        return glyph;
    // Swaps x and y, so the tips at (15, 8) and (1, 8) become (8, 15) and (8, 1).
    QTransform turn(0, 1, 1, 0, 0, 0);
    return {turn.map(glyph.fill), turn.map(glyph.stroke), glyph.width};
}

Glyph cornerTurn(int corner)
{
    // A quarter turn around the corner, drawn for the bottom right and mirrored for the others.
    QPainterPath stroke = arc({3, 3}, 9, 0, -90);
    Glyph glyph{head(QPointF(2, 12), 180, 2.8).united(head(QPointF(12, 2), -90, 2.8)), stroke, 1.5};
    // Corner 0 flips both axes for the top left, 1 flips y for the top right and 2 flips x for the
    // bottom left. Any other value keeps the bottom right as drawn. For corner 0 the tip at (12,
    // 2) lands at (4, 14).
    QTransform flip;
    if (corner == 0)
        flip = QTransform(-1, 0, 0, -1, 16, 16);
    else if (corner == 1)
        flip = QTransform(1, 0, 0, -1, 0, 16);
    else if (corner == 2)
        flip = QTransform(-1, 0, 0, 1, 16, 0);
    return {flip.map(glyph.fill), flip.map(glyph.stroke), glyph.width};
}

} // namespace artwork::glyphs
