/*
 * Turns a pair of matrix-shaper profiles into lookup tables and runs 8-bit RGB pixels through
 * them. make folds source RGB to XYZ and XYZ to destination RGB into one matrix, and fills an
 * input and an output table per channel from the tone curves. It then sends the same probe pixels
 * through apply and through the given LittleCMS transform, and hands the object out only if the
 * bytes agree. apply reads only those tables, so it needs neither the profiles nor the transform.
 */
#include "platform/graphics/MatrixShaper8.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rounds to the nearest 1/16384, halves upward: 0.5 becomes 8192 and 1.0 becomes 16384. A value of
// 131072 or more would not fit in 32 bits.
std::int32_t fixed14(double v)
{
    return std::int32_t(std::floor(v * 16384.0 + 0.5));
}

// The colorant matrix of a matrix-shaper profile (columns red, green, blue in XYZ).
bool colorants(cmsHPROFILE profile, double m[3][3])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        // The profile owns what cmsReadTag returns, so nothing is freed here; a missing tag gives
        // null.
        if (!xyz)
            return false;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

bool inverse(const double m[3][3], double out[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A determinant near zero means the colorants do not span the colour space, and dividing by it
    // would give useless numbers.
    if (!std::isfinite(det) || std::abs(det) < 1e-9)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the other two rows and columns cyclically gives each cofactor its sign
            // without a separate step; i and j are exchanged because the inverse uses the
            // transposed cofactors.
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            out[i][j] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

// Colours the numbers are checked on: a grid through the cube, every grey and every level of
// each channel alone, and scattered ones.
std::vector<std::uint8_t> probeColours()
{
    std::vector<std::uint8_t> rgb;
    const auto add = [&rgb](int r, int g, int b) {
        rgb.insert(rgb.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    };
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                add(r, g, b);
    for (int v = 0; v < 256; ++v) {
        add(v, v, v);
        add(v, 0, 0);
        add(0, v, 0);
        add(0, 0, v);
    }
    // A fixed, nonzero start makes the scattered colours the same on each run; from zero the
    // shifts would yield zero forever.
    std::uint32_t seed = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        add(int(seed & 0xFF), int((seed >> 8) & 0xFF), int((seed >> 16) & 0xFF));
    }
    return rgb;
}

} // namespace

std::unique_ptr<const MatrixShaper8> MatrixShaper8::make(void* from, void* to, void* transform, std::uint32_t format)
{
    // apply handles only interleaved, non-inverted, non-premultiplied bytes, so other layouts are
    // turned down before any table is built.
    if (T_BYTES(format) != 1 || T_CHANNELS(format) != 3 || T_EXTRA(format) > 1 || T_PLANAR(format) || T_FLAVOR(format)
        || T_PREMUL(format) || !cmsIsMatrixShaper(from) || !cmsIsMatrixShaper(to))
        return nullptr;
    double a[3][3], b[3][3], bInverse[3][3];
    if (!colorants(from, a) || !colorants(to, b) || !inverse(b, bInverse))
        return nullptr;
    std::unique_ptr<MatrixShaper8> shaper(new MatrixShaper8);
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* in = static_cast<const cmsToneCurve*>(cmsReadTag(from, curves[c]));
        const auto* out = static_cast<const cmsToneCurve*>(cmsReadTag(to, curves[c]));
        if (!in || !out)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            const double y = cmsEvalToneCurveFloat(in, cmsFloat32Number(v / 255.0));
            // 131072 × 16384 is 2^31, one past the largest int32, so larger curve values, and NaN,
            // saturate.
            shaper->in_[c][v] = y < 131072.0 ? fixed14(y) : 0x7FFFFFFF;
        }
        // The reversed curve belongs to this function and is freed before the matrix check below
        // can return.
        cmsToneCurve* reversed = cmsReverseToneCurve(out);
        if (!reversed)
            return nullptr;
        for (int i = 0; i <= 16384; ++i) {
            const double v =
                std::clamp(double(cmsEvalToneCurveFloat(reversed, cmsFloat32Number(i / 16384.0))), 0.0, 1.0);
            const std::uint32_t word = std::uint32_t(std::floor(v * 65535.0 + 0.5));
            // Divides the 16-bit value by 257 with rounding, in integers: 65535 gives 255 and
            // 32768 gives 128. The largest sum still fits in 32 unsigned bits.
            shaper->out_[c][i] = std::uint8_t((word * 65281u + 8388608u) >> 24);
        }
        cmsFreeToneCurve(reversed);
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += bInverse[c][k] * a[k][j];
            // Written as a negation so that NaN fails too. The bound also keeps the sum of three
            // products in apply within 64 bits.
            if (!(std::abs(sum) < 32767.0))
                return nullptr;
            shaper->matrix_[c][j] = fixed14(sum);
        }
    }
    // Where red, green and blue lie in a pixel of the format.
    const bool extraFirst = T_EXTRA(format) && (T_SWAPFIRST(format) != T_DOSWAP(format));
    const int first = extraFirst ? 1 : 0;
    shaper->stride_ = 3 + int(T_EXTRA(format));
    // With an extra byte, the swap flags decide the order: neither gives {0, 1, 2}, T_DOSWAP alone
    // {3, 2, 1}, T_SWAPFIRST alone {1, 2, 3}, both {2, 1, 0}.
    shaper->at_ = T_DOSWAP(format) ? std::array<int, 3>{first + 2, first + 1, first}
                                   : std::array<int, 3>{first, first + 1, first + 2};

    const std::vector<std::uint8_t> rgb = probeColours();
    const std::size_t count = rgb.size() / 3;
    std::vector<std::uint8_t> ours(count * std::size_t(shaper->stride_), 255), theirs;
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            ours[i * std::size_t(shaper->stride_) + std::size_t(shaper->at_[c])] = rgb[i * 3 + std::size_t(c)];
    theirs = ours;
    cmsDoTransform(transform, theirs.data(), theirs.data(), cmsUInt32Number(count));
    shaper->apply(ours.data(), count);
    if (ours != theirs)
        return nullptr;
    return shaper;
}

