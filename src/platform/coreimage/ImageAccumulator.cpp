#include "platform/coreimage/ImageAccumulator.h"

#include "platform/coreimage/ConstantColorImageNode.h"
#include "platform/coreimage/CropImageNode.h"
#include "platform/coreimage/Renderer.h"
#include "platform/graphics/PixelConverter.h"

#include <QDebug>

#include <algorithm>

namespace ci {

namespace {

int countAlong(int length, int side) { return (length + side - 1) / side; }

// Makes `pointer` the only owner of its object, copying the object when a snapshot shares it.
template <class T>
T& unshared(std::shared_ptr<T>& pointer)
{
    if (pointer.use_count() > 1)
        pointer = std::make_shared<T>(*pointer);
    return *pointer;
}

} // namespace

ImageAccumulator::ImageAccumulator(const Rect& extent, RenderFormat format)
    : extent_(extent.isNull() || Image::isInfinite(extent) ? Rect() : extent.standardized()), format_(format)
{
    grid_.pixels = PixelRect::inside(extent_);
    grid_.columns = countAlong(grid_.pixels.width, Grid::kTileSide);
    grid_.rows = countAlong(grid_.pixels.height, Grid::kTileSide);
    grid_.chunkColumns = countAlong(grid_.columns, Grid::kChunkSide);
    grid_.format = pixelFormatFor(format);
    table_ = emptyTable();
}

std::shared_ptr<ImageAccumulator::Table> ImageAccumulator::emptyTable() const
{
    const std::size_t chunks = std::size_t(grid_.chunkColumns) * std::size_t(countAlong(grid_.rows, Grid::kChunkSide));
    return std::make_shared<Table>(chunks);
}

Image ImageAccumulator::image() const
{
    if (snapshot_.isNull())
        snapshot_ = Image(std::make_shared<AccumulatorImageNode>(extent_, grid_, table_, fill_));
    return snapshot_;
}

void ImageAccumulator::setImage(const Image& image) { setImageDirtyRect(image, extent_); }

std::uint8_t* ImageAccumulator::writableTile(int column, int row)
{
    Table& table = unshared(table_);
    std::shared_ptr<Chunk>& chunkPointer = table[grid_.chunkIndex(column, row)];
    if (!chunkPointer)
        chunkPointer = std::make_shared<Chunk>(Chunk{std::vector<AccumulatorImageNode::Tile>(Grid::kChunkSide * Grid::kChunkSide)});
    Chunk& chunk = unshared(chunkPointer);
    AccumulatorImageNode::Tile& tile = chunk.tiles[Grid::indexInChunk(column, row)];
    if (!tile) {
        const PixelRect rect = grid_.tileRect(column, row);
        const std::size_t bytes = std::size_t(rect.area()) * std::size_t(grid_.format.bytesPerPixel());
        tile = std::make_shared<std::vector<std::uint8_t>>(bytes);
        if (fill_ != std::array<float, 4>{}) {
            // A tile written for the first time starts as the fill it stood for.
            std::vector<float> row(std::size_t(rect.area()) * 4);
            for (std::size_t i = 0; i < row.size(); i += 4)
                std::copy(fill_.begin(), fill_.end(), row.begin() + std::ptrdiff_t(i));
            PixelConverter::storeRow(grid_.format, row.data(), rect.area(), tile->data(), true);
        }
    }
    return unshared(tile).data();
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
    // Everything replaced by a snapshot of an accumulator laid out the same way: take its tiles
    // as they are (both sides copy a shared level before writing to it).
    if (region == grid_.pixels) {
        const auto* other = dynamic_cast<const AccumulatorImageNode*>(image.node().get());
        if (other && other->grid() == grid_ && other->extent() == extent_) {
            table_ = std::const_pointer_cast<Table>(other->table());
            fill_ = other->fill();
            snapshot_ = image;
            return;
        }
        // One colour over everything (the cleared selection) is a fill.
        const ImageNode* node = image.node().get();
        if (const auto* crop = dynamic_cast<const CropImageNode*>(node); crop && crop->pixelExtent().contains(region))
            node = crop->inputs()[0].get();
        if (const auto* colour = dynamic_cast<const ConstantColorImageNode*>(node)) {
            fill(colour->color());
            return;
        }
    }
    // A snapshot nobody else holds need not keep its tiles.
    snapshot_ = Image();
    // Copy or make every touched tile first: the tiles below are then written from many
    // threads, each pixel once, while the image may still read the old tiles.
    struct Part
    {
        PixelRect rect;
        PixelRect tile;
        std::uint8_t* data;
    };
    std::vector<Part> parts;
    std::vector<PixelRect> rects;
    for (int row = grid_.rowOf(region.y); row <= grid_.rowOf(region.maxY() - 1); ++row) {
        for (int column = grid_.columnOf(region.x); column <= grid_.columnOf(region.maxX() - 1); ++column) {
            const PixelRect tile = grid_.tileRect(column, row);
            parts.push_back({tile.intersection(region), tile, writableTile(column, row)});
            rects.push_back(parts.back().rect);
        }
    }
    const std::size_t pixelBytes = std::size_t(grid_.format.bytesPerPixel());
    const PixelFormat format = grid_.format;
    Renderer::render(*image.node(), rects, settings_, [&parts, pixelBytes, &format](const BufferView& piece) {
        // The pieces come from the parts, each inside one.
        const auto part = std::find_if(parts.begin(), parts.end(),
                                       [&piece](const Part& p) { return p.rect.contains(piece.rect); });
        for (int y = piece.rect.y; y < piece.rect.maxY(); ++y) {
            std::uint8_t* out = part->data
                + (std::size_t(y - part->tile.y) * std::size_t(part->tile.width) + std::size_t(piece.rect.x - part->tile.x))
                    * pixelBytes;
            PixelConverter::storeRow(format, piece.row(y), piece.rect.width, out, true);
        }
    });
}

void ImageAccumulator::clear()
{
    fill({0, 0, 0, 0});
}

void ImageAccumulator::fill(const std::array<float, 4>& premultiplied)
{
    table_ = emptyTable();
    fill_ = premultiplied;
    snapshot_ = Image();
}

std::optional<std::array<float, 4>> ImageAccumulator::uniformColor() const
{
    for (const auto& chunk : *table_)
        if (chunk)
            return std::nullopt;
    return fill_;
}

const std::vector<std::uint8_t>* ImageAccumulator::tileAt(int x, int y) const
{
    if (!grid_.pixels.contains(PixelRect{x, y, 1, 1}))
        return nullptr;
    const int column = grid_.columnOf(x), row = grid_.rowOf(y);
    const auto& chunk = (*table_)[grid_.chunkIndex(column, row)];
    return chunk ? chunk->tiles[Grid::indexInChunk(column, row)].get() : nullptr;
}

} // namespace ci
