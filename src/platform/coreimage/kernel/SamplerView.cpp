/*
 * Works out which pixels of a sampler may be read and prepares the numbers the inline `sample`
 * relies on. The constructor intersects buffer and extent into a window of buffer indices, then
 * derives the origin and the offset bounds from it. `centredRow` uses the same window to describe
 * a row of whole-pixel reads, so both ways of reading agree on what is transparent.
 */
#include "platform/coreimage/kernel/SamplerView.h"

#include <algorithm>
#include <cmath>

namespace ci {

namespace {

// Buffer indices [first, last) of pixels whose centres lie in [extentStart, extentEnd).
void readableRange(int bufferStart, int bufferSize, double extentStart, double extentEnd, int& first,
                   int& last)
{
    first = last = 0;
    // Written as a negation so that a NaN extent also ends here with an empty range, before any
    // conversion to int.
    if (!(extentEnd > extentStart) || bufferSize <= 0)
        return;
    // Centre of index i is bufferStart + i + 0.5; clamp in double before converting.
    const double lo = std::ceil(extentStart - bufferStart - 0.5);
    // With bufferStart -1, bufferSize 3 and extent [-0.5, 1), lo is 0 and hi is ceil(1.5) = 2:
    // indices 0 and 1, centres -0.5 and 0.5.
    const double hi = std::ceil(extentEnd - bufferStart - 0.5);
    first = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(bufferSize)));
    last = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(bufferSize)));
    if (last < first)
        last = first;
}

} // namespace

SamplerView::SamplerView(const SamplerBinding& binding)
    : m_binding(binding)
{
    if (binding.pixels) {
        readableRange(binding.bufferX, binding.bufferWidth, binding.extentX,
                      binding.extentX + binding.extentWidth, m_windowX0, m_windowX1);
        readableRange(binding.bufferY, binding.bufferHeight, binding.extentY,
                      binding.extentY + binding.extentHeight, m_windowY0, m_windowY1);
    }
    m_originX = static_cast<float>(binding.bufferX) + 0.5f;
    m_originY = static_cast<float>(binding.bufferY) + 0.5f;
    if (m_windowX1 > m_windowX0 && m_windowY1 > m_windowY0) {
        // One less than the first index, because a read between first - 1 and first still blends
        // in the first pixel.
        m_lowX = static_cast<float>(m_windowX0 - 1);
        m_highX = static_cast<float>(m_windowX1);
        m_lowY = static_cast<float>(m_windowY0 - 1);
        m_highY = static_cast<float>(m_windowY1);
    } else {
        // Equal bounds make the range test in `sample` fail for every coordinate.
        m_lowX = m_highX = m_lowY = m_highY = 0.0f; // nothing readable
    }
}

bool SamplerView::centredRow(const SamplerBinding::Transform& t, int y, int xFrom, int xTo, CentredRow& out) const
{
    // Beyond 2^22 a coordinate plus one half no longer has an exact single-precision form.
    constexpr double kExact = 1 << 21;
    const auto small = [](double v) { return v > -kExact && v < kExact; };
    // On false `out` is left untouched; true with a null row means the whole row is transparent.
    if (t.a != 1.0 || t.b != 0.0 || t.c != 0.0 || t.d != 1.0 || t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty)
        || !small(t.tx) || !small(t.ty) || !small(xFrom) || !small(xTo) || !small(y) || !small(m_binding.bufferX)
        || !small(m_binding.bufferY))
        return false;
    out = {};
    // The half-pixel offsets cancel: with tx 4 and bufferX -1 the shift is 5, so output column 2
    // reads index 7.
    out.shift = int(t.tx) - m_binding.bufferX;
    const int j = y + int(t.ty) - m_binding.bufferY;
    if (j < m_windowY0 || j >= m_windowY1 || m_windowX1 <= m_windowX0)
        return true;
    out.row = m_binding.pixels + static_cast<std::ptrdiff_t>(j) * m_binding.rowStrideFloats;
    out.first = m_windowX0;
    out.last = m_windowX1;
    return true;
}

} // namespace ci
