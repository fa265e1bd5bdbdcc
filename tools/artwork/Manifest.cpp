/*
 * Builds the list of image specs for the application's artwork, ordered by name, where a spec
 * holds a name, a size in points and a drawing function. On its first call manifest() passes one
 * Table through the add functions and keeps what take() returns for the rest of the run. Nothing
 * is painted while the list is built: the recipes written here hold their own copies of colours,
 * glyphs and numbers, and draw later when given a painter and a size. The add functions share no
 * state but the Table, so their order is free, yet a name may be added just once because take()
 * throws on a duplicate.
 */
#include "Artwork.h"
#include "Glyphs.h"
#include "Style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <stdexcept>

// The table of bundle images: each name the application loads, its size in points and how it is
// drawn. Three-part pieces are as tall as their control with narrow caps and a one-point centre
// (stretched); nine-part cells are corner-sized; patterns are small tiles. A name the code or a
// nib asks for that is missing here fails the artwork test: add it with a recipe.

namespace artwork {
namespace {

using namespace style;

// Alpha 0, for the parts of a Surface that should leave no mark, such as the border of a flat
// fill.
const QColor transparent(0, 0, 0, 0);

// With the same colour at top and bottom the gradient has nothing to shade, and the transparent
// border leaves the fill without an outline.
Surface flat(QColor color, qreal radius = 0) { return {color, color, transparent, transparent, radius, 0}; }

// Collects specs in whatever order the add functions supply them. The piece methods only work out
// names and sizes and then go through add(), so take() can check single images and pieces
// together.
class Table
{
public:
    void add(const QString& name, qreal width, qreal height, Recipe draw)
    {
        specs_.push_back({name, QSizeF(width, height), std::move(draw)});
    }

    // "<base>_left<suffix>", "<base>_center<suffix>", "<base>_right<suffix>".
    void threePart(const QString& base, const QString& suffix, qreal capWidth, qreal height, const Surface& surface,
                   qreal inset = 0)
    {
        // The style:: prefix is needed here: inside the class a plain threePart would find this
        // member instead of the recipe function. The suffix goes after the side, so base "btn"
        // with suffix "_big" gives "btn_left_big".
        add(base + QStringLiteral("_left") + suffix, capWidth, height, style::threePart(Piece::Start, surface, false, inset));
        // One point wide whatever the cap width, because this piece is stretched to the control's
        // length. A corner radius wider than the cap would run into it and be smeared by the
        // stretch.
        add(base + QStringLiteral("_center") + suffix, 1, height, style::threePart(Piece::Middle, surface, false, inset));
        add(base + QStringLiteral("_right") + suffix, capWidth, height, style::threePart(Piece::End, surface, false, inset));
    }

    // Vertical pieces named like horizontal ones: left is the top, right the bottom.
    void threePartVertical(const QString& base, const QString& suffix, qreal width, qreal capHeight,
                           const Surface& surface, qreal inset = 0)
    {
        // The true flag turns the recipe upright, and the sizes swap roles to match: the width
        // stays the same for the three pieces while the caps give the height. Callers pass width
        // before cap height, so 13, 6 here corresponds to 6, 13 in threePart.
        add(base + QStringLiteral("_left") + suffix, width, capHeight, style::threePart(Piece::Start, surface, true, inset));
        add(base + QStringLiteral("_center") + suffix, width, 1, style::threePart(Piece::Middle, surface, true, inset));
        add(base + QStringLiteral("_right") + suffix, width, capHeight, style::threePart(Piece::End, surface, true, inset));
    }

    // The normal pieces and the pressed ones ("_on" after the side).
    void threePartWithPressed(const QString& base, qreal capWidth, qreal height, const Surface& normal,
                              const Surface& held)
    {
        // The empty suffix leaves the plain name, so base "button" yields "button_left" here and
        // "button_left_on" from the next call. Both sets share cap width and height, so a control
        // can swap them without its outline moving.
        threePart(base, {}, capWidth, height, normal);
        threePart(base, QStringLiteral("_on"), capWidth, height, held);
    }

    // The nine cells of a frame; `name(row, column)` gives each cell's name.
    template<typename Namer>
    void ninePart(Namer name, qreal corner, const Surface& surface)
    {
        // Corner cells are corner by corner, edge cells are one point along the direction they
        // stretch in, and the middle cell is 1 x 1. With a corner of 12 the top row measures 12 x
        // 12, 1 x 12 and 12 x 12. Names come from the caller because some frames put the column
        // first and others the row.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                add(name(row, column), column == 1 ? 1 : corner, row == 1 ? 1 : corner,
                    style::ninePart(row, column, surface));
            }
        }
    }

    // Ends the table's use: the specs are moved out, so call it once, after the last add.
    std::vector<ImageSpec> take()
    {
        // Sorting puts equal names next to each other, which lets one pass over neighbours find a
        // duplicate.
        std::sort(specs_.begin(), specs_.end(), [](const ImageSpec& a, const ImageSpec& b) { return a.name < b.name; });
        // Starting at 1 gives the first comparison a predecessor and skips the loop for an empty
        // or one-entry table.
        for (size_t i = 1; i < specs_.size(); ++i) {
            if (specs_[i].name == specs_[i - 1].name)
                throw std::logic_error("artwork: image named twice: " + specs_[i].name.toStdString());
        }
        // The explicit move matters because specs_ is a member: a plain return would copy the
        // vector with its names and recipes.
        return std::move(specs_);
    }

private:
    std::vector<ImageSpec> specs_;
};

// Indexed by the column and row numbers 0 to 2 that ninePart passes to its namer. The middle is
// "center" in both directions, so the middle cell of a frame ends in "center_center".
const char* const columnNames[] = {"left", "center", "right"};
const char* const rowNames[] = {"top", "center", "bottom"};

// ---- Small recipes -----------------------------------------------------------------------

