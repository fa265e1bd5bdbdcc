#pragma once

#include "platform/appkit/View.h"

// A view that fills itself with red (a placeholder while laying out windows).
class TKBlockView : public View
{
public:
    using View::View;
    void drawRect(const Rect& dirtyRect) override;
};
