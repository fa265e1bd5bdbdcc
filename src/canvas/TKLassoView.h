#pragma once

#include "platform/appkit/View.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Point.h"

// Transparent overlay that strokes the lasso being drawn as marching ants.
class TKLassoView : public View
{
public:
    explicit TKLassoView(const Rect& frame);

    BezierPath& lassoBezierPath() { return path_; }
    void setLassoBezierPath(BezierPath path) { path_ = std::move(path); }
    bool isAnimatedMobable() const { return animatedMovable_; }
    void setAnimatedMovable(bool animated) { animatedMovable_ = animated; }
    Point startPoint() const { return startPoint_; }
    void setStartPoint(Point point) { startPoint_ = point; }
    bool showStartPoint() const { return showStartPoint_; }
    void setShowStartPoint(bool show) { showStartPoint_ = show; }
    // The 14-point square the first corner answers to; zero without a first corner.
    Rect startPointLassoRect() const;
    void redraw() { setNeedsDisplay(true); }

    void drawRect(const Rect& dirtyRect) override;
    void mouseDown(const Event&) override {}

private:
    BezierPath path_;
    bool animatedMovable_ = true;
    Point startPoint_;
    bool showStartPoint_ = false;
};
