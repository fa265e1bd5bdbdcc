#include "platform/coreimage/AccumulatorImageNode.h"

#include "platform/graphics/PixelConverter.h"

#include <algorithm>
#include <cstring>

namespace ci {

PixelRect AccumulatorImageNode::Grid::tileRect(int column, int row) const
{
    const int x = pixels.x + column * tileSide;
    const int y = pixels.y + row * tileSide;
    return {x, y, std::min(tileSide, pixels.maxX() - x), std::min(tileSide, pixels.maxY() - y)};
}

AccumulatorImageNode::AccumulatorImageNode(const Rect& extent, const Grid& grid, std::vector<Tile> tiles)
    : ImageNode(extent, std::nullopt), grid_(grid), tiles_(std::move(tiles))
{
}

void AccumulatorImageNode::render(const BufferView& dest, const RenderState&) const
{
    const PixelRect area = dest.rect.intersection(grid_.pixels);
    dest.clearOutside(area);
    const std::size_t pixelBytes = std::size_t(grid_.format.bytesPerPixel());
    for (int y = area.y; y < area.maxY(); ++y) {
        int x = area.x;
        while (x < area.maxX()) {
            const std::size_t index = grid_.tileIndex(x, y);
            const PixelRect tile = grid_.tileRect(int(index % std::size_t(grid_.columns)),
                                                  int(index / std::size_t(grid_.columns)));
            const int count = std::min(area.maxX(), tile.maxX()) - x;
            float* out = dest.pixel(x, y);
            if (const Tile& pixels = tiles_[index]) {
                const std::uint8_t* in = pixels->data()
                    + (std::size_t(y - tile.y) * std::size_t(tile.width) + std::size_t(x - tile.x)) * pixelBytes;
                PixelConverter::loadRow(grid_.format, in, count, out, true);
            } else {
                std::memset(out, 0, std::size_t(count) * 4 * sizeof(float));
            }
            x += count;
        }
    }
}

} // namespace ci
