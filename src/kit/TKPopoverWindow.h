#pragma once

#include "kit/TKPopoverWindowFrame.h"
#include "platform/appkit/Window.h"

#include <functional>

// The transparent, borderless popup window of a popover, transient for the window it is shown
// in; a press outside it or Escape closes it (it leaves its parent window). Its real content
// view is the outline (popoverWindowFrame()); the caller's view sits inside the outline and is
// what contentView() answers. Changing a measure that takes room (arrow height, distance, border
// width, margin, position) resizes the window so that the arrow tip stays where it was. The
// window owns the caller's view; a replaced one is deleted. Main thread only.
class TKPopoverWindow : public Window
{
public:
    // The style mask is ignored: a popover window is always borderless.
    explicit TKPopoverWindow(const Rect& contentRect, unsigned styleMask = WindowStyleBorderless);

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }

    TKPopoverWindowFrame* popoverWindowFrame() const { return frame_; }
    // The caller's view (not the outline, which Window::contentView() answers).
    View* contentView() const { return popoverContentView_; }
    // Installs the caller's view inside the outline and sizes the window (placed at the screen
    // origin) to hold it.
    void setContentView(View* view) override;

    Rect contentRectForFrameRect(const Rect& frameRect) const;
    Rect frameRectForContentRect(const Rect& contentRect) const;
    // The frame for that content size, at the screen origin; the content view keeps its frame.
    void setContentSize(Size size);

    int popoverPosition() const { return frame_->popoverPosition(); }
    void setPopoverPosition(int position);
    double distance() const { return frame_->distance(); }
    void setDistance(double distance);
    const Color& borderColor() const { return frame_->borderColor(); }
    void setBorderColor(const Color& color);
    double borderWidth() const { return frame_->borderWidth(); }
    void setBorderWidth(double width);
    double cornerRadius() const { return frame_->cornerRadius(); }
    void setCornerRadius(double radius);
    bool drawsArrow() const { return frame_->drawsArrow(); }
    void setDrawsArrow(bool draws);
    double arrowWidth() const { return frame_->arrowWidth(); }
    void setArrowWidth(double width);
    double arrowHeight() const { return frame_->arrowHeight(); }
    void setArrowHeight(double height);
    bool drawRoundCornerBesideArrow() const { return frame_->drawRoundCornerBesideArrow(); }
    void setDrawRoundCornerBesideArrow(bool round);
    double viewMargin() const { return frame_->viewMargin(); }
    void setViewMargin(double margin);
    const Color& popoverBackgroundColor() const { return frame_->backgroundColor(); }
    void setPopoverBackgroundColor(const Color& color);

private:
    // Arrow height and distance: the body moves away from the tip.
    void changeArrowLength(double delta, const std::function<void()>& store);
    // Border width and margin: the window grows round the edge with the arrow.
    void changeInset(double delta, const std::function<void()>& store);
    void placeContent(const Rect& contentRect);

    TKPopoverWindowFrame* frame_ = nullptr;
    View* popoverContentView_ = nullptr;
};
