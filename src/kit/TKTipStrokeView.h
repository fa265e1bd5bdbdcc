#pragma once

#include "platform/appkit/View.h"

// The separator of the tips window: the "paging" dot at the left, vertically centred, and the
// "Shtrih" line, mirrored, from 5 points after it to the right edge.
class TKTipStrokeView : public View
{
public:
    using View::View;

    void drawRect(const Rect& dirtyRect) override;
};
