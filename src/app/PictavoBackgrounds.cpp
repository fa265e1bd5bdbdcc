/*
 * Turns a background index into a tiled pattern and puts it behind the photo. One constant table
 * gives both the menu names and the pattern names, so an index means the same row in the menu, in
 * the swatches and on screen. A menu choice is stored in the preferences and then painted on the
 * background view and on the compare view when one is open; later repaints start from the stored
 * index.
 */
#include "app/PictavoBackgrounds.h"

#include "app/PictavoState.h"
#include "app/ShellText.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"

#include <QPainter>

namespace {

struct Choice
{
    const char* nameKey;
    const char* pattern;
};

// The row number is what the preferences keep, so moving a row would change what an already stored
// choice shows.
constexpr Choice kChoices[PictavoBackgrounds::kCount] = {
    {"Dark Gray", "back_dark_grey"},
    {"Gray", "back_grey"},
    {"Medium Gray", "back_medium_grey"},
    {"Light Gray", "back_light_grey"},
};

bool isValidIndex(long index)
{
    return index >= 0 && index < PictavoBackgrounds::kCount;
}

} // namespace

QStringList PictavoBackgrounds::backgroundsArray()
{
    QStringList names;
    for (const Choice& choice : kChoices)
        names << localizedText(QString::fromUtf8(choice.nameKey));
    return names;
}

std::optional<Color> PictavoBackgrounds::backgroundColorForIndex(long index)
{
    if (!isValidIndex(index))
        return std::nullopt;
    PicturePtr pattern = Picture::imageNamed(kChoices[index].pattern);
    // A pattern that cannot be found gives the same empty answer as an index out of range.
    if (!pattern)
        return std::nullopt;
    return Color::patternImage(pattern);
}

long PictavoBackgrounds::storedIndex()
{
    return Preferences::backgroundIndex();
}

std::optional<Color> PictavoBackgrounds::currentBackgroundColor()
{
    return backgroundColorForIndex(storedIndex());
}

int PictavoBackgrounds::stateForBackgroundWithIndex(long index)
{
    return index == storedIndex() ? 1 : 0;
}

PicturePtr PictavoBackgrounds::swatchForIndex(long index)
{
    if (!isValidIndex(index))
        return nullptr;
    PicturePtr pattern = Picture::imageNamed(kChoices[index].pattern);
    if (!pattern)
        return nullptr;
    QImage swatch(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&swatch);
    painter.fillRect(swatch.rect(), QBrush(pattern->representationForScale(1.0)));
    painter.setPen(QColor(0, 0, 0, 160));
    // With a one-pixel pen drawRect covers one pixel more than the width and height given, so the
    // 20-pixel square is shrunk by 1: the right and bottom lines then fall on pixel 19, inside the
    // image.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    return Picture::fromQImage(swatch);
}

void PictavoBackgrounds::validateBackground(const PictavoState& state)
{
    validateBackgroundForIndex(state, storedIndex());
}

void PictavoBackgrounds::validateBackgroundForIndex(const PictavoState& state, long index)
{
    // A stored index outside the four choices gives no background colour. An open compare view
    // shows the same background as the canvases.
    const std::optional<Color> color = backgroundColorForIndex(index);
    for (NGView* view : {state.backgroundView.data(), state.compareView.data()}) {
        if (!view)
            continue;
        view->setBackgroundColor(color);
        view->setPatternImageName({});
        view->setNeedsDisplay(true);
    }
}

void PictavoBackgrounds::chooseBackground(const PictavoState& state, long index)
{
    // Tested before storing, so a bad index leaves the last choice in the preferences.
    if (!isValidIndex(index))
        return;
    Preferences::setBackgroundIndex(index);
    validateBackgroundForIndex(state, index);
}
