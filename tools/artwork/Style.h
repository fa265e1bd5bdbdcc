#pragma once

#include "Artwork.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

// The drawing vocabulary of the artwork: one dark panel style (charcoal surfaces, grey ink, an
// orange accent) and the pieces stretched by three-part and nine-part drawing.
namespace artwork::style {

inline const QColor charcoal{0x2b, 0x2b, 0x2b};
inline const QColor panel{0x33, 0x33, 0x33};
inline const QColor edge{0x17, 0x17, 0x17};
inline const QColor ink{0xb4, 0xb4, 0xb4};
inline const QColor inkBright{0xe6, 0xe6, 0xe6};
inline const QColor inkDim{0x6e, 0x6e, 0x6e};
inline const QColor accent{0xf0, 0x8a, 0x24};
inline const QColor accentDark{0xb8, 0x5f, 0x10};

// A filled rounded shape: vertical gradient, a dark outline and a light line along the top.
struct Surface
{
    QColor top;
    QColor bottom;
    QColor border;
    QColor shine; // alpha 0 for none
    qreal radius = 3;
    qreal borderWidth = 1;
    QColor lip = QColor(0, 0, 0, 0); // a light line under the shape, for wells cut into the panel
};

Surface raised();       // buttons at rest
Surface pressed();      // buttons held
Surface accented();     // the orange face (default buttons, filled bars)
Surface sunken();       // text fields, tracks
Surface sunkenFocused(); // a text field with keyboard focus
Surface panelFace();    // dialogs, popovers
Surface bubble();       // help and tip bubbles
Surface knob();         // slider and scroller knobs
Surface knobHeld();

void paintSurface(QPainter& painter, const QRectF& rect, const Surface& surface);
// The same for any outline; the gradient runs over `gradient`'s height.
void paintShape(QPainter& painter, const QPainterPath& shape, const QRectF& gradient, const Surface& surface);

enum class Piece { Start, Middle, End };

// One piece of a horizontal (or vertical) three-part image: the whole shape is painted over a
// rectangle reaching past the piece on the stretched axis and cut to the piece, so the three
// pieces join without seams.
Recipe threePart(Piece piece, Surface surface, bool vertical = false, qreal inset = 0);

// One cell (row, column in 0..2) of a nine-part frame of `surface`.
Recipe ninePart(int row, int column, Surface surface);

// A whole shape, for images drawn at their own size.
Recipe whole(Surface surface, qreal inset = 0);

// An icon in a 16 x 16 box: `fill` is filled, `stroke` is stroked `width` wide (box units) with
// round ends. The box is centred in the canvas and scaled to `extent` points (the canvas's
// shorter side when 0).
struct Glyph
{
    QPainterPath fill;
    QPainterPath stroke;
    qreal width = 1.5;
};
void paintGlyph(QPainter& painter, const Glyph& glyph, const QColor& color, const QRectF& box);
Recipe icon(Glyph glyph, QColor color, qreal extent = 0);
// The icon on a face: a whole `surface` under it.
Recipe iconOn(Glyph glyph, QColor color, Surface surface, qreal extent = 0);
// A pointer image: the glyph in black with a white halo, readable over any photo.
Recipe cursor(Glyph glyph, qreal extent = 0, QColor ink = Qt::black);

} // namespace artwork::style
