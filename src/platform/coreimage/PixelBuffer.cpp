/*
 * Recycles float storage for short-lived pixel buffers, and clears or copies pixels through views.
 * A buffer takes its block from the pool of the thread that constructs it and returns it to the
 * pool of the thread that drops it, so blocks may change pools without any locking. The block's
 * capacity travels with it, since it can exceed what the rectangle needs.
 */
#include "platform/coreimage/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace ci {

namespace {

// Freed blocks kept per thread for reuse, at most kMaxPoolFloats in all (every render thread
// has a pool); large blocks go back to the system.
struct BlockPool
{
    static constexpr std::size_t kMaxBlocks = 8;
    static constexpr std::size_t kMaxFloats = std::size_t(1) << 20;     // 4 MB
    static constexpr std::size_t kMaxPoolFloats = std::size_t(2) << 20; // 8 MB
    std::size_t pooledFloats = 0;

    struct Block
    {
        float* data;
        std::size_t floats;
    };
    std::vector<Block> blocks;

    ~BlockPool()
    {
        for (const Block& b : blocks)
            ::operator delete[](b.data);
    }

    float* take(std::size_t floats, std::size_t& capacity)
    {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // At most twice the request, so small buffers do not tie up large blocks: 1000 floats
            // accept a block of 1000 to 2000.
            if (blocks[i].floats >= floats && blocks[i].floats <= floats * 2) {
                Block b = blocks[i];
                blocks.erase(blocks.begin() + std::ptrdiff_t(i));
                pooledFloats -= b.floats;
                capacity = b.floats;
                return b.data;
            }
        }
        capacity = floats;
        return static_cast<float*>(::operator new[](floats * sizeof(float)));
    }

    void give(float* data, std::size_t floats)
    {
        // A 512 × 512 buffer is exactly 1 << 20 floats and is still kept. With this limit at half
        // the pool's, the loop below can make room for whatever passes.
        if (floats > kMaxFloats) {
            ::operator delete[](data);
            return;
        }
        // The oldest blocks go first until the new one fits.
        while (!blocks.empty() && (blocks.size() == kMaxBlocks || pooledFloats + floats > kMaxPoolFloats)) {
            pooledFloats -= blocks.front().floats;
            ::operator delete[](blocks.front().data);
            blocks.erase(blocks.begin());
        }
        blocks.push_back({data, floats});
        pooledFloats += floats;
    }
};

BlockPool& pool()
{
    thread_local BlockPool threadPool;
    return threadPool;
}

} // namespace

void BufferView::clear(const PixelRect& r) const
{
    const PixelRect area = r.intersection(rect);
    if (area.isEmpty())
        return;
    for (int y = area.y; y < area.maxY(); ++y)
        std::memset(pixel(area.x, y), 0, std::size_t(area.width) * 4 * sizeof(float));
}

void BufferView::clearOutside(const PixelRect& keep) const
{
    const PixelRect inner = keep.intersection(rect);
    if (inner.isEmpty()) {
        clear();
        return;
    }
    // Full-width strips below and above, then left and right strips only as high as inner, so no
    // pixel is cleared twice. Strips of no width or height drop out in clear().
    clear({rect.x, rect.y, rect.width, inner.y - rect.y});
    clear({rect.x, inner.maxY(), rect.width, rect.maxY() - inner.maxY()});
    clear({rect.x, inner.y, inner.x - rect.x, inner.height});
    clear({inner.maxX(), inner.y, rect.maxX() - inner.maxX(), inner.height});
}

void BufferView::copyFrom(const BufferView& source) const
{
    const PixelRect area = rect.intersection(source.rect);
    if (area.isEmpty())
        return;
    for (int y = area.y; y < area.maxY(); ++y)
        std::memcpy(pixel(area.x, y), source.pixel(area.x, y), std::size_t(area.width) * 4 * sizeof(float));
}

// An empty rectangle is stored as the default one and takes no block, leaving data_ null.
PixelBuffer::PixelBuffer(const PixelRect& rect) : rect_(rect.isEmpty() ? PixelRect{} : rect)
{
    const std::size_t floats = std::size_t(rect_.area()) * 4;
    if (floats > 0)
        data_ = pool().take(floats, capacityFloats_);
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : rect_(other.rect_), data_(std::exchange(other.data_, nullptr)),
      capacityFloats_(std::exchange(other.capacityFloats_, 0))
{
    other.rect_ = {};
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    // Without this test a self-move would give away the block it is about to keep.
    if (this != &other) {
        release();
        rect_ = std::exchange(other.rect_, {});
        data_ = std::exchange(other.data_, nullptr);
        capacityFloats_ = std::exchange(other.capacityFloats_, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() { release(); }

// Hands back the block's full capacity, not the rectangle's size, to keep the pool's count right.
// Clearing data_ makes a second call harmless.
void PixelBuffer::release()
{
    if (data_)
        pool().give(data_, capacityFloats_);
    data_ = nullptr;
    capacityFloats_ = 0;
}

} // namespace ci