// A repeating tile of `base` with a faint dither of lighter and darker points, so large fills
// read as a surface rather than a flat colour.
Recipe grain(QColor base, int seed, int strength = 6)
{
    // Captures by value, since the recipe is run long after the arguments of this call are gone.
    return [=](QPainter& painter, const QSizeF& size) {
        painter.fillRect(QRectF(QPointF(0, 0), size), base);
        // A fixed start value makes the same seed give the same pixels on each run, so the artwork
        // is reproducible. The state must not be zero, because the shift and xor steps below would
        // then yield zero for ever; the small seeds used here keep it well away from that.
        unsigned state = 2463534242u + unsigned(seed);
        const int columns = int(size.width());
        const int rows = int(size.height());
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                // One xorshift step per point. The three shifts work as a set on a 32-bit unsigned
                // value, and the state carries over from point to point, so changing the loop
                // order changes the pattern.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Maps the state to -strength..strength. With strength 3 the remainder of 7 is 0
                // to 6, so shift is -3 to 3 and the overlay's alpha is at most 9 of 255. A shift
                // of 0 paints black at alpha 0, which leaves the base as it is. Strength must not
                // be negative, and above 85 the alpha would pass 255.
                const int shift = int(state % unsigned(2 * strength + 1)) - strength;
                painter.fillRect(QRectF(x, y, 1, 1), shift > 0 ? QColor(255, 255, 255, shift * 3)
                                                                : QColor(0, 0, 0, -shift * 3));
            }
        }
    };
}

// A horizontal shade from `from` at the left edge to `to` at the right.
Recipe horizontalShade(QColor from, QColor to)
{
    return [=](QPainter& painter, const QSizeF& size) {
        // Both ends have y = 0, so the colour changes along x alone and the image can be stretched
        // in height without distorting the shade.
        QLinearGradient shade(0, 0, size.width(), 0);
        shade.setColorAt(0, from);
        shade.setColorAt(1, to);
        painter.fillRect(QRectF(QPointF(0, 0), size), shade);
    };
}

// A round knob.
Recipe roundKnob(Surface surface, qreal inset)
{
    // Far more than half the side of a knob, which is 16 points at most here, so the shape is
    // round without working out a radius for each size. The surface is a by-value copy, so the
    // caller's keeps its own radius.
    surface.radius = 1000;
    return whole(surface, inset);
}

// A circular window button: a coloured disc with a mark on it while the pointer is over it.
Recipe windowButton(QColor disc, const Glyph* mark)
{
    // Copies the glyph out of the pointer because the recipe outlives the caller's local
    // variables. A null mark leaves the optional empty and the button is drawn as a bare disc.
    std::optional<Glyph> glyph;
    if (mark)
        glyph = *mark;
    return [=](QPainter& painter, const QSizeF& size) {
        // In a 14 point image the disc is 12 across, and the further 2.5 inset below leaves a 7
        // point box for the mark.
        const QRectF box = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
        paintSurface(painter, box, {disc.lighter(115), disc.darker(115), QColor(0, 0, 0, 140), transparent, 1000});
        if (glyph)
            paintGlyph(painter, *glyph, QColor(0x1a, 0x1a, 0x1a, 220), box.adjusted(2.5, 2.5, -2.5, -2.5));
    };
}

// One frame of the busy spinner: eleven spokes, the brightest at `frame`, the rest fading behind it.
Recipe spinnerFrame(int frame)
{
    return [=](QPainter& painter, const QSizeF& size) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(size.width() / 2, size.height() / 2);
        // The 1 point margin leaves room for the round line caps. At 32 points outer is 15, a
        // spoke ends at 13.5 and its cap adds 1.65, which stays inside the 16 points available.
        const qreal outer = std::min(size.width(), size.height()) / 2 - 1;
        for (int spoke = 0; spoke < 11; ++spoke) {
            // Counts how many steps ago this spoke was the bright one. Adding 11 keeps the
            // remainder from going negative: frame 2 and spoke 10 give (2 - 10 + 11) % 11 = 3.
            const int behind = (frame - spoke + 11) % 11;
            QColor color = behind == 0 ? accent : ink;
            // Fades by 0.08 a step, so 3 steps behind gives 0.61. At 9 and 10 steps the sum falls
            // to 0.13 and 0.05, and the floor of 0.15 keeps those spokes visible.
            color.setAlphaF(behind == 0 ? 1.0 : std::max(0.15, 0.85 - behind * 0.08));
            // Taking off a quarter turn puts spoke 0 at the top. As y grows downwards, larger
            // angles go clockwise, and so does the bright spoke as the frame number rises.
            const qreal angle = spoke * 2 * M_PI / 11 - M_PI / 2;
            const QPointF direction(std::cos(angle), std::sin(angle));
            painter.setPen(QPen(color, outer * 0.22, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre + direction * outer * 0.45, centre + direction * outer * 0.9);
        }
    };
}

