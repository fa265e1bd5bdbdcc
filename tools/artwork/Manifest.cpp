#include "Artwork.h"
#include "Glyphs.h"
#include "Style.h"

#include <QPainter>
#include <algorithm>
#include <stdexcept>

namespace artwork {
namespace {

using namespace style;

class Table
{
public:
    void add(const QString& name, qreal width, qreal height, Recipe draw)
    {
        specs_.push_back({name, QSizeF(width, height), std::move(draw)});
    }

    // "<base>_left<suffix>", "<base>_center<suffix>", "<base>_right<suffix>": caps `capWidth`
    // wide, a centre one point wide (it is stretched), all `height` tall.
    void threePart(const QString& base, const QString& suffix, qreal capWidth, qreal height, const Surface& surface,
                   qreal inset = 0)
    {
        add(base + QStringLiteral("_left") + suffix, capWidth, height, style::threePart(Piece::Start, surface, false, inset));
        add(base + QStringLiteral("_center") + suffix, 1, height, style::threePart(Piece::Middle, surface, false, inset));
        add(base + QStringLiteral("_right") + suffix, capWidth, height, style::threePart(Piece::End, surface, false, inset));
    }

    // The same with the pressed look "<base>_left_on", "<base>_center_on", "<base>_right_on".
    void threePartWithPressed(const QString& base, qreal capWidth, qreal height, const Surface& normal,
                              const Surface& held)
    {
        threePart(base, {}, capWidth, height, normal);
        threePart(base, QStringLiteral("_on"), capWidth, height, held);
    }

    std::vector<ImageSpec> take()
    {
        std::sort(specs_.begin(), specs_.end(), [](const ImageSpec& a, const ImageSpec& b) { return a.name < b.name; });
        for (size_t i = 1; i < specs_.size(); ++i) {
            if (specs_[i].name == specs_[i - 1].name)
                throw std::logic_error("artwork: image named twice: " + specs_[i].name.toStdString());
        }
        return std::move(specs_);
    }

private:
    std::vector<ImageSpec> specs_;
};

// Push buttons and the button families named after controls.
void addButtons(Table& table)
{
    table.threePartWithPressed(QStringLiteral("button"), 6, 24, raised(), pressed());
    table.add(QStringLiteral("dropdown_arrow"), 9, 6, icon(glyphs::chevronDown(), ink, 9));
}

// Sliders: a sunken bar, a centre notch and a round knob.
void addSliders(Table& table)
{
    table.threePart(QStringLiteral("slider"), {}, 4, 6, sunken());
    table.add(QStringLiteral("slider_notch"), 3, 9, whole({inkDim, inkDim, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), 1, 0}));
    Surface round = knob();
    round.radius = 100;
    Surface roundHeld = knobHeld();
    roundHeld.radius = 100;
    table.add(QStringLiteral("slider_thumb"), 15, 15, whole(round, 1));
    table.add(QStringLiteral("slider_thumb_on"), 15, 15, whole(roundHeld, 1));
}

// Text fields and the search field.
void addFields(Table& table)
{
    table.threePart(QStringLiteral("text"), {}, 5, 23, sunken());
    table.threePart(QStringLiteral("text"), QStringLiteral("_hl"), 5, 23, sunkenFocused());
    table.add(QStringLiteral("search_btn"), 16, 16, icon(glyphs::magnifier(), ink, 12));
    table.add(QStringLiteral("close_btn"), 16, 16, icon(glyphs::clearCircle(), ink, 12));
}

} // namespace

const std::vector<ImageSpec>& manifest()
{
    static const std::vector<ImageSpec> specs = [] {
        Table table;
        addButtons(table);
        addSliders(table);
        addFields(table);
        return table.take();
    }();
    return specs;
}

} // namespace artwork
