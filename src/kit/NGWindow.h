#pragma once

#include "platform/appkit/Window.h"

#include <memory>

class ResignFirstResponderMonitor;

// A plain window that ends text editing when the user clicks elsewhere, with a 20-pt content
// border along its bottom.
class NGWindow : public Window
{
public:
    explicit NGWindow(const Rect& contentRect, unsigned styleMask = WindowStyleTitled | WindowStyleClosable
                                                   | WindowStyleMiniaturizable | WindowStyleResizable);
    ~NGWindow() override;

    // The thickness of the content border along the bottom edge.
    double contentBorderThickness() const { return contentBorderThickness_; }

private:
    std::unique_ptr<ResignFirstResponderMonitor> monitor_;
    double contentBorderThickness_ = 0.0;
};
