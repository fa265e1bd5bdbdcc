#pragma once

#include "canvas/SampleCIView.h"
#include "platform/graphics/ColorSpace.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>

class DispatchQueue;
class GraphicsContext;

namespace ci {
struct BufferView;
}

// The tile cache behind SampleCIView.
//
// Content space: device pixels of the whole zoomed image, origin at its bottom-left corner, y up.
// Both images of the view (the main one and its stand-in, a smaller rendition of the same
// picture) span the whole zoomed image, so their tiles share one grid: tile (i, j) covers content
// pixels [i·S, (i+1)·S) × [j·S, (j+1)·S).
//
// Every change of the picture gets a new version; each tile knows the version it shows. A change
// first shows the stand-in's tiles over the visible area (cheap: the stand-in has few pixels),
// then the main image's tiles refine it. Where both have pixels the newer picture is drawn, the
// main image's when they show the same; and while the picture keeps changing (a slider dragged),
// a batch of main tiles that has arrived whole is drawn over newer stand-in tiles as long as its
// picture is at most kSharpLag older, so the sharp picture keeps coming during the drag instead
// of only after it. Stale tiles stay on screen until newer pixels arrive, so a change never
// flashes; a change of a small rectangle re-renders only that part of the main tiles it touches
// (the stand-in is not needed for it).
//
// Each layer renders one batch of tiles at a time on its own serial queue (the stand-in never
// waits behind the main image, and its renders go before the main image's on the worker
// threads), spread over worker threads by the pipeline's renderer; finished tiles go to the main
// queue one by one. Changes coalesce: the batch in flight finishes and its tiles stay until newer
// ones replace them; the next batch renders the newest picture. Only a new grid (the zoom
// changed) cancels a batch, whose remaining tiles are then skipped and whose finished ones are
// dropped on arrival.
//
// Every member runs on the main thread, except the blocks on the render queues, which touch only
// what they captured.
struct SampleCIView::Tiles
{
    static constexpr int kSide = 256;
    // At most this many bytes of tiles are kept; tiles off screen go first, least recently drawn first.
    static constexpr std::size_t kBudgetBytes = std::size_t(128) << 20;
    enum LayerIndex { kMain = 0, kStandIn = 1 };

    explicit Tiles(SampleCIView* view);
    ~Tiles();

    // A new picture: the main image, and its stand-in unless `keepStandIn` (which then goes on
    // showing the picture it was made for).
    void imagesChanged(const ci::Image& image, const ci::Image& standIn, bool keepStandIn, const Rect& dirtyViewRect);
    // The same picture in a new stand-in.
    void standInChanged(const ci::Image& standIn);
    // Drops every tile (the screen changed).
    void reset();
    // Starts the next batch of each layer whose queue is idle and whose visible tiles need pixels.
    void schedule();
    void draw(GraphicsContext& context, const Rect& dirtyRect);
    bool isComplete() const;
    std::uint64_t renderedCount() const { return rendered_->load(); }
    std::uint64_t version() const { return version_; }
    void waitForRenders() const;
    std::function<void(const PaintRecord&)> paintObserver;

    // The one place where a finished tile becomes what is painted: its pixels, top row first,
    // converted from the image's colour space into the monitor's.
    static QImage paintedTile(const ci::BufferView& tile, const ColorSpace& imageSpace, const ColorSpace& screenSpace);

private:
    using Key = std::pair<int, int>; // column, row

    // A tile renders whole once; later changes re-render only the part they touched, patched
    // into its pixels.
    using Clock = std::chrono::steady_clock;

    struct Tile
    {
        QImage pixels;
        Rect content;                // content pixels the image covers
        std::uint64_t shows = 0;     // picture version of the newest render applied (0: none yet)
        Clock::time_point changedAt; // when that picture was made
        std::uint64_t requested = 0; // picture version of the newest render asked for
        bool whole = true;           // everything must be rendered again
        std::optional<Rect> dirty;   // else the part changed since the last request
        std::uint64_t lastDrawn = 0;
        // The stand-in's: when the pixels arrived. The main image's: when the whole batch that
        // brought them had arrived (none while it is under way).
        Clock::time_point landed;
        std::uint64_t batch = 0; // the batch that brought the pixels
        bool needsRender() const { return whole || dirty.has_value(); }
        bool fresh() const { return !pixels.isNull() && !needsRender() && shows >= requested; }
    };

    struct Layer
    {
        ci::Image image;
        double zoomX = 0; // device pixels per image pixel
        double zoomY = 0;
        Rect extent;
        std::uint64_t version = 0;  // the picture version the image shows
        Clock::time_point changedAt; // when the image became that picture
        std::uint64_t geometry = 0; // changes when the grid is rebuilt; older tiles are dropped
        std::map<Key, Tile> tiles;
        bool drawable() const { return !image.isNull() && zoomX > 0 && zoomY > 0; }
        Rect contentExtent() const;
    };

    struct Batch
    {
        std::uint64_t id = 0;
        std::uint64_t geometry = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // Brings the layers' zoom in line with the view's geometry; a layer whose zoom or extent
    // changed starts a new grid (the main layer's old tiles become the backdrop).
    void syncGeometry();
    void resetLayer(int index, bool keepAsBackdrop);
    void setOpaque(bool opaque);
    void cancelBatchOf(int layer);
    void markChanged(Layer& layer, const Rect& dirtyViewRect);
    static Rect tileRect(const Key& key);
    // Content pixels of the view's visible rectangle.
    Rect visibleContent() const;
    std::vector<Key> keysIn(const Layer& layer, const Rect& content) const;
    std::vector<Key> staleKeys(const Layer& layer, const Rect& content) const;
    // Visible keys where the main image has nothing current to show and the stand-in has no
    // tile of the newest picture it can show.
    std::vector<Key> standInKeys(const Rect& content) const;
    void submit(int layerIndex, const std::vector<Key>& keys);
    struct Arrival
    {
        int layer;
        std::uint64_t geometry;
        std::uint64_t batch;
        std::uint64_t version;
        Clock::time_point changedAt;
    };
    void tileArrived(const Arrival& arrival, Key key, QImage pixels, Rect content);
    void batchEnded(int layer, std::uint64_t batch);
    // Whether a place shows the stand-in's tile rather than the main image's.
    static bool standInGoesFirst(const Tile& main, const Tile& standIn);
    static constexpr std::chrono::milliseconds kSharpLag{100};
    // The view's Qt rectangle of content pixels of a layer.
    QRectF widgetRect(const Layer& layer, const Rect& content) const;
    void evictBeyondBudget();

    SampleCIView* view_;
    Layer layers_[2];
    std::optional<Layer> backdrop_;
    std::optional<Batch> running_[2];
    std::uint64_t version_ = 0;
    std::uint64_t batches_ = 0;
    std::uint64_t drawClock_ = 0;
    std::size_t bytes_ = 0;
    std::shared_ptr<DispatchQueue> queues_[2];
    std::shared_ptr<std::atomic<std::uint64_t>> rendered_;
};
