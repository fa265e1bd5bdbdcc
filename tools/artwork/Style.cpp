/*
 * Draws the rounded faces and glyphs of the artwork. The colour functions return plain Surface
 * values, and the factories below them capture their arguments by value in a closure, so a Recipe
 * stays valid after its factory has returned. Nothing is painted until a recipe runs with a
 * painter and a canvas size. Faces then go through paintSurface, which works out the outline, to
 * paintShape, which lays down the layers; glyphs are placed by glyphBox and drawn by paintGlyph.
 */
#include "Style.h"

#include <QLinearGradient>
#include <QPainter>

namespace artwork::style {

// The values fill Surface in field order: top, bottom, border, shine, then radius, border width
// and lip. Those left out take the defaults of 3, 1 and no lip.
Surface raised() { return {QColor(0x4a, 0x4a, 0x4a), QColor(0x38, 0x38, 0x38), edge, QColor(255, 255, 255, 28)}; }
Surface pressed() { return {QColor(0x2a, 0x2a, 0x2a), QColor(0x33, 0x33, 0x33), edge, QColor(0, 0, 0, 0)}; }
Surface accented() { return {QColor(0xf5, 0x9d, 0x45), accentDark, QColor(0x6a, 0x36, 0x08), QColor(255, 255, 255, 60)}; }
// The lip is the last field, so the radius and border width must be spelled out before it although
// they equal the defaults.
Surface sunken() { return {QColor(0x17, 0x17, 0x17), QColor(0x20, 0x20, 0x20), QColor(0x0e, 0x0e, 0x0e), QColor(0, 0, 0, 0), 3, 1, QColor(255, 255, 255, 30)}; }
// Only the border colour differs from sunken(), so gaining focus does not move the outline.
Surface sunkenFocused() { return {QColor(0x17, 0x17, 0x17), QColor(0x20, 0x20, 0x20), accent, QColor(0, 0, 0, 0), 3, 1, QColor(255, 255, 255, 30)}; }
Surface panelFace() { return {QColor(0x36, 0x36, 0x36), QColor(0x2b, 0x2b, 0x2b), edge, QColor(255, 255, 255, 20), 6}; }
Surface bubble() { return {QColor(0x3c, 0x3c, 0x3c), QColor(0x30, 0x30, 0x30), accent, QColor(0, 0, 0, 0), 6}; }
Surface knob() { return {QColor(0xd8, 0xd8, 0xd8), QColor(0x9a, 0x9a, 0x9a), QColor(0x20, 0x20, 0x20), QColor(255, 255, 255, 90)}; }
Surface knobHeld() { return {QColor(0xf7, 0xb0, 0x6a), accent, QColor(0x50, 0x28, 0x04), QColor(255, 255, 255, 90)}; }

void paintShape(QPainter& painter, const QPainterPath& shape, const QRectF& gradient, const Surface& surface)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(gradient.topLeft(), gradient.bottomLeft());
    fill.setColorAt(0, surface.top);
    fill.setColorAt(1, surface.bottom);
    painter.setPen(Qt::NoPen);
    if (surface.lip.alpha() > 0) {
        painter.setBrush(surface.lip);
        // The lip goes down first, one unit lower, so that an opaque fill leaves just a sliver of
        // it showing at the bottom.
        painter.drawPath(shape.translated(0, 1));
    }
    painter.setBrush(fill);
    painter.drawPath(shape);
    if (surface.shine.alpha() > 0) {
        // A one-point light line just inside the top edge.
        painter.setClipPath(shape, Qt::IntersectClip);
        // The pen is centred on an outline moved down by 1, so along the top it covers 0.5 to 1.5
        // below the edge, clear of the inner half of a border 1 wide. Along the bottom the same
        // line falls outside the clip.
        painter.setPen(QPen(surface.shine, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape.translated(0, 1));
    }
    // This drops the clip to the shape, which would cut off the outer half of the border, and
    // brings back the caller's clip.
    painter.restore();
    if (surface.borderWidth > 0 && surface.border.alpha() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(surface.border, surface.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
}

void paintSurface(QPainter& painter, const QRectF& rect, const Surface& surface)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const qreal half = surface.borderWidth / 2;
    // Room for the lip under the shape.
    const qreal lip = surface.lip.alpha() > 0 ? 1 : 0;
    // Half the border width on each side keeps the stroke inside rect: at width 1 the outline
    // starts at 0.5 and the stroke covers 0 to 1.
    const QRectF outline = rect.adjusted(half, half, -half, -half - lip);
    // Keeps the corners from overlapping on small shapes: a 20 x 5 rect with border 1 and no lip
    // has a 19 x 4 outline, so a radius of 3 becomes 2.
    const qreal radius = std::min({surface.radius, outline.width() / 2, outline.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);
    paintShape(painter, shape, rect, surface);
}

Recipe threePart(Piece piece, Surface surface, bool vertical, qreal inset)
{
    return [=](QPainter& painter, const QSizeF& size) {
        // The shape runs past the piece by this much on the stretched axis.
        const qreal reach = 4 * std::max(size.width(), size.height()) + 2 * surface.radius;
        const qreal length = vertical ? size.height() : size.width();
        qreal from = 0;
        qreal to = length;
        // A 4 x 20 horizontal piece with radius 3 has a reach of 86: Start spans 0 to 90, Middle
        // -86 to 90 and End -86 to 4, so rounded ends show only at the outer sides.
        if (piece != Piece::Start)
            from -= reach;
        if (piece != Piece::End)
            to += reach;
        const QRectF shape = vertical ? QRectF(inset, from, size.width() - 2 * inset, to - from)
                                      : QRectF(from, inset, to - from, size.height() - 2 * inset);
        // Cuts the overlong shape to the piece. The clip is not undone here, so it stays on the
        // painter after the recipe.
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        paintSurface(painter, shape, surface);
    };
}

Recipe ninePart(int row, int column, Surface surface)
{
    return [=](QPainter& painter, const QSizeF& size) {
        // Adding twice the radius keeps the far corners outside the cell. An 8 x 8 cell with
        // radius 3 reaches 38, so the middle column spans -38 to 46.
        const qreal reachX = 4 * size.width() + 2 * surface.radius;
        const qreal reachY = 4 * size.height() + 2 * surface.radius;
        const qreal left = column == 0 ? 0 : -reachX;
        const qreal right = column == 2 ? size.width() : size.width() + reachX;
        const qreal top = row == 0 ? 0 : -reachY;
        const qreal bottom = row == 2 ? size.height() : size.height() + reachY;
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        // One tone throughout: a gradient would band where the stretched middle row meets the caps.
        Surface flat = surface;
        // Averages the two ends channel by channel: 0x4a and 0x38 give about 0x41.
        flat.top = flat.bottom = QColor::fromRgbF((surface.top.redF() + surface.bottom.redF()) / 2,
                                                  (surface.top.greenF() + surface.bottom.greenF()) / 2,
                                                  (surface.top.blueF() + surface.bottom.blueF()) / 2,
                                                  (surface.top.alphaF() + surface.bottom.alphaF()) / 2);
        paintSurface(painter, QRectF(left, top, right - left, bottom - top), flat);
    };
}

Recipe whole(Surface surface, qreal inset)
{
    return [=](QPainter& painter, const QSizeF& size) {
        paintSurface(painter, QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), surface);
    };
}

void paintGlyph(QPainter& painter, const Glyph& glyph, const QColor& color, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The scale applies to the pen too: in a box of 32, a stroke of 1.5 box units comes out 3
    // wide.
    painter.scale(box.width() / 16, box.height() / 16);
    if (!glyph.fill.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(glyph.fill);
    }
    if (!glyph.stroke.isEmpty()) {
        painter.setPen(QPen(color, glyph.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyph.stroke);
    }
    painter.restore();
}

namespace {

QRectF glyphBox(const QSizeF& size, qreal extent)
{
    // A 24 x 16 canvas with extent 0 gives a side of 16 and a box starting at (4, 0).
    const qreal side = extent > 0 ? extent : std::min(size.width(), size.height());
    return QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

} // namespace

Recipe icon(Glyph glyph, QColor color, qreal extent)
{
    return [=](QPainter& painter, const QSizeF& size) { paintGlyph(painter, glyph, color, glyphBox(size, extent)); };
}

Recipe iconOn(Glyph glyph, QColor color, Surface surface, qreal extent)
{
    return [=](QPainter& painter, const QSizeF& size) {
        paintSurface(painter, QRectF(QPointF(0, 0), size), surface);
        paintGlyph(painter, glyph, color, glyphBox(size, extent));
    };
}

Recipe cursor(Glyph glyph, qreal extent, QColor ink)
{
    return [=](QPainter& painter, const QSizeF& size) {
        const QRectF box = glyphBox(size, extent);
        const qreal unit = box.width() / 16; // points per box unit
        // The halo: the glyph grown by one point on every side, in white.
        Glyph halo = glyph;
        // Dividing by unit turns points into box units. In a box of 32 the unit is 2, so a width
        // of 1.5 becomes 2.5, or 5 points against 3.
        halo.width = glyph.width + 2 / unit;
        if (!glyph.fill.isEmpty()) {
            QPainterPathStroker grow;
            // The stroke straddles the outline, so only half of its width lies outside the fill;
            // uniting the two keeps the inside solid.
            grow.setWidth(2 / unit);
            grow.setJoinStyle(Qt::RoundJoin);
            halo.fill = glyph.fill.united(grow.createStroke(glyph.fill));
        }
        paintGlyph(painter, halo, QColor(255, 255, 255, 235), box);
        paintGlyph(painter, glyph, ink, box);
    };
}

} // namespace artwork::style
