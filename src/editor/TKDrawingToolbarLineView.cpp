/*
 * Gets its dark look from a background colour set at construction.
 */
#include "editor/TKDrawingToolbarLineView.h"

TKDrawingToolbarLineView::TKDrawingToolbarLineView(const Rect& frame) : NGView(frame)
{
    setBackgroundColor(Color::calibratedRGB(0.1, 0.1, 0.1, 1.0));
}
