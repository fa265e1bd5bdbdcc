#include "engine/MaskedImageExt.h"

#include <xmmintrin.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDistance = 65535;
constexpr int kMaxPerPixelWithGradients = 5 * 255 * 255;
constexpr int kMaxPerPixelColourOnly = 4 * 255 * 255;

int scaledDistance(float sum, double weight)
{
    const int value = static_cast<int>(kMaxDistance * static_cast<double>(sum) / weight);
    return std::clamp(value, 0, kMaxDistance);
}

// Squared colour difference of one pixel pair, plus the squared gradient
// differences when asked: ((dr^2 + dg^2) + db^2) + (dgx^2 + dgy^2).
template <bool kGradients>
inline float pixelDistance(const MaskedImage::pixel_t& a, const MaskedImage::pixel_t& b)
{
    const float dr = a.red - b.red;
    const float dg = a.green - b.green;
    const float db = a.blue - b.blue;
    float d = dr * dr + dg * dg + db * db;
    if constexpr (kGradients) {
        const int gx = a.grad_x - b.grad_x;
        const int gy = a.grad_y - b.grad_y;
        d += static_cast<float>(gx * gx + gy * gy);
    }
    return d;
}

// Four pixel pairs at once: the per-pixel distances of pixelDistance, computed
// lane by lane in the same order, or false when any of the eight pixels (with
// kTargetCodes false, of the four source pixels) is not CLEAR.
template <bool kGradients, bool kTargetCodes>
inline bool fourPixelDistances(const MaskedImage::pixel_t* t, const MaskedImage::pixel_t* s, __m128& d)
{
    __m128 t0 = _mm_loadu_ps(&t[0].red), t1 = _mm_loadu_ps(&t[1].red);
    __m128 t2 = _mm_loadu_ps(&t[2].red), t3 = _mm_loadu_ps(&t[3].red);
    __m128 s0 = _mm_loadu_ps(&s[0].red), s1 = _mm_loadu_ps(&s[1].red);
    __m128 s2 = _mm_loadu_ps(&s[2].red), s3 = _mm_loadu_ps(&s[3].red);
    // Rows of red, green, blue and the four record bytes; shuffles keep the byte patterns.
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128i tBytes = _mm_castps_si128(t3);
    const __m128i sBytes = _mm_castps_si128(s3);
    const __m128i maskBytes = _mm_set1_epi32(0x00ff0000);
    const __m128i zero = _mm_setzero_si128();
    const __m128i codes = _mm_and_si128(kTargetCodes ? _mm_or_si128(tBytes, sBytes) : sBytes, maskBytes);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(codes, zero)) != 0xffff)
        return false;
    const __m128 dr = _mm_sub_ps(t0, s0);
    const __m128 dg = _mm_sub_ps(t1, s1);
    const __m128 db = _mm_sub_ps(t2, s2);
    d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
    if constexpr (kGradients) {
        // Bytes widened to 16 bits: (gx, gy) pairs alternate with (code, flag)
        // pairs, and madd squares and sums each pair.
        const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(tBytes, zero), _mm_unpacklo_epi8(sBytes, zero));
        const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(tBytes, zero), _mm_unpackhi_epi8(sBytes, zero));
        const __m128 squaresLow = _mm_castsi128_ps(_mm_madd_epi16(low, low));
        const __m128 squaresHigh = _mm_castsi128_ps(_mm_madd_epi16(high, high));
        const __m128 gradients = _mm_shuffle_ps(squaresLow, squaresHigh, _MM_SHUFFLE(2, 0, 2, 0));
        d = _mm_add_ps(d, _mm_cvtepi32_ps(_mm_castps_si128(gradients)));
    }
    return true;
}

// The inner loop of the patch search: one call per candidate, 81 to 121 pixels
// each. Four pixels at a time, but the sum stays one sequential float
// accumulation, pixel by pixel and row by row.
template <bool kGradients, bool kTargetCodes>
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

    // The result only grows with the sum: once the partial sum alone passes the
    // bound the caller cannot use the candidate. The margin covers every
    // rounding on the way, so the bound never stops a candidate below it.
    constexpr double kAbandonFactor = (1.0 + 1e-6) / kMaxDistance;
    const float abandonAt = bound <= kMaxDistance ? static_cast<float>(bound * weight * kAbandonFactor)
                                                  : std::numeric_limits<float>::infinity();

    const int columns = left + right + 1;
    if (sum > abandonAt)
        return kMaxDistance;
    for (int dy = -up; dy <= down; ++dy) {
        const MaskedImage::pixel_t* t = target.row(y + dy) + (x - left);
        const MaskedImage::pixel_t* s = source.row(sourceY + dy) + (sourceX - left);
        int i = 0;
        for (; i + 4 <= columns; i += 4) {
            __m128 d;
            if (!fourPixelDistances<kGradients, kTargetCodes>(t + i, s + i, d))
                return kMaxDistance;
            sum += _mm_cvtss_f32(d);
            sum += _mm_cvtss_f32(_mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1)));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2)));
            sum += _mm_cvtss_f32(_mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 3, 3, 3)));
            if (sum > abandonAt)
                return kMaxDistance;
        }
        for (; i < columns; ++i) {
            if (((kTargetCodes ? t[i].mask : 0) | s[i].mask) != MaskedImage::CLEAR)
                return kMaxDistance;
            sum += pixelDistance<kGradients>(t[i], s[i]);
        }
        if (sum > abandonAt)
            return kMaxDistance;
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
        return patchDistance<true, true>(target, x, y, source, sourceX, sourceY, radius, bound);
    return patchDistance<false, true>(target, x, y, source, sourceX, sourceY, radius, bound);
}

int MaskedImageExt::_distanceToFilled(const MaskedImage& target, int x, int y, const MaskedImage& source, int sourceX,
                                      int sourceY, int radius, bool gradients, int bound)
{
    if (!target.contains(x, y) || !source.contains(sourceX, sourceY))
        return kMaxDistance;
    if (gradients)
        return patchDistance<true, false>(target, x, y, source, sourceX, sourceY, radius, bound);
    return patchDistance<false, false>(target, x, y, source, sourceX, sourceY, radius, bound);
}
