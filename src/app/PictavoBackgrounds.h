#pragma once

#include "kit/Preferences.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Picture.h"

#include <QStringList>

#include <optional>

struct PictavoState;

// The four backgrounds behind the photo, from dark to light grey; the choice is kept in the
// user defaults.
class PictavoBackgrounds
{
public:
    static constexpr int kCount = 4;

    // The localised names, darkest first.
    static QStringList backgroundsArray();
    // The pattern of a background; none for an index outside 0 to 3.
    static std::optional<Color> backgroundColorForIndex(long index);
    // The stored choice; 0 when there is none.
    static long storedIndex();
    static std::optional<Color> currentBackgroundColor();
    // On (1) for the stored choice, off (0) for the others.
    static int stateForBackgroundWithIndex(long index);
    // A 20 × 20 swatch for the menu.
    static PicturePtr swatchForIndex(long index);

    // Shows the stored choice.
    static void validateBackground(const PictavoState& state);
    // Shows background `index` (nothing for one outside 0 to 3).
    static void validateBackgroundForIndex(const PictavoState& state, long index);
    // The menu's choice: stores it and shows it.
    static void chooseBackground(const PictavoState& state, long index);
};
