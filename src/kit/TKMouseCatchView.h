#pragma once

#include "platform/appkit/View.h"

// Swallows clicks so they never reach the views behind it.
class TKMouseCatchView : public View
{
public:
    using View::View;

    void mouseDown(const Event&) override {}
    void mouseUp(const Event&) override {}
    void mouseDragged(const Event&) override {}
};
