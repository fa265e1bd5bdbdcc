/*
 * Tests the Gaussian blur filter against the mathematics of the Gaussian, not against stored
 * pictures. Blurring a single opaque pixel yields the kernel itself, which the tests compare with
 * the exact formula for a small sigma and by spread and shape for large ones. Other tests cover
 * the growth of the extent, the conservation of each channel's sum, and results that stay the same
 * under different render settings.
 */
#include "platform/coreimage/filters/FilterTestSupport.h"
#include "platform/coreimage/filters/GaussianBlurImageNode.h"

#include <cmath>

namespace ci {
namespace {

using test::filtered;
using test::floatImage;
using test::pixelAt;
using test::renderFloats;

// The radius is passed straight through as inputRadius, and the tests treat it as the Gaussian's
// sigma.
Image blurred(const Image& input, double radius)
{
    return filtered("CIGaussianBlur", {{"inputImage", input.toValue()}, {"inputRadius", radius}});
}

// A single opaque white pixel at the origin.
Image impulse() { return floatImage(1, 1, {1, 1, 1, 1}); }

TEST(GaussianBlurTest, ExtentGrowsByAboutThreeSigma)
{
    const Image input = floatImage(4, 4, std::vector<float>(64, 1.0f));
    for (double sigma : {0.5, 2.0, 9.5, 10.0, 40.0, 400.0}) {
        const Rect e = blurred(input, sigma).extent();
        // Growth is read off the left edge, and the comparison below then demands the same whole
        // amount on all four sides. For sigma 2 the bounds allow 5 to 8 pixels.
        const double grown = -e.minX();
        EXPECT_EQ(e, Rect(-grown, -grown, 4 + 2 * grown, 4 + 2 * grown)) << sigma;
        EXPECT_GE(grown, std::floor(2.8 * sigma)) << sigma;
        EXPECT_LE(grown, std::ceil(3.1 * sigma) + 1) << sigma;
    }
    // An infinite image stays infinite.
    EXPECT_TRUE(Image::isInfinite(blurred(Image::imageWithColor(1, 0, 0), 5).extent()));
}

TEST(GaussianBlurTest, SmallSigmaMatchesTheExactKernel)
{
    const double sigma = 1.5;
    const Image output = blurred(impulse(), sigma);
    const Rect e = output.extent();
    // The input is one pixel wide at x = 0, so the output runs from -reach to reach inclusive.
    const int reach = int(-e.minX());
    const std::vector<float> rendered = renderFloats(output, e);
    // The one-dimensional weights are summed over the reach that is actually rendered. The kernel
    // is separable, so the two-dimensional sum is norm squared.
    double norm = 0.0;
    for (int j = -reach; j <= reach; ++j)
        norm += std::exp(-0.5 * j * j / (sigma * sigma));
    for (int y = -reach; y <= reach; ++y) {
        for (int x = -reach; x <= reach; ++x) {
            const double expected = std::exp(-0.5 * (x * x + y * y) / (sigma * sigma)) / (norm * norm);
            EXPECT_NEAR(pixelAt(rendered, e, x, y)[3], expected, 1e-6) << x << ", " << y;
        }
    }
}

TEST(GaussianBlurTest, LargeSigmaHasTheGaussiansSpreadAndShape)
{
    for (double sigma : {12.0, 30.0}) {
        const Image output = blurred(impulse(), sigma);
        const Rect e = output.extent();
        // The row through the impulse is enough to judge spread and shape.
        const Rect row(e.minX(), 0, e.width(), 1);
        const std::vector<float> rendered = renderFloats(output, row);
        double mass = 0.0, variance = 0.0;
        for (int x = int(e.minX()); x < int(e.maxX()); ++x) {
            const double v = pixelAt(rendered, row, x, 0)[3];
            mass += v;
            // The impulse lies at x = 0 and the kernel is symmetric, so the mean is zero and the
            // second moment is the variance.
            variance += v * x * x;
        }
        EXPECT_NEAR(std::sqrt(variance / mass), sigma, 0.02 * sigma) << sigma;
        // The centre row of a 2D Gaussian is a 1D one scaled by its mass; a cascade of boxes
        // stays within a few percent of the peak.
        const double peak = 1.0 / (std::sqrt(2.0 * M_PI) * sigma);
        double worst = 0.0;
        for (int x = int(e.minX()); x < int(e.maxX()); ++x) {
            // Dividing by the row's mass turns it into a one-dimensional distribution comparable
            // with the formula.
            const double v = pixelAt(rendered, row, x, 0)[3] / mass;
            worst = std::max(worst, std::fabs(v - peak * std::exp(-0.5 * x * x / (sigma * sigma))));
        }
        EXPECT_LT(worst, 0.07 * peak) << sigma;
    }
}

TEST(GaussianBlurTest, PreservesMassAndLosesAlphaAtEdges)
{
    const int side = 24;
    std::vector<float> pixels;
    for (int i = 0; i < side * side; ++i) {
        // Alpha runs from 0.1 to about 0.96, and red and green are fractions of it, so the pixels
        // are valid premultiplied colours.
        const float a = float(i % 7) / 7.0f + 0.1f;
        pixels.insert(pixels.end(), {a * 0.5f, a * float(i % 3) / 3.0f, 0.0f, a});
    }
    const Image input = floatImage(side, side, pixels);
    double inputMass[4] = {};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        inputMass[i % 4] += pixels[i];
    for (double sigma : {2.0, 15.0}) {
        const Image output = blurred(input, sigma);
        // The whole grown extent is rendered, since what spreads past the original edges belongs
        // to the sum as well.
        const std::vector<float> rendered = renderFloats(output, output.extent());
        double mass[4] = {};
        for (std::size_t i = 0; i < rendered.size(); ++i)
            mass[i % 4] += rendered[i];
        // The tolerance is scaled by the red sum for each channel, because blue sums to zero and a
        // tolerance relative to itself would allow no error.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(mass[c], inputMass[c], 1e-4 * inputMass[0]) << sigma << " channel " << c;
    }
    // An opaque image's corner keeps about a quarter of its alpha: the rest spreads outside.
    const Image opaque = floatImage(side, side, std::vector<float>(std::size_t(side) * side * 4, 1.0f));
    const std::vector<float> corner = renderFloats(blurred(opaque, 3.0), Rect(0, 0, 1, 1));
    // In one dimension the pixel centre, 0.5 inside the edge, keeps (1 + erf(0.5 / (3√2))) / 2,
    // about 0.566, of its alpha. Both axes together give about 0.32. The far edges are nearly
    // eight sigma away and do not matter.
    EXPECT_NEAR(corner[3], 0.25f * (1 + std::erf(0.5 / (3.0 * std::sqrt(2.0)))) * (1 + std::erf(0.5 / (3.0 * std::sqrt(2.0)))),
                0.01f);
}

TEST(GaussianBlurTest, TilingDoesNotChangeAPixel)
{
    const Image input = Image::imageWithBitmap(test::patternBitmap(37, 23));
    for (double sigma : {1.2, 14.0}) {
        const Image output = blurred(input, sigma);
        const Rect e = output.extent();
        // The vectors are compared without a tolerance, so even a last-bit difference between the
        // two settings fails.
        EXPECT_EQ(renderFloats(output, e, RenderSettings{16, 0}), renderFloats(output, e, RenderSettings{512, 1}))
            << sigma;
    }
}

} // namespace
} // namespace ci
