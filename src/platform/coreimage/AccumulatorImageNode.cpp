/*
 * Renders an image stored as a sparse grid of tiles into a float buffer. The table holds chunks
 * and each chunk holds tiles; either may be absent, and its pixels then take the fill colour.
 * render() goes row by row in runs that stay within one tile, converting stored pixels through
 * PixelConverter.
 */
#include "platform/coreimage/AccumulatorImageNode.h"

#include "platform/graphics/PixelConverter.h"

#include <algorithm>
#include <cstring>

namespace ci {

PixelRect AccumulatorImageNode::Grid::tileRect(int column, int row) const
{
    const int x = pixels.x + column * kTileSide;
    const int y = pixels.y + row * kTileSide;
    // Tiles at the right and bottom edges are cut to the image: if kTileSide were 256, an image
    // 600 pixels wide would have a column 2 of 600 - 512 = 88.
    return {x, y, std::min(kTileSide, pixels.maxX() - x), std::min(kTileSide, pixels.maxY() - y)};
}

AccumulatorImageNode::AccumulatorImageNode(const Rect& extent, const Grid& grid, std::shared_ptr<const Table> table,
                                           const std::array<float, 4>& fill)
    : ImageNode(extent, std::nullopt), grid_(grid), table_(std::move(table)), fill_(fill)
{
}

void AccumulatorImageNode::render(const BufferView& dest, const RenderState&) const
{
    const PixelRect area = dest.rect.intersection(grid_.pixels);
    dest.clearOutside(area);
    const std::size_t pixelBytes = std::size_t(grid_.format.bytesPerPixel());
    for (int y = area.y; y < area.maxY(); ++y) {
        const int row = grid_.rowOf(y);
        int x = area.x;
        while (x < area.maxX()) {
            const int column = grid_.columnOf(x);
            const PixelRect tile = grid_.tileRect(column, row);
            // The run ends at the tile's or the area's right edge, whichever comes first. Both lie
            // beyond x, so it is at least one pixel and the loop advances.
            const int count = std::min(area.maxX(), tile.maxX()) - x;
            float* out = dest.pixel(x, y);
            const Chunk* chunk = (*table_)[grid_.chunkIndex(column, row)].get();
            const Tile* pixels = chunk ? &chunk->tiles[Grid::indexInChunk(column, row)] : nullptr;
            if (pixels && *pixels) {
                // Rows are packed at the tile's own width, so a cut tile has shorter rows: in one
                // 88 wide, row 2, column 5 is pixel 2 * 88 + 5 = 181.
                const std::uint8_t* in = (*pixels)->data()
                    + (std::size_t(y - tile.y) * std::size_t(tile.width) + std::size_t(x - tile.x)) * pixelBytes;
                PixelConverter::loadRow(grid_.format, in, count, out, true);
            } else if (fill_ == std::array<float, 4>{}) {
                std::memset(out, 0, std::size_t(count) * 4 * sizeof(float));
            } else {
                for (int i = 0; i < count; ++i)
                    std::memcpy(out + std::size_t(i) * 4, fill_.data(), 4 * sizeof(float));
            }
            x += count;
        }
    }
}

} // namespace ci
