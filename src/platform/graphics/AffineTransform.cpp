/*
 * Builds, combines and inverts 2D affine maps held as six numbers. concat() carries the matrix
 * product, and the translate, scale and rotate steps are each a small matrix put in front of the
 * current one through it.
 */
#include "platform/graphics/AffineTransform.h"

#include <cmath>

AffineTransform AffineTransform::makeRotation(double radians)
{
    const double cosA = std::cos(radians);
    const double sinA = std::sin(radians);
    return {cosA, sinA, -sinA, cosA, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    // A point is a row vector multiplied from the left, so this matrix stands first in the product
    // and its translation passes through o.
    return {a * o.a + b * o.c,           a * o.b + b * o.d,
            c * o.a + d * o.c,           c * o.b + d * o.d,
            tx * o.a + ty * o.c + o.tx,  tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const
{
    // With a scale of 2, translated(10, 0) sends (1, 0) to (11, 0) and then to (22, 0).
    return makeTranslation(x, y).concat(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const
{
    return makeScale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotated(double radians) const
{
    return makeRotation(radians).concat(*this);
}

bool AffineTransform::isInvertible() const
{
    const double det = determinant();
    return det != 0.0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const
{
    // The result does not reveal this fallback; ask isInvertible() first where it matters.
    if (!isInvertible())
        return *this;
    const double det = determinant();
    return {d / det, -b / det, -c / det, a / det,
            (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}
