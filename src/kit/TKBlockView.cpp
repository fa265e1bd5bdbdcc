/*
 * Fills its bounds with red after the base class has drawn.
 */
#include "kit/TKBlockView.h"

#include "platform/appkit/Color.h"

void TKBlockView::drawRect(const Rect& dirtyRect)
{
    View::drawRect(dirtyRect);
    Color::redColor().fillRect(bounds());
}
