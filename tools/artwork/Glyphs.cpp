#include "Glyphs.h"

namespace artwork::glyphs {

using style::Glyph;

Glyph chevronDown()
{
    QPainterPath path;
    path.moveTo(2, 5);
    path.lineTo(14, 5);
    path.lineTo(8, 12);
    path.closeSubpath();
    return {path};
}

Glyph magnifier()
{
    QPainterPath path;
    path.addEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    path.moveTo(10, 10);
    path.lineTo(14, 14);
    return {path, 2};
}

Glyph clearCircle()
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 8), 7, 7);
    QPainterPath cross;
    cross.addRect(-4, -0.9, 8, 1.8);
    cross.addRect(-0.9, -4, 1.8, 8);
    QTransform turn;
    turn.translate(8, 8);
    turn.rotate(45);
    return {path.subtracted(turn.map(cross).simplified())};
}

} // namespace artwork::glyphs
