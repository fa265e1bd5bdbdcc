/*
 * Works out the upright size and the point mapping for an orientation value, both from the stored,
 * unturned sides.
 */
#include "platform/graphics/ExifOrientation.h"

Size ExifOrientation::uprightSize(long orientation, Size stored)
{
    return swapsSides(orientation) ? Size{stored.height, stored.width} : stored;
}

AffineTransform ExifOrientation::transform(long orientation, double w, double h)
{
    switch (orientation) {
    case 2: return {-1, 0, 0, 1, w, 0};
    case 3: return {-1, 0, 0, -1, w, h};
    case 4: return {1, 0, 0, -1, 0, h};
    case 5: return {0, -1, -1, 0, h, w};
    // A clockwise quarter turn: stored corner (0, 0) lands at (0, w), the top left of the h × w
    // result.
    case 6: return {0, -1, 1, 0, 0, w};
    case 7: return {0, 1, 1, 0, 0, 0};
    case 8: return {0, 1, -1, 0, h, 0};
    default: return {};
    }
}
