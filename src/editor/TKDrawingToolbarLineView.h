#pragma once

#include "kit/NGView.h"

// The dark one-colour separator line of the tool panel.
class TKDrawingToolbarLineView : public NGView
{
public:
    explicit TKDrawingToolbarLineView(const Rect& frame = Rect());
};
