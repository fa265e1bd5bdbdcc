#pragma once

#include "canvas/SampleCIView.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <map>
#include <optional>

class DispatchQueue;
class GraphicsContext;

// The tile cache behind SampleCIView.
//
// Content space: device pixels of the whole zoomed image, origin at its bottom-left corner, y up.
// Both images of the view (the main one and its stand-in) span the whole zoomed image, so their
// tiles share one grid: tile (i, j) covers content pixels [i·S, (i+1)·S) × [j·S, (j+1)·S).
//
// Each image has a layer: the image, its zoom (device pixels per image pixel) and its tiles.
// A tile is fresh once the newest render asked for has arrived and no change has touched it
// since. Stale tiles stay on screen until their new pixels arrive, so a change never flashes;
// a change of a small rectangle re-renders only that part of the tiles it touches.
//
// One batch of tiles renders at a time, on the view's serial queue, spread over worker threads
// by the pipeline's renderer; finished tiles go to the main queue one by one. A batch whose
// tiles the view no longer needs (the zoom changed, or the whole image did) is cancelled: its
// remaining tiles are skipped and those already posted are dropped on arrival.
//
// Every member runs on the main thread, except the blocks on the render queue, which touch only
// what they captured.
struct SampleCIView::Tiles
{
    static constexpr int kSide = 256;
    // At most this many bytes of tiles are kept; tiles off screen go first, least recently drawn first.
    static constexpr std::size_t kBudgetBytes = std::size_t(128) << 20;
    enum LayerIndex { kMain = 0, kStandIn = 1 };

    explicit Tiles(SampleCIView* view);
    ~Tiles();

    void imageChanged(LayerIndex layer, const ci::Image& image, const Rect& dirtyViewRect);
    // Drops every tile (the screen changed).
    void reset();
    // Starts the next batch when none is running and a visible tile needs pixels.
    void schedule();
    void draw(GraphicsContext& context, const Rect& dirtyRect);
    bool isComplete() const;
    std::uint64_t renderedCount() const { return rendered_->load(); }
    void waitForRenders() const;

private:
    using Key = std::pair<int, int>; // column, row

    // A tile renders whole once; later changes re-render only the part they touched, patched
    // into its pixels.
    struct Tile
    {
        QImage pixels;
        Rect content;                // content pixels the image covers
        std::uint64_t shows = 0;     // version of the newest render applied (0: none yet)
        std::uint64_t requested = 0; // version of the newest render asked for
        bool whole = true;           // everything must be rendered again
        std::optional<Rect> dirty;   // else the part changed since the last request
        std::uint64_t lastDrawn = 0;
        bool needsRender() const { return whole || dirty.has_value(); }
        bool fresh() const { return !pixels.isNull() && !needsRender() && shows >= requested; }
    };

    struct Layer
    {
        ci::Image image;
        double zoomX = 0; // device pixels per image pixel
        double zoomY = 0;
        Rect extent;
        std::uint64_t version = 1;
        std::uint64_t geometry = 0; // changes when the grid is rebuilt; older tiles are dropped
        std::map<Key, Tile> tiles;
        bool drawable() const { return !image.isNull() && zoomX > 0 && zoomY > 0; }
        Rect contentExtent() const;
    };

    struct Batch
    {
        int layer = kMain;
        std::uint64_t geometry = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // Brings the layers' zoom in line with the view's geometry; a layer whose zoom or extent
    // changed starts a new grid (the main layer's old tiles become the backdrop).
    void syncGeometry();
    void resetLayer(int index, bool keepAsBackdrop);
    void cancelBatchOf(int layer);
    static Rect tileRect(const Key& key);
    // Content pixels of the view's visible rectangle.
    Rect visibleContent() const;
    std::vector<Key> keysIn(const Layer& layer, const Rect& content) const;
    std::vector<Key> staleKeys(const Layer& layer, const Rect& content) const;
    void submit(int layerIndex, const std::vector<Key>& keys);
    void tileArrived(int layer, std::uint64_t geometry, Key key, std::uint64_t version, QImage pixels, Rect content);
    void batchEnded();
    // The view's Qt rectangle of content pixels of a layer.
    QRectF widgetRect(const Layer& layer, const Rect& content) const;
    void evictBeyondBudget();

    SampleCIView* view_;
    Layer layers_[2];
    std::optional<Layer> backdrop_;
    std::optional<Batch> running_;
    bool wanted_ = false;
    std::uint64_t drawClock_ = 0;
    std::size_t bytes_ = 0;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<std::atomic<std::uint64_t>> rendered_;
};
