/*
 * Maps a full-size image pixel to a window point: down to the working copy with y flipped, then
 * through zoom and the image's place in the canvas.
 */
#include "app/CanvasGeometry.h"

#include "canvas/CIMicroPaintView.h"

Point windowPointForImagePixel(const CIMicroPaintView& canvas, double x, double y)
{
    const double scale = canvas.scale() > 0 ? canvas.scale() : 1;
    const double factor = canvas.scaleFactorFromOriginal() > 0 ? canvas.scaleFactorFromOriginal() : 1;
    const Rect frame = canvas.frame();
    const Rect real = canvas.realFrame();
    // The working copy counts rows from the bottom, as the view does.
    const double height = canvas.imageA().extent().size.height;
    // With factor 2 and scale 1.5, x = 100 lies 75 points from the image's left edge.
    const Point inView{x / factor * scale + real.origin.x - frame.origin.x,
                       (height - y / factor) * scale + real.origin.y - frame.origin.y};
    return canvas.convertPointToView(inView, nullptr);
}