// An illustration for the tips window: a miniature of the editor window with `glyph` as the
// subject, in the dark style.
Recipe tipScreen(Glyph glyph, int variant)
{
    // Most positions are fixed distances from the edges, so the picture needs a size near the 360
    // x 225 it is registered with: there the photo area is 250 x 177 and the panel 72 x 177, with
    // a 10 point gap between them.
    return [=](QPainter& painter, const QSizeF& size) {
        const QRectF all(QPointF(0, 0), size);
        paintSurface(painter, all, {QColor(0x3a, 0x3a, 0x3a), QColor(0x24, 0x24, 0x24), edge, transparent, 8});
        const QRectF bar(1, 1, size.width() - 2, 22);
        // Paired with the restore at the end, so the clip, pens and brush set for the miniature do
        // not leak out to the caller.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath window;
        window.addRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Without the clip the square corners of the title bar would stick out past the window's
        // rounded ones. It is set after the backdrop, which has the same radius of its own.
        painter.setClipPath(window);
        painter.fillRect(bar, QColor(0x45, 0x45, 0x45));
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRectF(12 + i * 14, 7, 9, 9), i == variant % 3 ? accent : inkDim);
        // The photo area and the tool panel at the right.
        const QRectF photoArea(14, 34, size.width() - 110, size.height() - 48);
        QLinearGradient sky(photoArea.topLeft(), photoArea.bottomLeft());
        // The variant darkens the top of the sky: variant 1 gives a factor of 110 and variant 5
        // gives 150, so the tip pictures differ in more than their glyph. A factor of 100 would
        // leave the colour alone.
        sky.setColorAt(0, QColor(0x5b, 0x7f, 0x9e).darker(100 + variant * 10));
        sky.setColorAt(1, QColor(0x2f, 0x45, 0x52));
        painter.fillRect(photoArea, sky);
        QPainterPath hills;
        hills.moveTo(photoArea.bottomLeft());
        // The curve runs from the bottom left corner to a point 55% down the right edge; the two
        // lines after it go down that edge and back along the bottom, so the hills fill the foot
        // of the photo.
        hills.cubicTo(photoArea.left() + photoArea.width() * 0.3, photoArea.top() + photoArea.height() * 0.45,
                      photoArea.left() + photoArea.width() * 0.6, photoArea.top() + photoArea.height() * 0.9,
                      photoArea.right(), photoArea.top() + photoArea.height() * 0.55);
        hills.lineTo(photoArea.bottomRight());
        hills.closeSubpath();
        painter.fillPath(hills, QColor(0x35, 0x4a, 0x30));
        // Half the photo's height, so 88.5 points at the registered size. The dashed ring round it
        // is 16 wider, at 104.5, and still fits inside the photo.
        const qreal side = photoArea.height() * 0.5;
        const QRectF subject(photoArea.center().x() - side / 2, photoArea.center().y() - side / 2, side, side);
        paintGlyph(painter, glyph, QColor(255, 255, 255, 230), subject);
        QPen dashes(accent, 1.5, Qt::DashLine);
        painter.setPen(dashes);
        // Drops whatever brush earlier painting may have left, so the ellipse is an outline and
        // does not cover the glyph.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(subject.adjusted(-8, -8, 8, 8));
        const QRectF panelArea(size.width() - 86, 34, 72, size.height() - 48);
        paintSurface(painter, panelArea, panelFace());
        for (int i = 0; i < 5; ++i) {
            // Rows are 22 points apart. At the registered size they start at 50 and end at 138,
            // well above the limit of 201, so the break below takes effect just for shorter
            // pictures.
            const qreal y = panelArea.top() + 16 + i * 22;
            if (y > panelArea.bottom() - 10)
                break;
            painter.fillRect(QRectF(panelArea.left() + 10, y, panelArea.width() - 20, 3), QColor(0x1c, 0x1c, 0x1c));
            // The filled part cycles through 30%, 42%, 54%, 66% and 78% of the track. Adding the
            // variant shifts where the cycle starts: variant 1 begins at 42%, or about 21.8 of the
            // 52 points.
            painter.fillRect(QRectF(panelArea.left() + 10, y, (panelArea.width() - 20) * (0.3 + 0.12 * ((i + variant) % 5)), 3),
                             accent);
        }
        painter.restore();
    };
}

// The histogram's backdrop: a sunken well with a quarter grid.
Recipe histogramBackdrop()
{
    return [](QPainter& painter, const QSizeF& size) {
        const QRectF all(QPointF(0, 0), size);
        paintSurface(painter, all, {QColor(0x1c, 0x1c, 0x1c), QColor(0x22, 0x22, 0x22), QColor(0x12, 0x12, 0x12), transparent, 3});
        painter.setPen(QPen(QColor(255, 255, 255, 22), 1));
        for (int i = 1; i < 4; ++i) {
            // Rounding and then adding a half puts a one-point line on the middle of a pixel, so
            // at one pixel per point it is sharp rather than spread over two. A width of 256 gives
            // 64.5, 128.5 and 192.5.
            const qreal x = std::round(size.width() * i / 4) + 0.5;
            painter.drawLine(QPointF(x, 2), QPointF(x, size.height() - 2));
        }
        // Just one horizontal line, at half height: 50.5 for the 100 point image. Like the others
        // it stops 2 points short of the edges to keep clear of the border.
        const qreal y = std::round(size.height() / 2) + 0.5;
        painter.drawLine(QPointF(2, y), QPointF(size.width() - 2, y));
    };
}

// The levels slider knob: a hairline over the histogram and a pointer at its foot.
Recipe levelsKnob()
{
    return [](QPainter& painter, const QSizeF& size) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = size.width() / 2;
        // The hairline ends at height - 12 and the pointer's tip is at height - 13, so they
        // overlap by a point and no gap shows. In the 72 point image that is 60 and 59.
        painter.fillRect(QRectF(middle - 0.5, 0, 1, size.height() - 12), QColor(255, 255, 255, 90));
        QPainterPath pointer;
        pointer.moveTo(middle, size.height() - 13);
        pointer.lineTo(middle + 7, size.height() - 3);
        pointer.lineTo(middle - 7, size.height() - 3);
        pointer.closeSubpath();
        // The rectangle covers just the pointer's 10 point height, not the whole image, so the
        // knob's shading is fitted to the pointer.
        paintShape(painter, pointer, QRectF(0, size.height() - 13, size.width(), 10), knob());
    };
}

// A separator: a dark line over a light one.
Recipe etchedLine(bool vertical)
{
    // The two lines are a point thick whatever the size, so an image needs 2 points across the
    // line. Along the line it can have any length, as the 2 x 1, 2 x 16 and 4 x 2 uses show.
    return [=](QPainter& painter, const QSizeF& size) {
        if (vertical) {
            painter.fillRect(QRectF(0, 0, 1, size.height()), QColor(0x14, 0x14, 0x14));
            painter.fillRect(QRectF(1, 0, 1, size.height()), QColor(0x4a, 0x4a, 0x4a));
        } else {
            painter.fillRect(QRectF(0, 0, size.width(), 1), QColor(0x14, 0x14, 0x14));
            painter.fillRect(QRectF(0, 1, size.width(), 1), QColor(0x4a, 0x4a, 0x4a));
        }
    };
}

// ---- Families ----------------------------------------------------------------------------

