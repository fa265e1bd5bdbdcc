#pragma once

#include "platform/appkit/View.h"

#include <optional>

// The strip at the top of a TKWindow that holds the title-bar view; dragging it (or the
// title-bar view, which passes drags on) moves the window.
class TKTitlebarContainer : public View
{
public:
    using View::View;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    // The window origin and pointer position (screen) at the last step of the current drag.
    struct Drag
    {
        Point windowOrigin;
        Point pointer;
    };
    std::optional<Drag> drag_;
};
