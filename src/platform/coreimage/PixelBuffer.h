#pragma once

#include "platform/coreimage/PixelRect.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace ci {

// A writable window of premultiplied float RGBA pixels covering `rect`: pixel (x, y) starts at
// data + (y - rect.y) * strideFloats + (x - rect.x) * 4, rows bottom row first. Does not own
// the pixels.
struct BufferView
{
    float* data = nullptr;
    std::ptrdiff_t strideFloats = 0;
    PixelRect rect;

    // Checked in debug builds: a row of the window, and a column in it or just past its end
    // (where a run of pixels ends).
    float* pixel(int x, int y) const
    {
        Q_ASSERT_X(y >= rect.y && y < rect.maxY() && x >= rect.x && x <= rect.maxX(), "BufferView::pixel",
                   "pixel outside the window");
        return at(x, y);
    }
    float* row(int y) const { return pixel(rect.x, y); }
    // The part of this view over r, which must lie inside rect (checked in debug builds).
    BufferView sub(const PixelRect& r) const
    {
        Q_ASSERT_X(r.isEmpty() || r.intersection(rect) == r, "BufferView::sub", "part outside the window");
        return {at(r.x, r.y), strideFloats, r};
    }
    // Sets every pixel of r (inside rect) to transparent black.
    void clear(const PixelRect& r) const;
    void clear() const { clear(rect); }
    // Sets every pixel outside `keep` to transparent black.
    void clearOutside(const PixelRect& keep) const;
    // Copies the pixels of source over their common rectangle.
    void copyFrom(const BufferView& source) const;

private:
    float* at(int x, int y) const
    {
        return data + std::ptrdiff_t(y - rect.y) * strideFloats + std::ptrdiff_t(x - rect.x) * 4;
    }
};

// Premultiplied float RGBA pixels of one rectangle, tightly packed, bottom row first. The
// storage is uninitialised when made and comes from a small per-thread pool (bounded in bytes),
// so the renderer's many short-lived tile and scratch buffers do not each fault in fresh pages.
class PixelBuffer
{
public:
    PixelBuffer() = default;
    explicit PixelBuffer(const PixelRect& rect);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    const PixelRect& rect() const { return rect_; }
    float* data() const { return data_; }
    BufferView view() const { return {data_, std::ptrdiff_t(rect_.width) * 4, rect_}; }

private:
    void release();

    PixelRect rect_;
    float* data_ = nullptr;
    std::size_t capacityFloats_ = 0;
};

} // namespace ci