void addButtons(Table& table)
{
    table.threePartWithPressed(QStringLiteral("button"), 6, 24, raised(), pressed());
    table.add(QStringLiteral("dropdown_arrow"), 9, 6, icon(glyphs::chevronDown(), ink, 9));

    // Dialog buttons: normal and big.
    table.threePart(QStringLiteral("btn"), {}, 8, 31, raised());
    // A copy with a larger radius. It has to stay within the 10 point cap, or the curve would
    // reach the stretched centre.
    Surface big = raised();
    big.radius = 5;
    table.threePart(QStringLiteral("btn"), QStringLiteral("_big"), 10, 45, big);

    // Faces for toolbar buttons and for the mode tabs; orange while on.
    table.threePartWithPressed(QStringLiteral("toolbar_btn"), 6, 26, raised(), pressed());
    table.threePartWithPressed(QStringLiteral("tab"), 6, 26, raised(), accented());

    // The compare view's close button.
    Surface closeFace = raised();
    // Half of the 24 point height, which rounds the ends fully. The image has a fixed width of 86,
    // so it is drawn whole and not in three pieces.
    closeFace.radius = 12;
    table.add(QStringLiteral("close_compare"), 86, 24, whole(closeFace));
    table.add(QStringLiteral("cancel_icon"), 12, 12, icon(glyphs::cross(), ink, 12));
}

void addSliders(Table& table)
{
    table.threePart(QStringLiteral("slider"), {}, 4, 7, sunken());
    table.add(QStringLiteral("slider_notch"), 3, 11, whole(flat(inkDim, 1), 0));
    table.add(QStringLiteral("slider_thumb"), 16, 16, roundKnob(knob(), 1.5));
    // Same size and inset as the resting thumb, so only the colours change when it is held.
    table.add(QStringLiteral("slider_thumb_on"), 16, 16, roundKnob(knobHeld(), 1.5));
    // The minus and plus buttons beside the tool panel's sliders.
    table.add(QStringLiteral("slider_minus"), 12, 24, icon(glyphs::minus(), ink, 10));
    table.add(QStringLiteral("slider_minus_on"), 12, 24, icon(glyphs::minus(), accent, 10));
    table.add(QStringLiteral("slider_plus"), 12, 24, icon(glyphs::plus(), ink, 10));
    table.add(QStringLiteral("slider_plus_on"), 12, 24, icon(glyphs::plus(), accent, 10));
    table.threePart(QStringLiteral("adjuster_bar"), {}, 4, 7, sunken());
    Surface lit = accented();
    // Brought down to fit the 4 point cap of a bar 7 points high.
    lit.radius = 3;
    // Here "_on" belongs to the base, so the names are "adjuster_bar_on_left" and so on.
    // threePartWithPressed would give "adjuster_bar_left_on", which is a different key, so the two
    // forms are not interchangeable.
    table.threePart(QStringLiteral("adjuster_bar_on"), {}, 4, 7, lit);

    table.threePart(QStringLiteral("switch"), {}, 5, 7, sunken());
    table.add(QStringLiteral("switch_tumb"), 15, 15, roundKnob(knob(), 1.5));
    table.add(QStringLiteral("switch_marker"), 3, 4, whole(flat(inkDim, 1), 0));

    // Levels.
    table.add(QStringLiteral("histogram"), 256, 100, histogramBackdrop());
    table.add(QStringLiteral("adj_mid"), 22, 72, levelsKnob());
}

void addFields(Table& table)
{
    table.threePart(QStringLiteral("text"), {}, 5, 23, sunken());
    // Focused pieces match the plain ones in size, so a field does not shift when it gains focus.
    // The suffix follows the side: "text_left_hl".
    table.threePart(QStringLiteral("text"), QStringLiteral("_hl"), 5, 23, sunkenFocused());
    table.add(QStringLiteral("search_btn"), 16, 16, icon(glyphs::magnifier(), ink, 12));
    table.add(QStringLiteral("close_btn"), 16, 16, icon(glyphs::clearCircle(), ink, 12));
}

void addProgress(Table& table)
{
    // Eleven frames, one for each spoke, so the step from frame 10 back to 0 looks like any other.
    // The number is padded to two digits: frame 3 becomes "spinner03".
    for (int frame = 0; frame <= 10; ++frame)
        table.add(QStringLiteral("spinner%1").arg(frame, 2, 10, QLatin1Char('0')), 32, 32, spinnerFrame(frame));
    table.add(QStringLiteral("spinner_back"), 96, 96, whole({QColor(0x30, 0x30, 0x30, 235), QColor(0x26, 0x26, 0x26, 235), edge, transparent, 12}));
    table.threePart(QStringLiteral("progress"), {}, 6, 12, sunken());
    Surface fill = accented();
    // Half of the 12 point height and equal to the cap width, so the ends are fully round and the
    // curve stops just where the centre piece begins.
    fill.radius = 6;
    table.threePart(QStringLiteral("progress"), QStringLiteral("_fill"), 6, 12, fill);
}

