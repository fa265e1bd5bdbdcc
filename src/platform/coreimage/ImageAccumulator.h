#pragma once

#include "platform/coreimage/AccumulatorImageNode.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/RenderFormat.h"
#include "platform/coreimage/RenderSettings.h"

#include <array>
#include <optional>
#include <vector>

namespace ci {

// A fixed-extent pixel store that images are rendered into, one rectangle at a time: the
// selection mask a brush paints dab by dab. Pixels are kept in the accumulator's format in
// square tiles; a write renders only the tiles its rectangle touches.
//
// image() is a snapshot: it keeps the tiles it was made with, and a later write copies a tile
// still held by a snapshot before changing it, so a snapshot never changes and an image that
// reads the accumulator's own snapshot may be written back into it. Taking a snapshot costs
// the same for any size; a write copies at most the touched tiles and their chunk of tiles.
//
// Used from one thread at a time; snapshots may be rendered on any thread.
class ImageAccumulator
{
public:
    // Starts transparent. Any render format may be given; the canvas uses 16-bit RGBA.
    ImageAccumulator(const Rect& extent, RenderFormat format);

    const Rect& extent() const { return extent_; }
    RenderFormat format() const { return format_; }

    // The contents now. The same image until the next change.
    Image image() const;

    // Replaces the whole contents with the image (transparent where it has no pixels).
    void setImage(const Image& image);
    // Replaces only the pixels the rectangle touches; everything else stays as it was.
    // One colour over the whole extent costs no render (see fill).
    void setImageDirtyRect(const Image& image, const Rect& dirtyRect);
    // Makes every pixel transparent black.
    void clear();
    // Makes every pixel one colour (premultiplied RGBA), at no cost for any size: no tile is
    // kept until one is written.
    void fill(const std::array<float, 4>& premultiplied);
    // The colour of every pixel while nothing has been written since the last fill; none after
    // a write.
    std::optional<std::array<float, 4>> uniformColor() const;

    void setRenderSettings(const RenderSettings& settings) { settings_ = settings; }

    // The number of tiles, and the storage of the tile holding pixel (x, y) (null for a tile
    // never written or a pixel outside): for tests of which tiles a write touches.
    std::size_t tileCount() const { return std::size_t(grid_.columns) * std::size_t(grid_.rows); }
    const std::vector<std::uint8_t>* tileAt(int x, int y) const;

private:
    using Grid = AccumulatorImageNode::Grid;
    using Chunk = AccumulatorImageNode::Chunk;
    using Table = AccumulatorImageNode::Table;

    std::shared_ptr<Table> emptyTable() const;
    std::uint8_t* writableTile(int column, int row);

    Rect extent_;
    RenderFormat format_;
    Grid grid_;
    std::shared_ptr<Table> table_;
    std::array<float, 4> fill_{};
    RenderSettings settings_;
    mutable Image snapshot_;
};

} // namespace ci