void MatrixShaper8::apply(std::uint8_t* pixels, std::size_t count) const
{
    // Everything read in the loop is held locally: stores through the byte pointer could
    // otherwise alias the members and force them to be read again for every pixel.
    const std::int64_t m00 = matrix_[0][0], m01 = matrix_[0][1], m02 = matrix_[0][2];
    const std::int64_t m10 = matrix_[1][0], m11 = matrix_[1][1], m12 = matrix_[1][2];
    const std::int64_t m20 = matrix_[2][0], m21 = matrix_[2][1], m22 = matrix_[2][2];
    const std::int32_t* inR = in_[0].data();
    const std::int32_t* inG = in_[1].data();
    const std::int32_t* inB = in_[2].data();
    const std::uint8_t* outR = out_[0].data();
    const std::uint8_t* outG = out_[1].data();
    const std::uint8_t* outB = out_[2].data();
    const std::size_t r = std::size_t(at_[0]), g = std::size_t(at_[1]), b = std::size_t(at_[2]);
    const std::size_t stride = std::size_t(stride_);
    const auto level = [](std::int64_t v) {
        // A product of two 1.14 numbers has 28 fraction bits; adding half and shifting by 14
        // returns to 1.14. For example 8192 × 16384 becomes index 8192. Clamping keeps
        // out-of-gamut results inside the 16385 entries.
        return std::size_t(std::clamp<std::int64_t>((v + 0x2000) >> 14, 0, 16384));
    };
    for (std::size_t i = 0; i < count; ++i, pixels += stride) {
        // All three channels are read before any is written, since each output depends on all of
        // them and the conversion is in place.
        const std::int64_t lr = inR[pixels[r]], lg = inG[pixels[g]], lb = inB[pixels[b]];
        const std::uint8_t nr = outR[level(m00 * lr + m01 * lg + m02 * lb)];
        const std::uint8_t ng = outG[level(m10 * lr + m11 * lg + m12 * lb)];
        const std::uint8_t nb = outB[level(m20 * lr + m21 * lg + m22 * lb)];
        pixels[r] = nr;
        pixels[g] = ng;
        pixels[b] = nb;
    }
}