void addPanels(Table& table)
{
    // Dialog and notification frames: "<prefix>_<column>_<row>".
    Surface dialog = panelFace();
    // Less than the 12 point corner cells, so the curve is finished before the cells that stretch.
    dialog.radius = 8;
    // The namer is given row and column but writes the column first: row 0, column 2 becomes
    // "dialog_right_top". The help bubbles further down use the opposite order.
    table.ninePart([](int row, int column) {
        return QStringLiteral("dialog_%1_%2").arg(QLatin1String(columnNames[column]), QLatin1String(rowNames[row]));
    }, 12, dialog);
    Surface notification = panelFace();
    notification.top = QColor(0x3e, 0x3e, 0x3e);
    notification.bottom = QColor(0x34, 0x34, 0x34);
    notification.border = accentDark;
    notification.radius = 8;
    table.ninePart([](int row, int column) {
        return QStringLiteral("notification_%1_%2").arg(QLatin1String(columnNames[column]), QLatin1String(rowNames[row]));
    }, 12, notification);

    // The adjustment panel frame has a left edge only (its right column repeats the centre), a
    // plain top and a selected top ("_s"); the bottom row keeps its historical spelling.
    Surface adjust{QColor(0x30, 0x30, 0x30), QColor(0x30, 0x30, 0x30), edge, transparent, 4};
    // Table::ninePart would register nine cells, so this helper adds chosen ones with the same
    // sizing rule: 8 points at a corner, 1 along a stretched side. It takes row before column,
    // while the names put the column first.
    auto adjustCell = [&](const QString& name, int row, int column, const Surface& surface) {
        table.add(name, column == 1 ? 1 : 8, row == 1 ? 1 : 8, style::ninePart(row, column, surface));
    };
    adjustCell(QStringLiteral("adj_left_top"), 0, 0, adjust);
    adjustCell(QStringLiteral("adj_center_top"), 0, 1, adjust);
    adjustCell(QStringLiteral("adj_left_center"), 1, 0, adjust);
    adjustCell(QStringLiteral("adj_center_center"), 1, 1, adjust);
    adjustCell(QStringLiteral("adj_left_bottom"), 2, 0, adjust);
    adjustCell(QStringLiteral("adj_center_bottm"), 2, 1, adjust);
    // Copied from the plain frame so that only the border differs. Selected cells exist for the
    // top row alone; the centre and bottom cells serve both states.
    Surface selected = adjust;
    selected.border = accent;
    adjustCell(QStringLiteral("adj_left_top_s"), 0, 0, selected);
    adjustCell(QStringLiteral("adj_center_top_s"), 0, 1, selected);

    // The drawing panel: a band with an edge at its left.
    table.add(QStringLiteral("drawing_left_center"), 2, 1, etchedLine(true));
    // A single point is enough for a plain colour that is stretched to fill the band.
    table.add(QStringLiteral("drawing_center_center"), 1, 1, whole(flat(QColor(0x30, 0x30, 0x30))));

    // Help bubbles: "help_<row>_<column>", and the dotted line that points at the control.
    table.ninePart([](int row, int column) {
        return QStringLiteral("help_%1_%2").arg(QLatin1String(rowNames[row]), QLatin1String(columnNames[column]));
    }, 12, bubble());
    // Fills two diagonally opposite quarters of the 4 x 4 tile and ignores the size argument, so
    // the registered size must stay 4 x 4. The other two quarters are not painted, which makes the
    // gaps between the dots.
    table.add(QStringLiteral("help_pointer"), 4, 4, [](QPainter& painter, const QSizeF&) {
        painter.fillRect(QRectF(0, 0, 2, 2), accent);
        painter.fillRect(QRectF(2, 2, 2, 2), accent);
    });

    // Patterns.
    table.add(QStringLiteral("popover_pattern"), 16, 16, grain(QColor(0x2e, 0x2e, 0x2e), 1, 3));
    // Each grain tile has a seed of its own, so neighbouring surfaces do not show the same
    // speckle. Strength 3 limits the overlay's alpha to 9 and strength 2 to 6.
    table.add(QStringLiteral("toolbar_pattern"), 16, 16, grain(QColor(0x38, 0x38, 0x38), 2, 3));
    table.add(QStringLiteral("sidebar_back"), 16, 16, grain(QColor(0x2b, 0x2b, 0x2b), 3, 3));
    table.add(QStringLiteral("back_dark_grey"), 16, 16, grain(QColor(0x1e, 0x1e, 0x1e), 4, 2));
    table.add(QStringLiteral("back_grey"), 16, 16, grain(QColor(0x3a, 0x3a, 0x3a), 5, 2));
    table.add(QStringLiteral("back_medium_grey"), 16, 16, grain(QColor(0x5a, 0x5a, 0x5a), 6, 2));
    table.add(QStringLiteral("back_light_grey"), 16, 16, grain(QColor(0x8c, 0x8c, 0x8c), 7, 2));
    table.add(QStringLiteral("Shtrih"), 4, 2, etchedLine(false));

    // Shades either side of the canvas, stretched to the window's height.
    table.add(QStringLiteral("shadow_left"), 64, 8, horizontalShade(QColor(0, 0, 0, 110), QColor(0, 0, 0, 0)));
    // The mirror of the left shade: both fade from alpha 110 at the outer edge to 0 at the canvas.
    // Both ends are black, so nothing but the opacity changes.
    table.add(QStringLiteral("shadow_right"), 64, 8, horizontalShade(QColor(0, 0, 0, 0), QColor(0, 0, 0, 110)));
    table.add(QStringLiteral("slider_square"), 15, 15, whole(flat(QColor(0x26, 0x26, 0x26))));

    // Lists and popovers.
    table.add(QStringLiteral("title_stroke"), 4, 2, etchedLine(false));
    table.add(QStringLiteral("check_y"), 12, 12, icon(glyphs::check(), QColor(0x1a, 0x1a, 0x1a), 12));
    table.add(QStringLiteral("check_b"), 12, 12, icon(glyphs::check(), accent, 12));
    table.add(QStringLiteral("info_separator"), 2, 16, etchedLine(true));

    // Page dots of the tips window.
    table.add(QStringLiteral("paging"), 9, 9, roundKnob(flat(inkDim), 1));
    table.add(QStringLiteral("paging_active"), 9, 9, roundKnob(flat(accent), 1));
}

void addScrollers(Table& table)
{
    Surface slot = sunken();
    // Equal to the 6 point caps of the slot, so its curve ends where the centre starts.
    slot.radius = 6;
    Surface thumb{QColor(0x62, 0x62, 0x62), QColor(0x52, 0x52, 0x52), QColor(0x1c, 0x1c, 0x1c), transparent, 5};
    table.threePart(QStringLiteral("scroll_bar"), {}, 6, 13, slot);
    // The inset of 1 and the thumb's radius of 5 add up to the 6 point cap, so the curve still
    // stays out of the centre piece.
    table.threePart(QStringLiteral("scroll_btn"), {}, 6, 11, thumb, 1);
    // Width comes first here, so 13, 6 is the same slot turned upright. The suffix keeps the names
    // apart from the horizontal set: "scroll_bar_left" and "scroll_bar_left_vert".
    table.threePartVertical(QStringLiteral("scroll_bar"), QStringLiteral("_vert"), 13, 6, slot);
    table.threePartVertical(QStringLiteral("scroll_btn"), QStringLiteral("_vert"), 11, 6, thumb, 1);
    table.add(QStringLiteral("scroll_back"), 8, 8, whole(flat(QColor(0x24, 0x24, 0x24))));
}

