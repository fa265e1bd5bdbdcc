#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Size.h"

// The EXIF and TIFF orientation tag (1 to 8): how the stored pixels must be turned to stand
// upright. One table serves every caller.
class ExifOrientation
{
public:
    static bool isValid(long orientation) { return orientation >= 1 && orientation <= 8; }
    // Orientations 5 to 8 exchange width and height.
    static bool swapsSides(long orientation) { return orientation >= 5 && orientation <= 8; }
    static Size uprightSize(long orientation, Size stored);
    // Maps a point of the stored image (w × h, origin bottom left, y up) to where it lands in
    // the upright image; the identity for values outside 1 to 8.
    static AffineTransform transform(long orientation, double w, double h);
};
