/*
 * Checks images as recipes that are built by chaining crops, transforms and sampling modes.
 * Extents are compared without rendering; pixels are rendered over a chosen rectangle and compared
 * with the source or with values worked out in the test. Equality of two images is about the
 * recipe they share, not about their pixels. The last test checks how a sampler derives its
 * coordinate origin from an image's extent.
 */
#include "CoreImageTestSupport.h"

#include "platform/coreimage/Image.h"
#include "platform/coreimage/Sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ci {
namespace {

using test::patternBitmap;
using test::pixelAt;
using test::renderFloats;

struct ExtentCase
{
    const char* name;
    // Receives the shared 40 by 30 bitmap; the two colour cases ignore it and start from a
    // constant colour.
    std::function<Image(const Image&)> build;
    Rect expected;
};

TEST(ImageTest, ExtentsFollowCropAndTransformChains)
{
    const Image source = Image::imageWithBitmap(patternBitmap(40, 30));
    const ExtentCase cases[] = {
        {"bitmap", [](const Image& i) { return i; }, Rect(0, 0, 40, 30)},
        {"crop inside", [](const Image& i) { return i.imageByCroppingToRect(Rect(5, 6, 10, 8)); }, Rect(5, 6, 10, 8)},
        {"crop overlapping", [](const Image& i) { return i.imageByCroppingToRect(Rect(30, 20, 50, 50)); },
         Rect(30, 20, 10, 10)},
        {"crop disjoint", [](const Image& i) { return i.imageByCroppingToRect(Rect(100, 100, 5, 5)); }, Rect()},
        {"crop of crop", [](const Image& i) {
             // The second rectangle reaches to 30, but the first already ended the image at 20, so
             // 10 to 20 remains on both axes.
             return i.imageByCroppingToRect(Rect(0, 0, 20, 20)).imageByCroppingToRect(Rect(10, 10, 20, 20));
         }, Rect(10, 10, 10, 10)},
        {"translate", [](const Image& i) { return i.imageByApplyingTransform(AffineTransform::makeTranslation(100, 50)); },
         Rect(100, 50, 40, 30)},
        {"scale then crop", [](const Image& i) {
             return i.imageByApplyingTransform(AffineTransform::makeScale(0.5, 2)).imageByCroppingToRect(Rect(0, 0, 15, 100));
         }, Rect(0, 0, 15, 60)},
        {"two transforms", [](const Image& i) {
             // The later transform acts on the scaled result, so the offset is not doubled;
             // applied first, it would have given an origin of (-20, 10).
             return i.imageByApplyingTransform(AffineTransform::makeScale(2, 2))
                 .imageByApplyingTransform(AffineTransform::makeTranslation(-10, 5));
         }, Rect(-10, 5, 80, 60)},
        {"quarter turn", [](const Image& i) {
             // A quarter turn takes (x, y) to (-y, x): the height of 30 becomes x from -30 to 0,
             // and the width becomes y from 0 to 40.
             return i.imageByApplyingTransform(AffineTransform::makeRotation(M_PI / 2));
         }, Rect(-30, 0, 30, 40)},
        {"colour cropped", [](const Image&) { return Image::imageWithColor(1, 0, 0).imageByCroppingToRect(Rect(3, 4, 5, 6)); },
         Rect(3, 4, 5, 6)},
        {"colour transformed then cropped", [](const Image&) {
             return Image::imageWithColor(1, 0, 0)
                 .imageByApplyingTransform(AffineTransform::makeScale(3, 3))
                 .imageByCroppingToRect(Rect(-1, -1, 2, 2));
         }, Rect(-1, -1, 2, 2)},
    };
    for (const ExtentCase& c : cases) {
        const Rect e = c.build(source).extent();
        // A tolerance is needed because the cosine of M_PI / 2 is not exactly zero in floating
        // point.
        EXPECT_NEAR(e.minX(), c.expected.minX(), 1e-9) << c.name;
        EXPECT_NEAR(e.minY(), c.expected.minY(), 1e-9) << c.name;
        EXPECT_NEAR(e.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(e.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(ImageTest, ConstantColourIsInfiniteUntilCropped)
{
    const Image colour = Image::imageWithColor(0.5, 0.5, 0.5, 0.5);
    EXPECT_TRUE(Image::isInfinite(colour.extent()));
    EXPECT_TRUE(Image::isInfinite(colour.imageByApplyingTransform(AffineTransform::makeRotation(0.3)).extent()));
    EXPECT_FALSE(Image::isInfinite(colour.imageByCroppingToRect(Rect(0, 0, 1e6, 1e6)).extent()));
    // Premultiplied on the way out.
    const auto pixels = renderFloats(colour, Rect(-5, -5, 2, 1));
    EXPECT_FLOAT_EQ(pixels[0], 0.25f);
    EXPECT_FLOAT_EQ(pixels[3], 0.5f);
}

TEST(ImageTest, PixelsOutsideTheExtentAreTransparent)
{
    const Image source = Image::imageWithBitmap(patternBitmap(8, 8)).imageByCroppingToRect(Rect(2, 2, 4, 4));
    const Rect area(0, 0, 8, 8);
    const auto pixels = renderFloats(source, area);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            // Alpha above zero stands for inside, so the pattern must not have fully transparent
            // pixels in the cropped part.
            EXPECT_EQ(pixelAt(pixels, area, x, y)[3] > 0.0f, inside) << x << "," << y;
        }
    }
}

TEST(ImageTest, WholePixelTranslationCopiesExactly)
{
    const Image source = Image::imageWithBitmap(patternBitmap(16, 12));
    const Image moved = source.imageByApplyingTransform(AffineTransform::makeTranslation(-3, 7));
    const Rect sourceArea(0, 0, 16, 12);
    const auto before = renderFloats(source, sourceArea);
    // The rendered rectangle moves along with the image, so both buffers list the same pixels in
    // the same order and can be compared without a tolerance.
    const auto after = renderFloats(moved, sourceArea.offsetBy(-3, 7));
    EXPECT_EQ(before, after);
}

TEST(ImageTest, ScalingBlendsNeighboursUnlessPixellated)
{
    // Two opaque pixels, black and white, side by side, stretched four times.
    const std::uint8_t pixels[] = {255, 0, 0, 0, 255, 255, 255, 255};
    const Image source = Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(pixels, 8, Size{2, 1},
                                                                                   kCIFormatARGB8, std::nullopt);
    const AffineTransform scale = AffineTransform::makeScale(4, 1);
    const Rect row(0, 0, 8, 1);
    const auto smooth = renderFloats(source.imageByApplyingTransform(scale), row);
    const auto crisp = renderFloats(source.imageBySamplingNearest().imageByApplyingTransform(scale), row);
    // Output pixel 3 has its centre at 3.5, input 0.875: between the two centres.
    EXPECT_NEAR(pixelAt(smooth, row, 3, 0)[0], 0.375f, 1e-6);
    // Nearest sampling takes the pixel that contains the mapped centre: 3.5 / 4 = 0.875 is in the
    // black one, 4.5 / 4 = 1.125 in the white. The smooth image gives white a weight of 0.875 -
    // 0.5 = 0.375.
    EXPECT_EQ(pixelAt(crisp, row, 3, 0)[0], 0.0f);
    EXPECT_EQ(pixelAt(crisp, row, 4, 0)[0], 1.0f);
}

// Every pixel of a scaled and moved image is the bilinear mix of the four source pixels around
// its centre mapped back, those outside the source counting as transparent (or as the nearest
// edge pixel, for an image sampled clamped to its edges); the same rule with a rotation (the
// general path) and without one.
TEST(ImageTest, ScaledPixelsMixTheFourSourcePixelsAroundTheirCentre)
{
    const int width = 13, height = 9;
    const Image source = Image::imageWithBitmap(patternBitmap(width, height));
    const auto original = renderFloats(source, Rect(0, 0, width, height));
    const struct
    {
        double sx, sy, tx, ty;
        bool rotated, clamped;
    } cases[] = {{0.37, 0.61, 0.3, -0.2, false, false}, {2.6, 2.6, -1.25, 0.75, false, false},
                 {1, 1, 0.5, 0.25, false, false},       {1.7, 0.8, 2, 1, true, false},
                 {2.6, 2.6, -1.25, 0.75, false, true},  {1.7, 0.8, 2, 1, true, true}};
    for (const auto& c : cases) {
        AffineTransform t{c.sx, 0, 0, c.sy, c.tx, c.ty};
        // A thousandth of a radian is enough to give the transform off-diagonal terms while hardly
        // moving the pixels.
        if (c.rotated)
            t = AffineTransform::makeRotation(1e-3).concat(t);
        const AffineTransform back = t.inverted();
        const Image moved = (c.clamped ? source.imageBySamplingClampedToEdges() : source).imageByApplyingTransform(t);
        // Whole-numbered, with a margin around the extent. With scale 2.6 and shift -1.25, x runs
        // from -1.25 to 32.55 and the area from -4 to 34.
        const Rect area = Rect(std::floor(moved.extent().minX()) - 2, std::floor(moved.extent().minY()) - 2,
                               std::ceil(moved.extent().width()) + 4, std::ceil(moved.extent().height()) + 4);
        const auto rendered = renderFloats(moved, area);
        // Reads the source as sampling sees it beyond the edges: column -1 gives column 0 if
        // clamped, and zero otherwise.
        const auto at = [&](int i, int j, int k) {
            if (c.clamped) {
                i = std::clamp(i, 0, width - 1);
                j = std::clamp(j, 0, height - 1);
            }
            return i < 0 || j < 0 || i >= width || j >= height ? 0.0f
                                                               : pixelAt(original, Rect(0, 0, width, height), i, j)[k];
        };
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
                if (!moved.extent().contains(Point{x + 0.5, y + 0.5}))
                    continue;
                const Point q = back.apply(Point{x + 0.5, y + 0.5});
                // Pixel centres lie at halves, so taking off 0.5 puts the centre of source pixel i
                // at i. With scale 1 and a shift of 0.5, output pixel 1 maps back to 1.0 and u is
                // 0.5: equal parts of pixels 0 and 1.
                const double u = q.x - 0.5, v = q.y - 0.5;
                // Floor, not a plain cast: for u = -0.3 the left neighbour is -1 with fx = 0.7,
                // while a cast would give 0.
                const int i = int(std::floor(u)), j = int(std::floor(v));
                const float fx = float(u - std::floor(u)), fy = float(v - std::floor(v));
                for (int k = 0; k < 4; ++k) {
                    const float expected = (1 - fx) * (1 - fy) * at(i, j, k) + fx * (1 - fy) * at(i + 1, j, k)
                        + (1 - fx) * fy * at(i, j + 1, k) + fx * fy * at(i + 1, j + 1, k);
                    ASSERT_NEAR(pixelAt(rendered, area, x, y)[k], expected, 1e-5)
                        << "scale " << c.sx << (c.clamped ? " clamped" : "") << " pixel " << x << "," << y
                        << " component " << k;
                }
            }
    }
}

TEST(ImageTest, IdentityIsTheSharedRecipe)
{
    const Image a = Image::imageWithBitmap(patternBitmap(4, 4));
    const Image copy = a;
    EXPECT_TRUE(copy == a);
    // A crop to the full extent changes no pixel but makes a new recipe, so the images differ.
    EXPECT_FALSE(a.imageByCroppingToRect(a.extent()) == a);
    EXPECT_TRUE(Image::fromValue(a.toValue()) == a);
    // A value that holds no image yields the null image instead of failing, and a null image can
    // still be asked for its extent.
    EXPECT_TRUE(Image::fromValue(Value(3)).isNull());
    EXPECT_EQ(Image().extent(), Rect());
}

TEST(ImageTest, SamplerSpaceStartsAtTheExtentOrigin)
{
    const Image moved = Image::imageWithBitmap(patternBitmap(10, 10))
                            .imageByApplyingTransform(AffineTransform::makeTranslation(100.5, 50));
    const Sampler sampler = Sampler::samplerWithImage(moved);
    EXPECT_EQ(sampler.extent(), Rect(100.5, 50, 10, 10));
    EXPECT_EQ(sampler.definition(), sampler.extent());
    // The origin is rounded down to a whole pixel, 100.5 to 100, while the extent keeps its
    // fraction.
    EXPECT_EQ(sampler.origin(), (Point{100, 50}));
    // An infinite extent has no corner to start from, so the origin is (0, 0).
    EXPECT_EQ(Sampler::samplerWithImage(Image::imageWithColor(1, 1, 1)).origin(), (Point{0, 0}));
    EXPECT_EQ(Sampler().extent(), Rect());
}

} // namespace
} // namespace ci