void addWindowButtons(Table& table)
{
    const QColor red(0xd9, 0x5b, 0x4b), amber(0xe0, 0xa5, 0x3a), green(0x6e, 0xb0, 0x52), idle(0x55, 0x55, 0x55);
    // Named locals because windowButton takes a pointer to its mark. It copies the glyph at once,
    // so they need not live beyond this function.
    const Glyph cross = glyphs::cross(), minus = glyphs::minus(), expand = glyphs::expand(), dot = glyphs::dot();
    table.add(QStringLiteral("close"), 14, 14, windowButton(red, nullptr));
    table.add(QStringLiteral("close_on"), 14, 14, windowButton(red, &cross));
    // A dot takes the place of the cross on the same red disc, so this state differs from
    // "close_on" by its mark alone.
    table.add(QStringLiteral("close_changed_on"), 14, 14, windowButton(red, &dot));
    table.add(QStringLiteral("mini"), 14, 14, windowButton(amber, nullptr));
    table.add(QStringLiteral("mini_on"), 14, 14, windowButton(amber, &minus));
    table.add(QStringLiteral("full"), 14, 14, windowButton(green, nullptr));
    table.add(QStringLiteral("full_on"), 14, 14, windowButton(green, &expand));
    table.add(QStringLiteral("fullscreen"), 14, 14, iconOn(glyphs::expand(), ink, flat(idle, 3), 10));

    // The in-window dialog's close box: at rest, pressed and under the pointer.
    table.add(QStringLiteral("close_dialog"), 13, 15, icon(glyphs::cross(), ink, 12));
    table.add(QStringLiteral("close_dialog_on"), 13, 15, icon(glyphs::cross(), accentDark, 12));
    table.add(QStringLiteral("close_dialog_over"), 13, 15, icon(glyphs::cross(), accent, 12));
}

void addCursors(Table& table)
{
    // Cursor shapes are 2 or 4 points smaller than their images, which leaves 1 or 2 points free
    // on each side: 34 in 38 here, 28 in 30 below.
    table.add(QStringLiteral("target_cursor"), 38, 38, cursor(glyphs::crosshair(), 34));
    table.add(QStringLiteral("clone_target_cursor"), 30, 30, cursor(glyphs::crosshair(), 28, accent));
    table.add(QStringLiteral("crop_resize_cursor_l"), 16, 16, cursor(glyphs::diagonalArrows(false), 14));
    table.add(QStringLiteral("crop_resize_cursor_r"), 16, 16, cursor(glyphs::diagonalArrows(true), 14));
    table.add(QStringLiteral("crop_resize_cursor_h"), 24, 24, cursor(glyphs::straightArrows(false), 20));
    table.add(QStringLiteral("crop_resize_cursor_v"), 24, 24, cursor(glyphs::straightArrows(true), 20));
    // The numbers follow cornerTurn's order of top left, top right, bottom left, bottom right, so
    // they must stay in step with the names.
    table.add(QStringLiteral("tl"), 14, 14, cursor(glyphs::cornerTurn(0), 12));
    table.add(QStringLiteral("tr"), 14, 14, cursor(glyphs::cornerTurn(1), 12));
    table.add(QStringLiteral("bl"), 14, 14, cursor(glyphs::cornerTurn(2), 12));
    table.add(QStringLiteral("br"), 14, 14, cursor(glyphs::cornerTurn(3), 12));
    table.add(QStringLiteral("lasso_cursor"), 24, 24, cursor(glyphs::lasso(), 20));
    table.add(QStringLiteral("poly_lasso_cursor"), 24, 24, cursor(glyphs::polygonLasso(), 20));
}

// Tool and command icons, each grey at rest and orange while on.
void addToolIcons(Table& table)
{
    // A glyph may serve several names, as the brush and the eraser do for the tools and for the
    // mask. The names must differ, as they become part of the image keys.
    const std::pair<const char*, Glyph> tools[] = {
        {"adjust", glyphs::sliders()},
        {"retouch", glyphs::brush()},
        {"erase", glyphs::eraser()},
        {"crop", glyphs::crop()},
        {"undo", glyphs::undo()},
        {"redo", glyphs::redo()},
        {"zoom_in", glyphs::zoomIn()},
        {"zoom_out", glyphs::zoomOut()},
        {"actual_size", glyphs::actualSize()},
        {"fit_to_screen", glyphs::fitToScreen()},
        {"compare", glyphs::compare()},
        {"share", glyphs::share()},
        {"draw_mask", glyphs::brush()},
        {"erase_mask", glyphs::eraser()},
        {"show_mask", glyphs::eye()},
        {"free_lasso", glyphs::lasso()},
        {"poly_lasso", glyphs::polygonLasso()},
        {"clone", glyphs::stamp()},
        {"move_image", glyphs::hand()},
        {"add_image", glyphs::addImage()},
        {"rotate_left", glyphs::rotateLeft()},
        {"rotate_right", glyphs::rotateRight()},
        {"flip_horizontal", glyphs::flipHorizontal()},
        {"flip_vertical", glyphs::flipVertical()},
        {"reset", glyphs::reset()},
        {"help", glyphs::question()},
        {"info", glyphs::photo()},
    };
    // Each row gives two images, such as "tool_undo" and "tool_undo_on", with the same glyph and
    // size in another colour. A new tool therefore needs one row and nothing else here.
    for (const auto& [name, glyph] : tools) {
        const QString base = QStringLiteral("tool_") + QLatin1String(name);
        table.add(base, 18, 18, icon(glyph, ink, 16));
        table.add(base + QStringLiteral("_on"), 18, 18, icon(glyph, accent, 16));
    }

    // The erase methods, shown large in the tool panel.
    const std::pair<const char*, Glyph> methods[] = {
        {"wormhole", glyphs::wormhole()},
        {"shapeshift", glyphs::shapeshift()},
        {"twister", glyphs::twister()},
    };
    for (const auto& [name, glyph] : methods) {
        const QString base = QStringLiteral("method_") + QLatin1String(name);
        table.add(base, 40, 40, iconOn(glyph, ink, raised(), 26));
        // The surface turns orange while on, so the glyph switches to near black; drawn in the
        // accent colour it would vanish into its background.
        table.add(base + QStringLiteral("_on"), 40, 40, iconOn(glyph, QColor(0x1a, 0x1a, 0x1a), accented(), 26));
    }

    table.add(QStringLiteral("lock_off"), 16, 16, icon(glyphs::padlockOpen(), ink, 14));
    table.add(QStringLiteral("lock_on"), 16, 16, icon(glyphs::padlockClosed(), accent, 14));
    table.add(QStringLiteral("lock_stripes"), 8, 8, [](QPainter& painter, const QSizeF& size) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xf0, 0x8a, 0x24, 150), 1.5));
        for (qreal x = -size.width(); x < size.width() * 2; x += 4)
            painter.drawLine(QPointF(x, size.height()), QPointF(x + size.height(), 0));
    });
}

