#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/graphics/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ci {

// The pixels of an accumulator at one moment: a grid of tiles shared with the accumulator
// and never written again (the accumulator copies a shared tile before changing it).
class AccumulatorImageNode final : public ImageNode
{
public:
    using Tile = std::shared_ptr<const std::vector<std::uint8_t>>;

    struct Grid
    {
        PixelRect pixels;   // the accumulator's pixels
        int tileSide = 256; // tiles are tileSide square, smaller along the top and right edges
        int columns = 0;
        int rows = 0;
        PixelFormat format;

        PixelRect tileRect(int column, int row) const;
        std::size_t tileIndex(int x, int y) const
        {
            return std::size_t((y - pixels.y) / tileSide) * std::size_t(columns) + std::size_t((x - pixels.x) / tileSide);
        }
    };

    // tiles holds columns × rows entries, bottom row first; a null tile is transparent.
    AccumulatorImageNode(const Rect& extent, const Grid& grid, std::vector<Tile> tiles);

    void render(const BufferView& dest, const RenderState& state) const override;

private:
    Grid grid_;
    std::vector<Tile> tiles_;
};

} // namespace ci
