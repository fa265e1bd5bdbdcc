#pragma once

#include "platform/graphics/Rect.h"

// The main screen as the system describes it: frames in points with y up from its bottom.
class Screen
{
public:
    static Rect mainScreenFrame();
    // The frame without panels and docks.
    static Rect mainScreenVisibleFrame();
    // Pixels per point (2 on a dense "retina" screen).
    static double mainScreenBackingScaleFactor();
};
