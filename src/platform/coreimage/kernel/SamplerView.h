#pragma once

#include "platform/coreimage/kernel/SamplerBinding.h"

#include <cmath>
#include <cstddef>

namespace ci {

// Fast reads from a SamplerBinding: the readable window (buffer and extent) is worked out once,
// then `sample` interpolates bilinearly between pixel centres, with every pixel outside the
// window counting as transparent black. Cheap to make; safe to share between threads.
class SamplerView {
public:
    SamplerView() = default;
    explicit SamplerView(const SamplerBinding& binding);

    const SamplerBinding& binding() const { return m_binding; }

    // Reads at (x, y) in sampler space into rgba[0..3].
    void sample(float x, float y, float* rgba) const
    {
        const float u = x - m_originX;
        const float v = y - m_originY;
        // Also rejects NaN, and keeps the float-to-int conversions below in range.
        if (!(u >= m_lowX && u < m_highX && v >= m_lowY && v < m_highY)) {
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
            return;
        }
        const float floorU = std::floor(u);
        const float floorV = std::floor(v);
        const int i0 = static_cast<int>(floorU);
        const int j0 = static_cast<int>(floorV);
        const float fx = u - floorU;
        const float fy = v - floorV;
        const float* p00 = pixelOrNull(i0, j0);
        if (fx == 0.0f && fy == 0.0f) {
            // On a pixel centre (how most kernels read their own position): that pixel alone,
            // the value the weights below would give.
            for (int c = 0; c < 4; ++c)
                rgba[c] = p00 ? p00[c] : 0.0f;
            return;
        }
        const float* p10 = pixelOrNull(i0 + 1, j0);
        const float* p01 = pixelOrNull(i0, j0 + 1);
        const float* p11 = pixelOrNull(i0 + 1, j0 + 1);
        const float w00 = (1.0f - fx) * (1.0f - fy);
        const float w10 = fx * (1.0f - fy);
        const float w01 = (1.0f - fx) * fy;
        const float w11 = fx * fy;
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            if (p00)
                sum += w00 * p00[c];
            if (p10)
                sum += w10 * p10[c];
            if (p01)
                sum += w01 * p01[c];
            if (p11)
                sum += w11 * p11[c];
            rgba[c] = sum;
        }
    }

    // Reads that all fall on pixel centres along one row: those of a translation by whole pixels
    // (a, d 1; b, c 0; tx, ty whole) from output row `y` on, at coordinates small enough for
    // single precision to hold them exactly. Then the read for output column x is the pixel at
    // x + shift of `row` when x + shift lies in [first, last), transparent black otherwise, the
    // very value `sample` gives.
    struct CentredRow
    {
        const float* row = nullptr; // null: nothing of this row is readable
        int shift = 0;
        int first = 0;
        int last = 0;
    };
    bool centredRow(const SamplerBinding::Transform& t, int y, int xFrom, int xTo, CentredRow& out) const;

private:
    const float* pixelOrNull(int i, int j) const
    {
        if (i < m_windowX0 || i >= m_windowX1 || j < m_windowY0 || j >= m_windowY1)
            return nullptr;
        return m_binding.pixels + static_cast<std::ptrdiff_t>(j) * m_binding.rowStrideFloats
            + static_cast<std::ptrdiff_t>(i) * 4;
    }

    SamplerBinding m_binding;
    // Readable pixels, as buffer indices [x0, x1) x [y0, y1).
    int m_windowX0 = 0, m_windowX1 = 0, m_windowY0 = 0, m_windowY1 = 0;
    // Sampler-space position of buffer pixel (0, 0)'s centre.
    float m_originX = 0.5f, m_originY = 0.5f;
    // Offsets (relative to the origin) at which at least one tap can be readable.
    float m_lowX = 0, m_highX = 0, m_lowY = 0, m_highY = 0;
};

} // namespace ci
