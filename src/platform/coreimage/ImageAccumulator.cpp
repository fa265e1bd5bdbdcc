#include "platform/coreimage/ImageAccumulator.h"

#include "platform/coreimage/Renderer.h"
#include "platform/graphics/PixelConverter.h"

#include <QDebug>

namespace ci {

namespace {

constexpr int kTileSide = 256;

int tilesAlong(int length) { return (length + kTileSide - 1) / kTileSide; }

} // namespace

ImageAccumulator::ImageAccumulator(const Rect& extent, RenderFormat format)
    : extent_(extent.isNull() || Image::isInfinite(extent) ? Rect() : extent.standardized()), format_(format)
{
    grid_.pixels = PixelRect::inside(extent_);
    grid_.tileSide = kTileSide;
    grid_.columns = tilesAlong(grid_.pixels.width);
    grid_.rows = tilesAlong(grid_.pixels.height);
    grid_.format = pixelFormatFor(format);
    tiles_.resize(std::size_t(grid_.columns) * std::size_t(grid_.rows));
}

Image ImageAccumulator::image() const
{
    if (snapshot_.isNull()) {
        std::vector<AccumulatorImageNode::Tile> tiles(tiles_.begin(), tiles_.end());
        snapshot_ = Image(std::make_shared<AccumulatorImageNode>(extent_, grid_, std::move(tiles)));
    }
    return snapshot_;
}

void ImageAccumulator::setImage(const Image& image) { setImageDirtyRect(image, extent_); }

std::vector<std::uint8_t>& ImageAccumulator::writableTile(std::size_t index)
{
    MutableTile& tile = tiles_[index];
    const PixelRect r = grid_.tileRect(int(index % std::size_t(grid_.columns)), int(index / std::size_t(grid_.columns)));
    if (!tile)
        tile = std::make_shared<std::vector<std::uint8_t>>(std::size_t(r.area()) * std::size_t(grid_.format.bytesPerPixel()));
    else if (tile.use_count() > 1)
        tile = std::make_shared<std::vector<std::uint8_t>>(*tile); // a snapshot holds it
    return *tile;
}

void ImageAccumulator::setImageDirtyRect(const Image& image, const Rect& dirtyRect)
{
    if (image.isNull()) {
        qWarning() << "ImageAccumulator: no image to set";
        return;
    }
    const PixelRect region = PixelRect::covering(dirtyRect.standardized()).intersection(grid_.pixels);
    if (region.isEmpty())
        return;
    // A snapshot nobody else holds need not keep its tiles.
    snapshot_ = Image();
    // Copy or make every touched tile first: the tiles below are then written from many
    // threads, each pixel once, while the image may still read the old tiles.
    std::vector<PixelRect> parts;
    std::vector<std::uint8_t*> tileData(tiles_.size(), nullptr);
    const int firstColumn = (region.x - grid_.pixels.x) / kTileSide;
    const int lastColumn = (region.maxX() - 1 - grid_.pixels.x) / kTileSide;
    const int firstRow = (region.y - grid_.pixels.y) / kTileSide;
    const int lastRow = (region.maxY() - 1 - grid_.pixels.y) / kTileSide;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const std::size_t index = std::size_t(row) * std::size_t(grid_.columns) + std::size_t(column);
            tileData[index] = writableTile(index).data();
            parts.push_back(grid_.tileRect(column, row).intersection(region));
        }
    }
    const AccumulatorImageNode::Grid& grid = grid_;
    const std::size_t pixelBytes = std::size_t(grid.format.bytesPerPixel());
    Renderer::render(*image.node(), parts, settings_, [&grid, &tileData, pixelBytes](const BufferView& piece) {
        const std::size_t index = grid.tileIndex(piece.rect.x, piece.rect.y);
        const PixelRect tile = grid.tileRect(int(index % std::size_t(grid.columns)), int(index / std::size_t(grid.columns)));
        for (int y = piece.rect.y; y < piece.rect.maxY(); ++y) {
            std::uint8_t* out = tileData[index]
                + (std::size_t(y - tile.y) * std::size_t(tile.width) + std::size_t(piece.rect.x - tile.x)) * pixelBytes;
            PixelConverter::storeRow(grid.format, piece.row(y), piece.rect.width, out, true);
        }
    });
}

void ImageAccumulator::clear()
{
    for (MutableTile& tile : tiles_)
        tile.reset();
    snapshot_ = Image();
}

const std::vector<std::uint8_t>* ImageAccumulator::tileAt(int x, int y) const
{
    const PixelRect p{x, y, 1, 1};
    if (!grid_.pixels.contains(p))
        return nullptr;
    return tiles_[grid_.tileIndex(x, y)].get();
}

} // namespace ci
