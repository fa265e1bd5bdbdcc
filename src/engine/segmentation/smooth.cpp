/*
 * Blurs a plane by running a one-dimensional pass twice. Each pass filters along rows but writes
 * them as columns, so the first leaves the picture turned on its side, and the second filters what
 * were the columns and turns it upright again. The byte overload only widens its pixels to float
 * and joins the same path.
 */
#include "engine/segmentation/smooth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kWidthInSigmas = 4.0f;

// Half of a symmetric Gaussian mask, normalised so that the whole mask sums to 1.
std::vector<float> gaussianMask(float sigma)
{
    sigma = std::max(sigma, 0.01f);
    // Counts the centre weight plus one side: sigma 1.5 gives ceil(6) + 1 = 7 weights, and the
    // smallest sigma, 0.01, still gives 2.
    const int length = static_cast<int>(std::ceil(sigma * kWidthInSigmas)) + 1;
    std::vector<float> mask(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        mask[i] = std::exp(-0.5f * (i / sigma) * (i / sigma));

    float sum = 0;
    for (int i = 1; i < length; ++i)
        sum += std::fabs(mask[i]);
    // The centre is used once and every other weight on both sides, hence the doubling.
    sum = 2 * sum + std::fabs(mask[0]);
    for (float& m : mask)
        m /= sum;
    return mask;
}

// Convolves each row of src with the even mask and writes it as a column of dst (transposed).
void convolveEven(const image<float>& src, image<float>& dst, const std::vector<float>& mask)
{
    const int width = src.width();
    const int height = src.height();
    const int length = static_cast<int>(mask.size());
    for (int y = 0; y < height; ++y) {
        const float* row = src.access[y];
        for (int x = 0; x < width; ++x) {
            float sum = mask[0] * row[x];
            // Clamping the indices repeats the edge pixel, so a mask longer than the row still
            // reads inside it.
            for (int i = 1; i < length; ++i)
                sum += mask[i] * (row[std::max(x - i, 0)] + row[std::min(x + i, width - 1)]);
            dst.access[x][y] = sum;
        }
    }
}

} // namespace

image<float> smooth(const image<float>& src, float sigma)
{
    const std::vector<float> mask = gaussianMask(sigma);
    image<float> transposed(src.height(), src.width(), false);
    image<float> dst(src.width(), src.height(), false);
    convolveEven(src, transposed, mask);
    convolveEven(transposed, dst, mask);
    return dst;
}

image<float> smooth(const image<unsigned char>& src, float sigma)
{
    image<float> plane(src.width(), src.height(), false);
    std::copy(src.data, src.data + static_cast<std::size_t>(src.width()) * src.height(), plane.data);
    return smooth(plane, sigma);
}
