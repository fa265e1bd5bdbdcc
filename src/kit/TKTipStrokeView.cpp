/*
 * Draws a dot at the left edge, then a line picture tiled over the remaining width and mirrored.
 * The dot's size and position decide where the line starts and the height it is centred on.
 */
#include "kit/TKTipStrokeView.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/graphics/AffineTransform.h"

#include <cmath>

void TKTipStrokeView::drawRect(const Rect&)
{
    const Rect b = bounds();
    const PicturePtr dot = Picture::imageNamed("paging");
    const Size dotSize = dot ? dot->size() : Size();
    // Rounded down to a whole coordinate: a dot 6 high in bounds 21 high gives 7.5, so 7.
    const double dotY = std::floor(b.origin.y + b.size.height / 2 - dotSize.height / 2);
    ImageDrawing::drawImage(dot, Rect(0, dotY, dotSize.width, dotSize.height));

    const PicturePtr line = Picture::imageNamed("Shtrih");
    GraphicsContext* context = GraphicsContext::current();
    if (!line || !context)
        return;
    const double lineHeight = line->size().height;
    const Rect strip(dotSize.width + 5, dotY + dotSize.height / 2 - lineHeight / 2, b.size.width - dotSize.width - 5,
                     lineHeight);
    if (strip.size.width <= 0 || strip.size.height <= 0)
        return;
    // Tiled into a picture of its own first, so that the pattern starts at the strip's corner and
    // the strip is mirrored as a whole.
    const PicturePtr filled = Picture::withSize(strip.size, [&](GraphicsContext&) {
        Color::patternImage(line).fillRect(Rect(0, 0, strip.size.width, strip.size.height));
    });
    // For a strip from 15 to 115, x = 15 lands on 115 and 115 on 15.
    context->saveGraphicsState();
    // Mirror the strip horizontally in place.
    context->concatCTM(AffineTransform::identity()
                           .translated(strip.origin.x + strip.size.width, 0)
                           .scaled(-1, 1)
                           .translated(-strip.origin.x, 0));
    ImageDrawing::drawImage(filled, strip);
    context->restoreGraphicsState();
}
