#pragma once

#include "platform/appkit/View.h"

// An edge vignette: each edge is darkest and the shade fades out 20% of the size beyond the
// centre.
class TKBackgroundGradientView : public View
{
public:
    using View::View;

    void drawRect(const Rect& dirtyRect) override;
};
