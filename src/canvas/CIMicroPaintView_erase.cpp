#include "canvas/CIMicroPaintView.h"

#include <algorithm>
#include <cmath>

// The erase runs in the document (startErase); the canvas keeps the precision the tool panel
// chose and the cancel byte of a running erase.

int CIMicroPaintView::erasePrecision() const
{
    // 0.0, 0.5 and 1.0 are the tags 0, 1 and 2.
    return std::clamp(int(std::lround(eraseQuality_ * 2)), 0, kErasePrecisionCount - 1);
}
