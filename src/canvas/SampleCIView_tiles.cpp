#include "canvas/SampleCIView_tiles.h"

#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/coreimage/Renderer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/graphics/ColorTransform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool sameZoom(double a, double b)
{
    // Relative, so it holds at any zoom: 0.5 and 0.5000000001 are the same. Two zeros are equal as
    // well, and zero differs from every other zoom.
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

// Whether `inner` lies inside `outer`, up to rounding.
bool contains(const Rect& outer, const Rect& inner)
{
    constexpr double kSlack = 1e-6;
    return inner.minX() >= outer.minX() - kSlack && inner.minY() >= outer.minY() - kSlack
        && inner.maxX() <= outer.maxX() + kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

// Both layers span the whole zoomed image; their extents times their zooms differ only by
// rounding.
bool sameContent(const Rect& a, const Rect& b)
{
    return sameZoom(a.size.width, b.size.width) && sameZoom(a.size.height, b.size.height);
}

} // namespace

QImage SampleCIView::Tiles::paintedTile(const ci::BufferView& tile, const ColorSpace& imageSpace,
                                        const ColorSpace& screenSpace)
{
    QImage image(tile.rect.width, tile.rect.height, QImage::Format_ARGB32_Premultiplied);
    // One pass: 8-bit components rounded as every 8-bit store rounds them, the rows turned top
    // first, and whether every pixel is opaque.
    const auto component = [](float v) {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN lands on 0
        // 0.5 gives 127.5 + 0.5, so 128.
        return unsigned(clamped * 255.0f + 0.5f);
    };
    // Stays 255 only while every alpha is 255: a single 254 clears a bit that no later pixel can
    // set again.
    unsigned alphas = 255;
    for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        const float* in = tile.row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(tile.rect.maxY() - 1 - y));
        for (int x = 0; x < tile.rect.width; ++x, in += 4) {
            const unsigned alpha = component(in[3]);
            alphas &= alpha;
            out[x] = (alpha << 24) | (component(in[0]) << 16) | (component(in[1]) << 8) | component(in[2]);
        }
    }
    // The last step: the image's numbers become the monitor's colours (alpha stays).
    ColorTransform::convertImage(image, imageSpace, screenSpace);
    // An opaque tile is painted as a copy, not blended pixel by pixel.
    if (alphas == 255)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    // The format doubles as a flag: tileArrived and draw take RGB32 to mean that the tile hides
    // what lies under it.
    return image;
}

Rect SampleCIView::Tiles::tileRect(const Key& key)
{
    return Rect(double(key.first) * kSide, double(key.second) * kSide, kSide, kSide);
}

Rect SampleCIView::Tiles::Layer::contentExtent() const
{
    // The content starts at zero whatever the image's own origin is; submit's transform moves the
    // image there. Tile keys are therefore counted from the image's lower left corner.
    return Rect(0, 0, extent.size.width * zoomX, extent.size.height * zoomY);
}

SampleCIView::Tiles::Tiles(SampleCIView* view)
    : view_(view), queues_{Dispatch::createSerialQueue("displayTiles"), Dispatch::createSerialQueue("displayStandIn")},
      rendered_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
}

// Nothing is waited for here. Blocks still under way own copies of what they use and reach the
// view only through a QPointer.
SampleCIView::Tiles::~Tiles()
{
    for (int i = 0; i < 2; ++i)
        cancelBatchOf(i);
}

void SampleCIView::Tiles::cancelBatchOf(int layer)
{
    // `running_` stays set: the layer gets no new batch until batchEnded reports the end of the
    // cancelled one.
    if (running_[layer])
        running_[layer]->cancelled->store(true);
}

void SampleCIView::Tiles::resetLayer(int index, bool keepAsBackdrop)
{
    Layer& layer = layers_[index];
    // The copy takes the old extent and zoom along, which widgetRect needs to place it later. A
    // layer without tiles leaves an earlier backdrop in place, so several quick zoom steps still
    // have something to show.
    if (keepAsBackdrop && !layer.tiles.empty()) {
        backdrop_ = layer;
        // Only tiles with pixels are worth keeping.
        std::erase_if(backdrop_->tiles, [](const auto& entry) { return entry.second.pixels.isNull(); });
    }
    layer.tiles.clear();
    // Tiles of the old grid that are still on their way carry the old number, and tileArrived
    // drops them.
    ++layer.geometry;
    cancelBatchOf(index);
    setOpaque(false);
}

