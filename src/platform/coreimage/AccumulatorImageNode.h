#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/graphics/PixelFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ci {

// The pixels of an accumulator at one moment. Tiles are grouped in chunks of tiles, and the
// table of chunks, the chunks and the tiles are each shared with the accumulator and never
// changed while shared (the accumulator copies a shared level before changing it), so taking
// a snapshot is O(1) and a write copies only the chunk and tiles it touches.
class AccumulatorImageNode final : public ImageNode
{
public:
    using Tile = std::shared_ptr<std::vector<std::uint8_t>>; // null: the fill colour
    struct Chunk
    {
        std::vector<Tile> tiles; // chunkSide × chunkSide, bottom row first
    };
    using Table = std::vector<std::shared_ptr<Chunk>>;

    struct Grid
    {
        static constexpr int kTileSide = 64;
        static constexpr int kChunkSide = 16; // tiles along each side of a chunk

        PixelRect pixels; // the accumulator's pixels
        int columns = 0;  // tiles across
        int rows = 0;
        int chunkColumns = 0;
        PixelFormat format;

        // Tile column and row of a pixel inside `pixels`.
        int columnOf(int x) const { return (x - pixels.x) / kTileSide; }
        int rowOf(int y) const { return (y - pixels.y) / kTileSide; }
        // Tiles are kTileSide square, smaller along the top and right edges.
        PixelRect tileRect(int column, int row) const;
        std::size_t chunkIndex(int column, int row) const
        {
            return std::size_t(row / kChunkSide) * std::size_t(chunkColumns) + std::size_t(column / kChunkSide);
        }
        static std::size_t indexInChunk(int column, int row)
        {
            return std::size_t(row % kChunkSide) * kChunkSide + std::size_t(column % kChunkSide);
        }
        friend bool operator==(const Grid& l, const Grid& r)
        {
            return l.pixels == r.pixels && l.columns == r.columns && l.rows == r.rows
                && l.chunkColumns == r.chunkColumns && l.format == r.format;
        }
    };

    // `fill` (premultiplied) is what every tile never written holds.
    AccumulatorImageNode(const Rect& extent, const Grid& grid, std::shared_ptr<const Table> table,
                         const std::array<float, 4>& fill);

    void render(const BufferView& dest, const RenderState& state) const override;

    const Grid& grid() const { return grid_; }
    const std::shared_ptr<const Table>& table() const { return table_; }
    const std::array<float, 4>& fill() const { return fill_; }

private:
    Grid grid_;
    std::shared_ptr<const Table> table_;
    std::array<float, 4> fill_;
};

} // namespace ci
