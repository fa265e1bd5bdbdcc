#pragma once

#include "platform/graphics/Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ci {

// A rectangle of whole pixels in the y-up working space: columns x .. x + width - 1 and rows
// y .. y + height - 1; pixel (i, j) covers [i, i + 1) × [j, j + 1).
struct PixelRect
{
    // Coordinates stay within ± this bound, so sums of two never overflow an int; infinite
    // extents are clamped to it.
    static constexpr int kLimit = 1 << 29;

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(width) * height; }

    PixelRect intersection(const PixelRect& o) const
    {
        const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    PixelRect unionWith(const PixelRect& o) const
    {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
    PixelRect insetBy(int dx, int dy) const
    {
        PixelRect r{x + dx, y + dy, width - 2 * dx, height - 2 * dy};
        return r.isEmpty() ? PixelRect{} : r;
    }
    bool contains(const PixelRect& o) const
    {
        return o.isEmpty() || (o.x >= x && o.y >= y && o.maxX() <= maxX() && o.maxY() <= maxY());
    }
    Rect toRect() const { return Rect(x, y, width, height); }

    // The pixels whose centres lie inside the rectangle: a pixel belongs to an extent when its
    // centre does, so a 10.7 × 5.2 extent at the origin holds 10 × 5 pixels.
    static PixelRect inside(const Rect& r)
    {
        if (r.isNull() || r.isEmpty())
            return {};
        const int x0 = clampCoordinate(std::ceil(r.minX() - 0.5));
        const int x1 = clampCoordinate(std::ceil(r.maxX() - 0.5));
        const int y0 = clampCoordinate(std::ceil(r.minY() - 0.5));
        const int y1 = clampCoordinate(std::ceil(r.maxY() - 0.5));
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The pixels the rectangle touches at all.
    static PixelRect covering(const Rect& r)
    {
        if (r.isNull() || r.isEmpty())
            return {};
        const int x0 = clampCoordinate(std::floor(r.minX()));
        const int x1 = clampCoordinate(std::ceil(r.maxX()));
        const int y0 = clampCoordinate(std::floor(r.minY()));
        const int y1 = clampCoordinate(std::ceil(r.maxY()));
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }

    static int clampCoordinate(double v)
    {
        // NaN lands on the lower bound.
        return v > -kLimit ? (v < kLimit ? int(v) : kLimit) : -kLimit;
    }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace ci
