#pragma once

#include "platform/graphics/Point.h"

class CIMicroPaintView;

// Where a pixel of the full-size image (x to the right, y down from the top row) lies in the
// canvas's window, at the canvas's current zoom and scroll: what a pointer event there hits.
Point windowPointForImagePixel(const CIMicroPaintView& canvas, double x, double y);
