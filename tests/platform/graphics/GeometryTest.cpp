/*
 * Checks rectangle arithmetic and affine transforms on small worked values, with a tolerance
 * wherever sine and cosine bring in rounding.
 */
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Rect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Geometry, RectIntersectionUnionAndIntegral)
{
    const Rect a(0, 0, 10, 10);
    const Rect b(5, -5, 10, 10);
    EXPECT_EQ(a.intersection(b), Rect(5, 0, 5, 5));
    EXPECT_EQ(a.unionWith(b), Rect(0, -5, 15, 15));
    EXPECT_TRUE(a.intersection(Rect(20, 20, 1, 1)).isNull());
    // The edges move outwards: x from 0.5..2.5 to 0..3, y from 1.2..4.1 to 1..5.
    EXPECT_EQ(Rect(0.5, 1.2, 2.0, 2.9).integral(), Rect(0, 1, 3, 4));
    EXPECT_EQ(Rect(10, 10, -4, -2).standardized(), Rect(6, 8, 4, 2));
    EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
    EXPECT_EQ((Size{10.7, 5.2}).truncated(), (Size{10, 5}));
    EXPECT_EQ((Size{0.1, 1.0 / 3.0}).singlePrecision().width, double(0.1f));
}

TEST(Geometry, TransformsComposeInDrawingOrder)
{
    // Translate then rotate a quarter turn: the rotation applies to points first.
    const AffineTransform t = AffineTransform::identity().translated(10, 0).rotated(M_PI / 2);
    // The rotation takes (1, 0) to (0, 1), then the translation gives (10, 1); the opposite order
    // would give (0, 11).
    const Point p = t.apply(Point{1, 0});
    EXPECT_NEAR(p.x, 10.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);

    const AffineTransform inverse = t.inverted();
    const Point back = inverse.apply(p);
    EXPECT_NEAR(back.x, 1.0, 1e-12);
    EXPECT_NEAR(back.y, 0.0, 1e-12);

    // A zero scale flattens x, so no inverse exists.
    EXPECT_FALSE(AffineTransform::makeScale(0, 1).isInvertible());
    const Rect turned = Rect(0, 0, 100, 50).applying(AffineTransform::makeRotation(M_PI / 2));
    EXPECT_NEAR(turned.minX(), -50.0, 1e-9);
    EXPECT_NEAR(turned.width(), 50.0, 1e-9);
    EXPECT_NEAR(turned.height(), 100.0, 1e-9);
}
