#pragma once

#include "platform/appkit/View.h"

class BezierPath;
class QImage;

// The default title-bar view of a TKWindow: a grey gradient with rounded top corners, an
// optional separator along the bottom and a fine noise texture while active, or whatever the
// window's title-bar drawing block draws. A double click minimises the window when the system
// setting asks for it.
class TKTitlebarView : public View
{
public:
    using View::View;

    void drawRect(const Rect& dirtyRect) override;
    // Multiplies the process-wide noise texture over the current clip at `opacity`.
    void drawNoiseWithOpacity(double opacity);
    void mouseUp(const Event& event) override;

    // The outline of the bar: square bottom corners, top corners rounded with radius 4.
    static BezierPath outlinePath(const Rect& rect);
    // 124 x 124 grey pixels from rand() seeded with 120, made once.
    static const QImage& noiseImage();
};
