#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"

#include <optional>
#include <string>

// A window background: a tiled bundle image (only when there is no colour), a colour, an
// optional one-point selection frame and a stretched picture on top. It can let a click move
// the window. Main thread only.
class TKBackgroundView : public View
{
public:
    using View::View;

    // These two redraw the view.
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    const std::string& patternImageName() const { return patternImageName_; }
    void setPatternImageName(const std::string& name);

    // Plain setters: no redraw.
    const PicturePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(PicturePtr image) { backgroundImage_ = std::move(image); }
    const std::string& backgroundImageName() const { return backgroundImageName_; }
    void setBackgroundImageName(std::string name) { backgroundImageName_ = std::move(name); }
    bool canMoveWindow() const { return canMoveWindow_; }
    void setCanMoveWindow(bool canMove) { canMoveWindow_ = canMove; }
    bool drawsSelectionFrame() const { return drawsSelectionFrame_; }
    void setDrawsSelectionFrame(bool draws) { drawsSelectionFrame_ = draws; }

    // The colour of the selection frame.
    static Color selectionFrameColor();

    void viewDidEndLiveResize() override;
    bool mouseDownCanMoveWindow() const override { return canMoveWindow_; }
    // Passed on (so the window can be dragged) only when canMoveWindow; swallowed otherwise.
    void mouseDown(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

private:
    std::optional<Color> backgroundColor_;
    PicturePtr backgroundImage_;
    std::string patternImageName_;
    std::string backgroundImageName_;
    bool canMoveWindow_ = false;
    bool drawsSelectionFrame_ = false;
};
