/*
 * Lays out images made of three or nine parts inside a frame and draws the parts one by one
 * through drawImage, which skips null pictures. Sizes are worked out first: the leading cap or
 * corner takes its natural size up to the frame, the trailing one what is left of the frame at
 * most, and the middle gets the remainder. Vertical positions are counted from the visual top and
 * turned into user space by band, so the layout code itself needs no case for flipped contexts.
 */
#include "platform/appkit/ImageDrawing.h"

#include "platform/appkit/GraphicsContext.h"

#include <algorithm>

namespace ImageDrawing {

namespace {

// Lets a missing cap be measured like a present one, so the callers need no null checks of their
// own.
Size sizeOf(const PicturePtr& image)
{
    return image ? image->size() : Size{};
}

// Visual "top" of a band of height h whose visual top row starts at `top` (device order).
Rect band(const GraphicsContext& context, const Rect& frame, double fromTop, double height)
{
    // For a frame from y 0 to 100, a band 20 high starting 10 from the top covers 10 to 30 when
    // flipped and 70 to 90 when y points up.
    if (context.isFlipped())
        return Rect(frame.minX(), frame.minY() + fromTop, frame.width(), height);
    return Rect(frame.minX(), frame.maxY() - fromTop - height, frame.width(), height);
}

} // namespace

void drawImage(const PicturePtr& image, const Rect& rect, const Rect& fromRect, CompositingOperation operation,
               double fraction)
{
    if (image)
        image->drawInRect(rect, fromRect, operation, fraction);
}

void drawThreePartImage(const Rect& frameRect, const PicturePtr& startCap, const PicturePtr& centerFill,
                        const PicturePtr& endCap, bool vertical, CompositingOperation operation, double alpha)
{
    GraphicsContext* context = GraphicsContext::current();
    const Rect frame = frameRect.standardized();
    // The context is checked here because band dereferences it further down.
    if (!context || frame.isEmpty())
        return;
    if (!vertical) {
        // The start cap has priority when space is short. In a frame 30 wide with two caps of 20,
        // left is 20, right is 10 and the centre gets 0, so widths never go negative or overlap.
        const double left = std::min(sizeOf(startCap).width, frame.width());
        const double right = std::min(sizeOf(endCap).width, frame.width() - left);
        drawImage(startCap, Rect(frame.minX(), frame.minY(), left, frame.height()), {}, operation, alpha);
        drawImage(centerFill, Rect(frame.minX() + left, frame.minY(), frame.width() - left - right, frame.height()), {},
                  operation, alpha);
        drawImage(endCap, Rect(frame.maxX() - right, frame.minY(), right, frame.height()), {}, operation, alpha);
        return;
    }
    // Same split as above, but along the height, with the start cap at the visual top.
    const double top = std::min(sizeOf(startCap).height, frame.height());
    const double bottom = std::min(sizeOf(endCap).height, frame.height() - top);
    drawImage(startCap, band(*context, frame, 0, top), {}, operation, alpha);
    drawImage(centerFill, band(*context, frame, top, frame.height() - top - bottom), {}, operation, alpha);
    drawImage(endCap, band(*context, frame, frame.height() - bottom, bottom), {}, operation, alpha);
}

bool drawNamedThreePartImage(const Rect& frame, const std::string& baseName, bool pressed,
                             CompositingOperation operation, double alpha)
{
    const std::string suffix = pressed ? "_on" : "";
    // The suffix follows the part name, so base "tab" when pressed asks for "tab_left_on". The
    // three lookups come before any drawing, so a false result means nothing was painted and the
    // caller can draw something else instead.
    const PicturePtr left = Picture::imageNamed(baseName + "_left" + suffix);
    const PicturePtr center = Picture::imageNamed(baseName + "_center" + suffix);
    const PicturePtr right = Picture::imageNamed(baseName + "_right" + suffix);
    if (!left || !center || !right)
        return false;
    drawThreePartImage(frame, left, center, right, false, operation, alpha);
    return true;
}

void drawNinePartImage(const Rect& frameRect, const PicturePtr& topLeftCorner, const PicturePtr& topEdgeFill,
                       const PicturePtr& topRightCorner, const PicturePtr& leftEdgeFill, const PicturePtr& centerFill,
                       const PicturePtr& rightEdgeFill, const PicturePtr& bottomLeftCorner,
                       const PicturePtr& bottomEdgeFill, const PicturePtr& bottomRightCorner,
                       CompositingOperation operation, double alpha)
{
    GraphicsContext* context = GraphicsContext::current();
    const Rect frame = frameRect.standardized();
    if (!context || frame.isEmpty())
        return;
    // Only the top left and bottom right corners are measured; the other two are stretched into
    // the resulting rows and columns. With a 100 by 60 frame, a 10 by 8 top left and a 12 by 6
    // bottom right, the middle is 78 by 46.
    const double leftWidth = std::min(sizeOf(topLeftCorner).width, frame.width());
    const double rightWidth = std::min(sizeOf(bottomRightCorner).width, frame.width() - leftWidth);
    const double topHeight = std::min(sizeOf(topLeftCorner).height, frame.height());
    const double bottomHeight = std::min(sizeOf(bottomRightCorner).height, frame.height() - topHeight);
    const double middleWidth = frame.width() - leftWidth - rightWidth;
    const double middleHeight = frame.height() - topHeight - bottomHeight;

    // Draws one row from left to right. The columns share their widths between rows, which keeps
    // the vertical seams aligned, and the right part is placed from the right edge.
    auto row = [&](double fromTop, double height, const PicturePtr& left, const PicturePtr& middle,
                   const PicturePtr& right) {
        const Rect r = band(*context, frame, fromTop, height);
        drawImage(left, Rect(r.minX(), r.minY(), leftWidth, height), {}, operation, alpha);
        drawImage(middle, Rect(r.minX() + leftWidth, r.minY(), middleWidth, height), {}, operation, alpha);
        drawImage(right, Rect(r.maxX() - rightWidth, r.minY(), rightWidth, height), {}, operation, alpha);
    };
    // The offsets add up so that the rows meet without gaps: 0, 8 and 54 in the example above.
    row(0, topHeight, topLeftCorner, topEdgeFill, topRightCorner);
    row(topHeight, middleHeight, leftEdgeFill, centerFill, rightEdgeFill);
    row(topHeight + middleHeight, bottomHeight, bottomLeftCorner, bottomEdgeFill, bottomRightCorner);
}

} // namespace ImageDrawing
