#include "engine/MaskedImageExt.h"

#include <algorithm>

namespace {

constexpr int kMaxDistance = 65535;
constexpr int kMaxPerPixelWithGradients = 5 * 255 * 255;
constexpr int kMaxPerPixelColourOnly = 4 * 255 * 255;

int scaledDistance(float sum, double weight)
{
    const int value = static_cast<int>(kMaxDistance * static_cast<double>(sum) / weight);
    return std::clamp(value, 0, kMaxDistance);
}

// The inner loop of the patch search: one call per candidate, 81 to 121 pixels
// each. Kept free of branches on the gradients flag and of per-pixel bounds
// checks; the sum stays one sequential float accumulation.
template <bool kGradients>
int patchDistance(const MaskedImage& target, int x, int y, const MaskedImage& source, int sourceX, int sourceY,
                  int radius, int bound)
{
    const int maximum = kGradients ? kMaxPerPixelWithGradients : kMaxPerPixelColourOnly;
    const int left = std::min({radius, x, sourceX});
    const int right = std::min({radius, target.width() - 1 - x, source.width() - 1 - sourceX});
    const int up = std::min({radius, y, sourceY});
    const int down = std::min({radius, target.height() - 1 - y, source.height() - 1 - sourceY});
    const int side = 2 * radius + 1;
    const int outside = side * side - (left + right + 1) * (up + down + 1);

    // Every position that is not left early adds `maximum`, so the weight is known now.
    const double weight = static_cast<double>(side) * side * maximum;
    float sum = static_cast<float>(static_cast<double>(outside) * maximum);

    // The result only grows with the sum: once the partial sum alone reaches the
    // bound the caller cannot use the candidate. The margin keeps rounding of
    // the final division from ever making that call wrong.
    const bool bounded = bound <= kMaxDistance;
    const double abandonAt = bounded ? static_cast<double>(bound) * weight / kMaxDistance * (1.0 + 1e-9) : 0.0;

    const int columns = left + right + 1;
    for (int dy = -up; dy <= down; ++dy) {
        if (bounded && sum > abandonAt)
            return kMaxDistance;
        const MaskedImage::pixel_t* t = target.row(y + dy) + (x - left);
        const MaskedImage::pixel_t* s = source.row(sourceY + dy) + (sourceX - left);
        for (int i = 0; i < columns; ++i) {
            const MaskedImage::pixel_t& a = t[i];
            const MaskedImage::pixel_t& b = s[i];
            if ((a.mask | b.mask) != MaskedImage::CLEAR)
                return kMaxDistance;
            const float dr = a.red - b.red;
            const float dg = a.green - b.green;
            const float db = a.blue - b.blue;
            float d = dr * dr + dg * dg + db * db;
            if constexpr (kGradients) {
                const int gx = a.grad_x - b.grad_x;
                const int gy = a.grad_y - b.grad_y;
                d += static_cast<float>(gx * gx + gy * gy);
            }
            sum += d;
        }
    }
    return scaledDistance(sum, weight);
}

} // namespace

int MaskedImageExt::_distance(const MaskedImage& target, int x, int y, const MaskedImage& source, int sourceX,
                              int sourceY, int radius, int bound)
{
    if (!target.contains(x, y) || !source.contains(sourceX, sourceY))
        return kMaxDistance;
    if (use_gradients)
        return patchDistance<true>(target, x, y, source, sourceX, sourceY, radius, bound);
    return patchDistance<false>(target, x, y, source, sourceX, sourceY, radius, bound);
}
