#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/View.h"
#include "platform/graphics/BezierPath.h"

// The outline of a popover: a rounded rectangle with a triangular arrow on one edge whose tip
// points at the anchor. Positions 0 to 11 say where the arrow sits (the bubble lies on the
// other side of the anchor):
//   0 right edge, middle        1 top edge, middle        2 left edge, middle
//   3 bottom edge, middle       4 right, near the bottom  5 right, near the top
//   6 left, near the bottom     7 left, near the top      8 bottom, near the right
//   9 bottom, near the left     10 top, near the right    11 top, near the left
// Other values give no arrow side. The view computes the room border, arrow and margin take
// and draws the outline; the popover window keeps its size in step. Main thread only.
class TKPopoverWindowFrame : public View
{
public:
    enum class ArrowSide { None, Right, Top, Left, Bottom };
    static ArrowSide arrowSide(int position);

    explicit TKPopoverWindowFrame(const Rect& frame = Rect());

    // The content's room inside a frame rectangle, and the frame a content rectangle needs.
    Rect contentRectForFrameRect(const Rect& frameRect) const;
    Rect frameRectForContentRect(const Rect& contentRect) const;
    // Where the arrow tip's anchor lies for the bounds / for a frame rectangle; the zero point
    // for a position outside 0 to 11.
    Point attachmentPoint() const { return attachmentPointForRect(bounds()); }
    Point attachmentPointForRect(const Rect& rect) const;

    // The outline for a content rectangle, in the view's coordinates.
    BezierPath popoverFramePathForContentRect(const Rect& contentRect) const;

    int popoverPosition() const { return popoverPosition_; }
    void setPopoverPosition(int position) { popoverPosition_ = position; }
    // Gap between the arrow tip and the anchor.
    double distance() const { return distance_; }
    void setDistance(double distance) { distance_ = distance; }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    // Without the arrow the room for it stays.
    bool drawsArrow() const { return drawsArrow_; }
    void setDrawsArrow(bool draws) { drawsArrow_ = draws; }
    double arrowWidth() const { return arrowWidth_; }
    void setArrowWidth(double width) { arrowWidth_ = width; }
    double arrowHeight() const { return arrowHeight_; }
    void setArrowHeight(double height) { arrowHeight_ = height; }
    bool drawRoundCornerBesideArrow() const { return drawRoundCornerBesideArrow_; }
    void setDrawRoundCornerBesideArrow(bool round) { drawRoundCornerBesideArrow_ = round; }
    double viewMargin() const { return viewMargin_; }
    void setViewMargin(double margin) { viewMargin_ = margin; }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) { backgroundColor_ = color; }

    void drawRect(const Rect& dirtyRect) override;

private:
    void appendArrowToPath(BezierPath& path) const;

    int popoverPosition_ = 1;
    double distance_ = 0.0;
    Color borderColor_ = Color::whiteColor();
    double borderWidth_ = 2.0;
    double cornerRadius_ = 8.0;
    bool drawsArrow_ = true;
    double arrowWidth_ = 20.0;
    double arrowHeight_ = 16.0;
    bool drawRoundCornerBesideArrow_ = true;
    double viewMargin_ = 2.0;
    Color backgroundColor_;
};
