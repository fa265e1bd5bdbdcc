/*
 * Darkens a view towards its edges with four overlapping linear gradients, one from each side, all
 * sized from the current bounds.
 */
#include "kit/TKBackgroundGradientView.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/Gradient.h"

void TKBackgroundGradientView::drawRect(const Rect&)
{
    const Rect b = bounds();
    const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    const double midX = x + w / 2, midY = y + h / 2;
    const Gradient shade(Color::blackColor().withAlphaComponent(0.25), Color::clearColor());
    // With a width of 100 the left shade turns clear at 70 and the right one at 30, so both cover
    // the middle.
    shade.drawFromPointToPoint({x, midY}, {midX + 0.2 * w, midY}, Gradient::DrawsBeforeStartingLocation);
    shade.drawFromPointToPoint({x + w, midY}, {midX - 0.2 * w, midY}, Gradient::DrawsAfterEndingLocation);
    shade.drawFromPointToPoint({midX, y + h}, {midX, midY - 0.2 * h}, Gradient::DrawsBeforeStartingLocation);
    shade.drawFromPointToPoint({midX, y}, {midX, midY + 0.2 * h}, Gradient::DrawsAfterEndingLocation);
}
