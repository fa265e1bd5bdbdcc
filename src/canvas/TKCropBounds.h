#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

// Where a crop rectangle may lie: inside the photo as the crop canvas shows it, a rectangle
// turned about its centre. Crop rectangles stay upright (axis-aligned, view points, y up); one
// lies inside exactly when its four corners do, so every question below is a handful of linear
// inequalities and is answered exactly.
class TKCropBounds
{
public:
    // `photo`: the photo's upright rectangle; `radians`: its turn about its centre,
    // counter-clockwise positive; `inset`: a margin kept free inside its edges.
    TKCropBounds(const Rect& photo, double radians, double inset = 0);

    Point centre() const { return centre_; }
    // Up to a thousandth of a point.
    bool contains(const Rect& rect) const;
    // The largest rectangle of width / height = aspect inside, centred on the photo.
    Rect largestWithAspect(double aspect) const;
    // The largest t in [0, 1] for which from + t (to - from) (each of origin and size) lies
    // inside; 0 when `from` itself does not.
    double reachableFraction(const Rect& from, const Rect& to) const;
    // `to` when it lies inside; otherwise as far from `from` towards it as the bounds let it go,
    // sliding along an edge when only one direction is blocked (unless the aspect is kept). A
    // `from` outside starts over with pulledInside.
    Rect stepTowards(const Rect& from, const Rect& to, bool keepAspect) const;
    // The rectangle moved inside when it fits, else shrunk about the photo's centre: keeping
    // its aspect, or side by side when the photo is upright or turned by quarters.
    Rect pulledInside(const Rect& rect, bool keepAspect) const;

    static Rect interpolated(const Rect& from, const Rect& to, double t);

private:
    // Half the photo's sides, less the inset, in its own turned axes.
    double halfWidth_ = 0, halfHeight_ = 0;
    Point centre_;
    double cos_ = 1, sin_ = 0;
    bool quarterTurned_ = true;
};