void SampleCIView::Tiles::setOpaque(bool opaque)
{
    if (opaque == view_->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    // Whatever lies under an opaque view is not painted at all.
    view_->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void SampleCIView::Tiles::syncGeometry()
{
    const Rect real = view_->realFrame();
    const double ratio = view_->devicePixelRatioF();
    for (int i = 0; i < 2; ++i) {
        Layer& layer = layers_[i];
        const Rect extent = layer.image.isNull() ? Rect() : layer.image.extent();
        double zoomX = 0, zoomY = 0;
        if (!ci::Image::isInfinite(extent) && extent.size.width > 0 && extent.size.height > 0
            && real.size.width > 0 && real.size.height > 0) {
            zoomX = ratio * real.size.width / extent.size.width;
            zoomY = ratio * real.size.height / extent.size.height;
        }
        // A new image of the same extent and zoom keeps its tiles; markChanged then decides which
        // of them are out of date.
        if (extent == layer.extent && sameZoom(zoomX, layer.zoomX) && sameZoom(zoomY, layer.zoomY))
            continue;
        // Must come before the new values are stored, because the backdrop copies the layer with
        // its old ones. Only the main image's tiles are worth showing at another zoom.
        resetLayer(i, i == kMain);
        layer.extent = extent;
        layer.zoomX = zoomX;
        layer.zoomY = zoomY;
    }
}

void SampleCIView::Tiles::reset()
{
    for (int i = 0; i < 2; ++i) {
        resetLayer(i, false);
        // Cleared so that schedule's syncGeometry works out the grid anew.
        layers_[i].extent = Rect();
        layers_[i].zoomX = layers_[i].zoomY = 0;
    }
    // The backdrop too holds pixels converted for the former screen.
    backdrop_.reset();
    bytes_ = 0;
    schedule();
}

Rect SampleCIView::Tiles::visibleContent() const
{
    const Rect visible = view_->visibleRect();
    const Rect bounds = view_->bounds();
    const Rect frame = view_->frame();
    const Rect real = view_->realFrame();
    const double ratio = view_->devicePixelRatioF();
    if (visible.isEmpty())
        return Rect();
    // From view points to device pixels of the zoomed image. With ratio 2, the frame at 0 and the
    // whole image starting at -300, a visible edge at 100 lies at (100 + 300) * 2 = 800.
    return Rect((visible.origin.x - bounds.origin.x + frame.origin.x - real.origin.x) * ratio,
                (visible.origin.y - bounds.origin.y + frame.origin.y - real.origin.y) * ratio,
                visible.size.width * ratio, visible.size.height * ratio);
}

std::vector<SampleCIView::Tiles::Key> SampleCIView::Tiles::keysIn(const Layer& layer, const Rect& content) const
{
    std::vector<Key> keys;
    if (!layer.drawable())
        return keys;
    const Rect area = content.intersection(layer.contentExtent());
    if (area.isNull() || area.isEmpty())
        return keys;
    const int firstColumn = int(std::floor(area.minX() / kSide));
    // The last column is one less than the rounded up edge, so an area ending exactly on a tile
    // border does not take in the next tile: from 0.5 to 2 tiles gives columns 0 and 1.
    const int lastColumn = int(std::ceil(area.maxX() / kSide)) - 1;
    const int firstRow = int(std::floor(area.minY() / kSide));
    const int lastRow = int(std::ceil(area.maxY() / kSide)) - 1;
    // Rows from the top, as the eye reads the screen.
    for (int row = lastRow; row >= firstRow; --row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            keys.emplace_back(column, row);
    return keys;
}

std::vector<SampleCIView::Tiles::Key> SampleCIView::Tiles::staleKeys(const Layer& layer, const Rect& content) const
{
    std::vector<Key> keys = keysIn(layer, content);
    // A key without a tile stays in the list, as does one whose tile needs rendering; the order
    // from keysIn is kept.
    std::erase_if(keys, [&layer](const Key& key) {
        const auto found = layer.tiles.find(key);
        return found != layer.tiles.end() && !found->second.needsRender();
    });
    return keys;
}

std::vector<SampleCIView::Tiles::Key> SampleCIView::Tiles::standInKeys(const Rect& content) const
{
    const Layer& main = layers_[kMain];
    const Layer& standIn = layers_[kStandIn];
    std::vector<Key> keys;
    // Unless both layers span the same content, a key of one would mean another place in the
    // other.
    if (!standIn.drawable() || !main.drawable() || !sameContent(standIn.contentExtent(), main.contentExtent()))
        return keys;
    for (const Key& key : keysIn(standIn, content)) {
        // The main tile shows the newest picture already, or needs only a patch: no stand-in.
        const auto mainTile = main.tiles.find(key);
        if (mainTile != main.tiles.end() && !mainTile->second.pixels.isNull()
            && (mainTile->second.shows >= standIn.version || !mainTile->second.whole))
            continue;
        const auto found = standIn.tiles.find(key);
        if (found == standIn.tiles.end() || found->second.needsRender())
            keys.push_back(key);
    }
    return keys;
}

void SampleCIView::Tiles::markChanged(Layer& layer, const Rect& dirtyViewRect)
{
    if (dirtyViewRect.isNull() || dirtyViewRect.isEmpty()) {
        // The same pixels in a new recipe: the tiles stay as they are.
        return;
    }
    if (ci::Image::isInfinite(dirtyViewRect)) {
        // The old pixels stay on the screen until new ones replace them.
        for (auto& [key, tile] : layer.tiles)
            tile.whole = true;
        return;
    }
    const Rect bounds = view_->bounds();
    const Rect frame = view_->frame();
    const Rect real = view_->realFrame();
    const double ratio = view_->devicePixelRatioF();
    // One device pixel more on every side: edges that fall between pixels.
    const Rect content((dirtyViewRect.origin.x - bounds.origin.x + frame.origin.x - real.origin.x) * ratio - 1,
                       (dirtyViewRect.origin.y - bounds.origin.y + frame.origin.y - real.origin.y) * ratio - 1,
                       dirtyViewRect.size.width * ratio + 2, dirtyViewRect.size.height * ratio + 2);
    const Rect changed = content.intersection(layer.contentExtent());
    for (const Key& key : keysIn(layer, content)) {
        auto found = layer.tiles.find(key);
        // A tile that does not exist is stale anyway and will be rendered whole.
        if (found == layer.tiles.end())
            continue;
        Tile& tile = found->second;
        // Without pixels yet (its first render may be under way) there is nothing to patch.
        if (tile.whole || tile.pixels.isNull()) {
            tile.whole = true;
            continue;
        }
        // The dirty part is one rectangle around all changes: two small strokes in opposite
        // corners of a tile make nearly all of it render again.
        const Rect part = changed.intersection(tileRect(key));
        if (!part.isNull() && !part.isEmpty())
            tile.dirty = tile.dirty ? tile.dirty->unionWith(part) : part;
    }
}

void SampleCIView::Tiles::imagesChanged(const ci::Image& image, const ci::Image& standIn, bool keepStandIn,
                                        const Rect& dirtyViewRect)
{
    // Raised even when the dirty rectangle is empty; tiles that stay untouched go on showing their
    // older version number.
    ++version_;
    const Clock::time_point now = Clock::now();
    Layer& main = layers_[kMain];
    main.image = image;
    main.version = version_;
    main.changedAt = now;
    if (!keepStandIn) {
        layers_[kStandIn].image = standIn;
        layers_[kStandIn].version = version_;
        layers_[kStandIn].changedAt = now;
    }
    // Before marking, since the marks belong to the new grid. If the grid changed, its tiles are
    // gone and there is nothing to mark.
    syncGeometry();
    markChanged(main, dirtyViewRect);
    if (!keepStandIn)
        markChanged(layers_[kStandIn], dirtyViewRect);
    schedule();
}

void SampleCIView::Tiles::standInChanged(const ci::Image& standIn)
{
    Layer& layer = layers_[kStandIn];
    layer.image = standIn;
    // It takes the main image's version because it depicts the same picture. With a higher one it
    // would cover sharp main tiles that are already up to date.
    layer.version = layers_[kMain].version;
    layer.changedAt = layers_[kMain].changedAt;
    syncGeometry();
    markChanged(layer, ci::Image::infiniteRect());
    schedule();
}

void SampleCIView::Tiles::schedule()
{
    assertMainThread("SampleCIView::Tiles::schedule");
    // The frame or the zoom may have moved since the last call, and the keys below depend on both.
    syncGeometry();
    const Rect visible = visibleContent();
    if (visible.isNull() || visible.isEmpty())
        return;
    // The stand-in first, on its own queue: a cheap picture of the newest change over everything
    // visible the main image cannot show yet. Then the main image, then one ring of tiles around
    // the view, for panning.
    if (!running_[kStandIn]) {
        if (auto keys = standInKeys(visible); !keys.empty())
            submit(kStandIn, keys);
    }
    if (!running_[kMain]) {
        const Layer& main = layers_[kMain];
        // One batch at a time. Changes that come while it runs gather as marks on the tiles, and
        // batchEnded calls back here to pick them up.
        if (auto keys = staleKeys(main, visible); !keys.empty())
            return submit(kMain, keys);
        // Negative insets grow the rectangle by one tile on each side. The ring gets its turn only
        // once nothing visible is stale.
        const Rect ring = visible.insetBy(-kSide, -kSide);
        if (auto keys = staleKeys(main, ring); !keys.empty())
            return submit(kMain, keys);
        // Nothing in view or around it is missing, so the old zoom's tiles can give their memory
        // back.
        backdrop_.reset();
    }
}

void SampleCIView::Tiles::submit(int index, const std::vector<Key>& keys)
{
    Layer& layer = layers_[index];
    const Rect extent = layer.contentExtent();
    std::vector<ci::PixelRect> rects;
    for (const Key& key : keys) {
        // Made here when new, so that changes made while it renders are recorded against it.
        Tile& tile = layer.tiles[key];
        // Tiles at the image's right and top edges are cut to the content and come out smaller.
        const Rect whole = tileRect(key).intersection(extent);
        // A patch needs old pixels to be placed into; without them the tile is rendered whole.
        const bool patch = !tile.whole && !tile.pixels.isNull() && tile.dirty;
        const Rect part = patch ? tile.dirty->intersection(whole) : whole;
        const ci::PixelRect pixels = part.isNull() ? ci::PixelRect() : ci::PixelRect::covering(part);
        // Cleared now, not on arrival: a change made during the render marks the tile again, and
        // the next batch takes it up. Clearing on arrival would lose that change.
        tile.whole = false;
        tile.dirty.reset();
        if (pixels.isEmpty()) {
            // Nothing of the image there after all: the pixels stand as they are.
            tile.requested = tile.shows;
            continue;
        }
        tile.requested = layer.version;
        rects.push_back(pixels);
    }
    if (rects.empty())
        return;
    // Scales the image and brings its origin to zero: with origin 100 and zoom 0.5, x = 100 lands
    // on 0 and x = 300 on 100.
    const AffineTransform toContent{layer.zoomX, 0, 0, layer.zoomY, -layer.extent.origin.x * layer.zoomX,
                                    -layer.extent.origin.y * layer.zoomY};
    // Scaled up, the edge pixels blend with their own kind, not with transparency beyond the image.
    const ci::Image content = layer.image.imageBySamplingClampedToEdges().imageByApplyingTransform(toContent);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A snapshot that travels with each tile. By the time one lands the layer may already hold a
    // newer image, and the tile must not be taken for a picture of that.
    const Arrival arrival{index, layer.geometry, ++batches_, layer.version, layer.changedAt};
    running_[index] = Batch{arrival.batch, layer.geometry, cancelled};
    // Empties itself when the view goes. It is tested only in main queue blocks, where the view
    // cannot vanish between the test and the call.
    QPointer<SampleCIView> view(view_);
    auto rendered = rendered_;
    // Both colour spaces are read here because the worker may not ask the view.
    const ColorSpace imageSpace = view_->displayedColorSpace(layer.image);
    const ColorSpace screenSpace = DisplayProfile::current();
    queues_[index]->async([content, rects, cancelled, arrival, view, rendered, imageSpace, screenSpace] {
        const auto sink = [cancelled, arrival, view, rendered, imageSpace, screenSpace](const ci::BufferView& tile) {
            // Converted before the hop to the main queue, so the main thread receives pixels ready
            // to draw.
            QImage pixels = paintedTile(tile, imageSpace, screenSpace);
            if (arrival.layer == kMain)
                rendered->fetch_add(1);
            // Content coordinates are not negative and submit cut each rectangle to a single tile,
            // so the division finds the right tile for a patch from its middle too.
            const Key key{tile.rect.x / kSide, tile.rect.y / kSide};
            const Rect area = tile.rect.toRect();
            Dispatch::mainQueue().async([view, cancelled, arrival, key, pixels, area] {
                // A cancelled batch never reaches the screen, not even its finished tiles.
                if (view && !cancelled->load())
                    view->tiles_->tileArrived(arrival, key, pixels, area);
            });
        };
        // Tiles follow one another over the same recipes: blurs and averages computed for one
        // batch serve the next. The stand-in is what the user waits for: its renders go first.
        ci::RenderSettings settings{kSide, 0};
        settings.reuseAreaResults = true;
        settings.urgent = arrival.layer == kStandIn;
        // The last argument lets the renderer ask whether to stop. Relaxed order is enough, as the
        // flag announces no other data.
        ci::Renderer::render(*content.node(), rects, settings, sink,
                             [cancelled] { return cancelled->load(std::memory_order_relaxed); });
        // Sent for a cancelled batch as well: only batchEnded clears `running_`, and without it
        // the layer would never be rendered again.
        Dispatch::mainQueue().async([view, arrival] {
            if (view)
                view->tiles_->batchEnded(arrival.layer, arrival.batch);
        });
    });
}

void SampleCIView::Tiles::tileArrived(const Arrival& arrival, Key key, QImage pixels, Rect content)
{
    Layer& layer = layers_[arrival.layer];
    // In another grid the same key covers another part of the image.
    if (arrival.geometry != layer.geometry)
        return;
    Tile& tile = layer.tiles[key];
    // A tile already showing version 8 refuses a late 7; an equal version is let in, since it may
    // bring a further patch.
    if (arrival.version < tile.shows)
        return;
    // Switched off before the repaint, so that Qt paints what shows through this tile. draw
    // switches it on again once opaque tiles cover the view.
    if (pixels.format() != QImage::Format_RGB32)
        setOpaque(false);
    const Rect whole = tileRect(key).intersection(layer.contentExtent());
    // A full tile, or the first pixels of an empty one, replaces what is there. A patch is drawn
    // into pixels that are already counted, so `bytes_` stays.
    if (content == ci::PixelRect::covering(whole).toRect() || tile.pixels.isNull()) {
        bytes_ += std::size_t(pixels.sizeInBytes());
        if (!tile.pixels.isNull())
            bytes_ -= std::size_t(tile.pixels.sizeInBytes());
        tile.pixels = std::move(pixels);
        tile.content = content;
    } else {
        // A patch: its rows placed into the tile's (rows run down in both).
        QPainter patch(&tile.pixels);
        // Source mode replaces colour and alpha. The default mode would blend a translucent patch
        // with the outdated pixels under it.
        patch.setCompositionMode(QPainter::CompositionMode_Source);
        // The vertical offset is counted from the top: in a tile of content 0 to 256, a patch 16
        // high at 40 starts at 0 + 256 - 40 - 16 = 200.
        patch.drawImage(QPointF(content.origin.x - tile.content.origin.x,
                                tile.content.origin.y + tile.content.size.height - content.origin.y - content.size.height),
                        pixels);
    }
    tile.shows = arrival.version;
    tile.changedAt = arrival.changedAt;
    tile.batch = arrival.batch;
    tile.landed = arrival.layer == kStandIn ? Clock::now() : Clock::time_point();
    // Rounded outwards, so a pixel the tile covers only in part is repainted too.
    view_->update(widgetRect(layer, content).toAlignedRect());
    if (bytes_ > kBudgetBytes)
        evictBeyondBudget();
}

void SampleCIView::Tiles::batchEnded(int index, std::uint64_t batch)
{
    // The number is compared so that the end of one batch cannot clear the record of another.
    if (running_[index] && running_[index]->id == batch)
        running_[index].reset();
    if (index == kMain) {
        // The batch has arrived whole: its tiles may now be drawn over newer stand-in ones.
        const Clock::time_point now = Clock::now();
        Layer& main = layers_[kMain];
        for (auto& [key, tile] : main.tiles)
            if (tile.batch == batch && !tile.pixels.isNull()) {
                tile.landed = now;
                // Landing can change which layer standInGoesFirst picks, so the place is painted
                // again although its pixels are the same.
                view_->update(widgetRect(main, tile.content).toAlignedRect());
            }
    }
    // Starts whatever was marked during the batch, or the ring around the view when all that is
    // visible is done.
    schedule();
}

bool SampleCIView::Tiles::standInGoesFirst(const Tile& main, const Tile& standIn)
{
    // With equal versions the main image wins, being the sharper one.
    if (standIn.shows <= main.shows)
        return false;
    const bool mainLandedLater = main.landed != Clock::time_point() && main.landed >= standIn.landed;
    return !mainLandedLater || standIn.changedAt - main.changedAt > kSharpLag;
}

QRectF SampleCIView::Tiles::widgetRect(const Layer& layer, const Rect& content) const
{
    const Rect frame = view_->frame();
    const Rect real = view_->realFrame();
    // View points per content pixel of this layer: 1 / ratio for the current grid, other for
    // the backdrop of an earlier zoom.
    const double px = real.size.width / (layer.zoomX * layer.extent.size.width);
    const double py = real.size.height / (layer.zoomY * layer.extent.size.height);
    const double left = content.origin.x * px + real.origin.x - frame.origin.x;
    const double top = (content.origin.y + content.size.height) * py + real.origin.y - frame.origin.y;
    // The reverse of visibleContent, turned to rows running down. With the ratio 2 and image start
    // -300 used there, content 800 gives 800 * 0.5 - 300 = 100.
    return QRectF(left, frame.size.height - top, content.size.width * px, content.size.height * py);
}

void SampleCIView::Tiles::draw(GraphicsContext& context, const Rect& dirtyRect)
{
    syncGeometry();
    QPainter& painter = context.painter();
    painter.save();
    // Widget coordinates (top left, y down): tiles are placed there pixel for pixel.
    painter.resetTransform();
    const Rect bounds = view_->bounds();
    painter.setClipRect(QRectF(dirtyRect.origin.x - bounds.origin.x,
                               bounds.size.height - (dirtyRect.origin.y - bounds.origin.y + dirtyRect.size.height),
                               dirtyRect.size.width, dirtyRect.size.height));
    Layer& main = layers_[kMain];
    Layer& standIn = layers_[kStandIn];
    const bool standInUsable = standIn.drawable() && sameContent(standIn.contentExtent(), main.contentExtent());
    const Rect visible = visibleContent();
    const std::vector<Key> keys = keysIn(main.drawable() ? main : standIn, visible);
    PaintRecord record;
    record.version = main.version;
    record.covered = !keys.empty();
    record.complete = main.drawable() && !keys.empty();
    bool sharp = record.complete;
    // Starts at the largest value so that the first tile's version replaces it.
    std::uint64_t oldestSharp = ~std::uint64_t(0);
    // Each visible place shows the newer picture; the main image's when both show the same.
    std::vector<std::pair<Layer*, Tile*>> chosen;
    chosen.reserve(keys.size());
    for (const Key& key : keys) {
        const auto withPixels = [&key](Layer& layer) -> Tile* {
            auto found = layer.tiles.find(key);
            return found == layer.tiles.end() || found->second.pixels.isNull() ? nullptr : &found->second;
        };
        Tile* mainTile = main.drawable() ? withPixels(main) : nullptr;
        Tile* standInTile = standInUsable || !main.drawable() ? withPixels(standIn) : nullptr;
        Layer* layer = &main;
        Tile* tile = mainTile;
        if (standInTile && (!mainTile || standInGoesFirst(*mainTile, *standInTile))) {
            layer = &standIn;
            tile = standInTile;
        }
        // `complete` needs every tile up to date. `sharp` below is content with older main tiles
        // and records how old the oldest is.
        if (!tile || layer != &main || !tile->fresh())
            record.complete = false;
        if (!tile || layer != &main)
            sharp = false;
        else
            oldestSharp = std::min(oldestSharp, tile->shows);
        if (!tile)
            record.covered = false;
        // Places without a tile are listed too; the drawing loop skips them.
        chosen.emplace_back(layer, tile);
    }
    // Nothing under an opaque view was painted: a place without pixels gets the window's colour.
    if (!record.covered && view_->testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(painter.clipBoundingRect(), view_->palette().window());
    // The tiles of an earlier zoom, scaled, where nothing of this one has arrived yet.
    if (record.covered) {
        // Every place has pixels of the current zoom, so the backdrop has no gap left to fill.
        backdrop_.reset();
    } else if (backdrop_ && backdrop_->zoomX > 0 && backdrop_->extent.size.width > 0) {
        // Drawn before the current tiles, which then cover it, and without smoothing, which costs
        // less for a passing picture.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const auto& [key, tile] : backdrop_->tiles)
            painter.drawImage(widgetRect(*backdrop_, tile.content), tile.pixels);
    }
    // The next paints need nothing under the view while opaque tiles of the image cover it.
    bool opaque = record.covered && main.drawable() && contains(main.contentExtent(), visible);
    for (const auto& [layer, tile] : chosen) {
        if (!tile)
            continue;
        opaque = opaque && tile->pixels.format() == QImage::Format_RGB32;
        record.newestShown = std::max(record.newestShown, tile->shows);
        // A counter, not a time: evictBeyondBudget needs only the order in which tiles were last
        // drawn.
        tile->lastDrawn = ++drawClock_;
        painter.drawImage(widgetRect(*layer, tile->content), tile->pixels);
    }
    painter.restore();
    // Takes effect from the next paint on; for this one Qt has already dealt with what lies under
    // the view.
    setOpaque(opaque);
    if (sharp)
        record.sharpSince = oldestSharp;
    // Scrolling can uncover places that no setter announced, so an incomplete paint itself asks
    // for the missing tiles.
    if (record.complete)
        backdrop_.reset();
    else
        schedule();
    if (paintObserver)
        paintObserver(record);
}

bool SampleCIView::Tiles::isComplete() const
{
    const Layer& main = layers_[kMain];
    if (!main.drawable())
        return false;
    // With a drawable image but nothing of it visible the loop is empty and the answer is true.
    for (const Key& key : keysIn(main, visibleContent())) {
        const auto found = main.tiles.find(key);
        if (found == main.tiles.end() || !found->second.fresh())
            return false;
    }
    return true;
}

void SampleCIView::Tiles::waitForRenders() const
{
    // The queues are serial, so an empty block gets its turn only after all blocks queued before
    // it have ended.
    for (const auto& queue : queues_)
        queue->sync([] {});
}

void SampleCIView::Tiles::evictBeyondBudget()
{
    // Given up first; its pixels are not part of the sum in `bytes_`.
    backdrop_.reset();
    // The view and its ring, as in schedule. Dropping a tile from there would only have it
    // rendered again at once.
    const Rect visible = visibleContent().insetBy(-kSide, -kSide);
    struct Candidate
    {
        std::uint64_t lastDrawn;
        Layer* layer;
        Key key;
    };
    std::vector<Candidate> candidates;
    // Summed afresh, because resetLayer clears tiles without subtracting their bytes.
    bytes_ = 0;
    for (Layer& layer : layers_) {
        const std::vector<Key> kept = keysIn(layer, visible);
        for (const auto& [key, tile] : layer.tiles) {
            bytes_ += std::size_t(tile.pixels.sizeInBytes());
            // Tiles without pixels free nothing and may be waiting for their render. Tiles in the
            // kept area are not offered, so the sum can stay above the budget.
            if (!tile.pixels.isNull() && std::find(kept.begin(), kept.end(), key) == kept.end())
                candidates.push_back({tile.lastDrawn, &layer, key});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.lastDrawn < b.lastDrawn; });
    for (const Candidate& candidate : candidates) {
        if (bytes_ <= kBudgetBytes)
            break;
        auto found = candidate.layer->tiles.find(candidate.key);
        // Subtracted before the erase, which destroys the tile and its size with it.
        bytes_ -= std::size_t(found->second.pixels.sizeInBytes());
        candidate.layer->tiles.erase(found);
    }
}