// The start screen, the about box and the tips window.
void addStartScreen(Table& table)
{
    Surface tile = raised();
    tile.radius = 12;
    table.add(QStringLiteral("splash_open_image"), 64, 64, iconOn(glyphs::photo(), ink, tile, 36));
    table.add(QStringLiteral("splash_import_photo"), 64, 64, iconOn(glyphs::camera(), ink, tile, 36));
    table.add(QStringLiteral("splash_open_recent"), 64, 64, iconOn(glyphs::clock(), ink, tile, 36));
    Surface mark = accented();
    mark.radius = 24;
    table.add(QStringLiteral("app_icon"), 128, 128, iconOn(glyphs::appMark(), QColor(0x2b, 0x2b, 0x2b), mark, 84));
    table.add(QStringLiteral("pro_badge"), 28, 14, whole(accented()));

    // Entry i - 1 goes into "Screen<i>", so the array needs as many entries as the loop has steps.
    // The same number is passed as the variant, which moves the marked square, darkens the sky and
    // shifts the bars.
    const Glyph subjects[] = {glyphs::appMark(), glyphs::wormhole(), glyphs::eraser(), glyphs::sliders(), glyphs::share()};
    for (int i = 1; i <= 5; ++i)
        table.add(QStringLiteral("Screen%1").arg(i), 360, 225, tipScreen(subjects[i - 1], i));
}

// The share popover's buttons and its frame, and the sharing window's service buttons.
void addSharing(Table& table)
{
    // Three copies with the same radius and image size, so the button keeps its outline as its
    // state changes. The pointer-over face is the resting one with an orange border.
    Surface rest = raised();
    rest.radius = 10;
    Surface held = pressed();
    held.radius = 10;
    Surface over = raised();
    over.radius = 10;
    over.border = accent;
    table.add(QStringLiteral("share_btn"), 64, 64, whole(rest));
    table.add(QStringLiteral("share_btn_on"), 64, 64, whole(held));
    table.add(QStringLiteral("share_btn_over"), 64, 64, whole(over));

    // Icons named "share_<identifier>": generic marks, each service's own colour.
    const std::tuple<const char*, Glyph, QColor> services[] = {
        {"flickr", glyphs::twoDots(), QColor(0xd0, 0x5a, 0x9a)},
        {"facebook", glyphs::person(), QColor(0x5a, 0x7b, 0xc4)},
        {"twitter", glyphs::speech(), QColor(0x52, 0xa8, 0xe0)},
        {"mail", glyphs::envelope(), QColor(0x8a, 0xb4, 0xe8)},
        {"messages", glyphs::speechPair(), QColor(0x6c, 0xc0, 0x62)},
        {"smugmug", glyphs::smile(), QColor(0x8c, 0xc0, 0x3e)},
        {"graymarsh", glyphs::waves(), QColor(0xa8, 0xa8, 0xa8)},
        {"lenscroft", glyphs::lens(), QColor(0x60, 0xb8, 0xc0)},
        {"vividon", glyphs::droplet(), QColor(0xe0, 0x6a, 0x4a)},
        {"novaglass", glyphs::prism(), QColor(0x9a, 0x7a, 0xd8)},
        {"airdrop", glyphs::wormhole(), QColor(0x52, 0xa8, 0xe0)},
        {"export", glyphs::exportArrow(), ink},
        // "Other Application...": the desktop's chooser; an application without an icon.
        {"openwith", glyphs::squares(), ink},
        {"application", glyphs::photo(), ink},
    };
    // Each row gives a 36 point icon, and five of the ids give a 16 point menu icon as well. The
    // menu names follow two patterns, "share_<id>_icon" for one id and "export_<id>_pro_icon" for
    // the other four, so a new service with a menu item must be added to the tests below too.
    for (const auto& [name, glyph, color] : services) {
        const QString id = QLatin1String(name);
        table.add(QStringLiteral("share_") + id, 36, 36, icon(glyph, color, 32));
        // Menu icons: the SmugMug item and the companion applications' export items.
        if (id == QLatin1String("smugmug"))
            table.add(QStringLiteral("share_smugmug_icon"), 16, 16, icon(glyph, color, 14));
        else if (id == QLatin1String("graymarsh") || id == QLatin1String("lenscroft") || id == QLatin1String("vividon")
                 || id == QLatin1String("novaglass"))
            table.add(QStringLiteral("export_%1_pro_icon").arg(id), 16, 16, icon(glyph, color, 14));
    }

    // Service switches of the sharing window: grey when off, lit when on.
    const std::pair<const char*, Glyph> switches[] = {
        {"email", glyphs::envelope()},
        {"twitter", glyphs::speech()},
        {"facebook", glyphs::person()},
        {"tumblr", glyphs::page()},
        {"flickr", glyphs::twoDots()},
    };
    // Both faces have the same radius, so switching changes the fill and the glyph's colour but
    // not the shape.
    Surface off = raised();
    off.radius = 8;
    Surface on = accented();
    on.radius = 8;
    for (const auto& [name, glyph] : switches) {
        // Both states carry a suffix, unlike the tool icons, whose resting image has the bare
        // name.
        table.add(QLatin1String(name) + QStringLiteral("_off"), 44, 44, iconOn(glyph, ink, off, 26));
        table.add(QLatin1String(name) + QStringLiteral("_on"), 44, 44, iconOn(glyph, QColor(0x1a, 0x1a, 0x1a), on, 26));
    }
}

// The pieces of a popover frame with pointers: a body with rounded corners, drawn as if the
// whole panel stood around each piece; the top and bottom caps leave room for a pointer, which
// only the tongue pieces draw.
constexpr qreal dropPointer = 9;   // pointer height
// Added to the pointer height this gives caps of 19 points. It must exceed the body's 6 point
// radius plus the half-point inset, so that the curve ends inside the corner piece.
constexpr qreal dropCorner = 10;   // corner width and body part of a cap
// The pointer's base is twice its height, 18 points, so 3 points of straight edge remain on either
// side to join the neighbouring pieces.
constexpr qreal dropTongue = 24;   // pointer piece width

// Takes column before row, the reverse of style::ninePart, so (2, 0) is the top right. The tongue
// flag makes sense for rows 0 and 2 alone, since any row but 0 puts the pointer at the bottom.
Recipe dropPiece(int column, int row, bool tongue)
{
    return [=](QPainter& painter, const QSizeF& size) {
        // A virtual panel far larger than any piece; the piece is placed at one of its edges.
        const qreal span = 400;
        // Column 0 puts the panel's left edge at 0 and column 2 puts its right edge on the piece's
        // right edge: a 10 point piece gives 10 - 400 = -390. In the middle column it starts at
        // -200, so both sides lie far outside and just straight edge or fill is seen. Rows work
        // the same way.
        const qreal left = column == 0 ? 0 : column == 2 ? size.width() - span : -span / 2;
        const qreal top = row == 0 ? 0 : row == 2 ? size.height() - span : -span / 2;
        const QRectF panel(left, top, span, span);
        // Leaves the 9 point pointer strip free above and below, and the extra half point keeps a
        // one-point outline inside the piece. In the top row the body therefore starts at y = 9.5.
        const QRectF body = panel.adjusted(0.5, dropPointer + 0.5, -0.5, -dropPointer - 0.5);
        QPainterPath shape;
        shape.addRoundedRect(body, 6, 6);
        if (tongue) {
            const qreal middle = size.width() / 2;
            QPainterPath pointer;
            if (row == 0) {
                // The base lies 1 point inside the body so that the two shapes overlap. In the 24
                // x 19 top piece the corners are (3, 10.5), (12, 0.5) and (21, 10.5).
                pointer.moveTo(middle - dropPointer, body.top() + 1);
                pointer.lineTo(middle, 0.5);
                pointer.lineTo(middle + dropPointer, body.top() + 1);
            } else {
                pointer.moveTo(middle - dropPointer, body.bottom() - 1);
                pointer.lineTo(middle, size.height() - 0.5);
                pointer.lineTo(middle + dropPointer, body.bottom() - 1);
            }
            pointer.closeSubpath();
            // Merging gives a single outline that runs round the pointer. Drawn as two shapes, the
            // border would cross the pointer's base.
            shape = shape.united(pointer);
        }
        // Cuts the 400 point panel down to the part that belongs to this piece.
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        Surface surface = panelFace();
        // One colour for top and bottom, because a gradient would be sampled at different heights
        // by separate pieces and show steps where they meet or stretch.
        surface.top = surface.bottom = QColor(0x30, 0x30, 0x30);
        paintShape(painter, shape, panel, surface);
    };
}

void addDropFrame(Table& table)
{
    // 9 + 10 = 19 points, shared by the corners, the top and bottom edges and the tongue pieces,
    // so they line up in one row.
    const qreal cap = dropPointer + dropCorner;
    const QString prefix = QStringLiteral("drop_1_back_");
    table.add(prefix + QStringLiteral("top_left"), dropCorner, cap, dropPiece(0, 0, false));
    table.add(prefix + QStringLiteral("top_right"), dropCorner, cap, dropPiece(2, 0, false));
    table.add(prefix + QStringLiteral("bottom_left"), dropCorner, cap, dropPiece(0, 2, false));
    table.add(prefix + QStringLiteral("bottom_right"), dropCorner, cap, dropPiece(2, 2, false));
    // The stretching pieces are 4 points long here, not 1 as in the other frames. They show a
    // straight edge or plain fill, so the length does not affect the result.
    table.add(prefix + QStringLiteral("top"), 4, cap, dropPiece(1, 0, false));
    table.add(prefix + QStringLiteral("bottom"), 4, cap, dropPiece(1, 2, false));
    table.add(prefix + QStringLiteral("left"), dropCorner, 4, dropPiece(0, 1, false));
    table.add(prefix + QStringLiteral("right"), dropCorner, 4, dropPiece(2, 1, false));
    table.add(prefix + QStringLiteral("center"), 4, 4, dropPiece(1, 1, false));
    // As tall as the plain top piece, so it can stand in that row wherever the pointer is wanted.
    // The pointer is centred in it, 12 points from its left side.
    table.add(prefix + QStringLiteral("tongue_top"), dropTongue, cap, dropPiece(1, 0, true));
    table.add(prefix + QStringLiteral("tongue_bottom"), dropTongue, cap, dropPiece(1, 2, true));
}

} // namespace

// The reference stays valid until the program ends and refers to the same list on each call.
const std::vector<ImageSpec>& manifest()
{
    // The lambda runs once, on the first call, and the language makes other threads wait until it
    // has finished. If take() throws, the list counts as not initialised: the exception reaches
    // the caller and the next call builds the list again.
    static const std::vector<ImageSpec> specs = [] {
        Table table;
        addButtons(table);
        addSliders(table);
        addFields(table);
        addProgress(table);
        addPanels(table);
        addScrollers(table);
        addWindowButtons(table);
        addCursors(table);
        addToolIcons(table);
        addStartScreen(table);
        addSharing(table);
        addDropFrame(table);
        // Must come after the last add function, since it empties the table and checks for
        // duplicates across the families.
        return table.take();
    }();
    return specs;
}

} // namespace artwork
