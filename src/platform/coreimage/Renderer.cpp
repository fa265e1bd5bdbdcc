#include "platform/coreimage/Renderer.h"

#include "platform/coreimage/AreaImageNode.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ci {

namespace {

// Rows evaluated at once inside a tile: 256 × 16 float pixels stay in L2.
constexpr int kBandRows = 16;

// A render of more pixels than this goes in bands of kRenderBandRows rows, each planned on its
// own: area operations then hold buffers of a band and its margins, not of the whole region.
constexpr std::int64_t kBandedPixels = std::int64_t(4) << 20;
constexpr int kRenderBandRows = 256;

// The requested rectangles cut into bands of rows, for a render that large; one band otherwise.
std::vector<std::vector<PixelRect>> bandsOf(const std::vector<PixelRect>& rects)
{
    PixelRect all;
    std::int64_t pixels = 0;
    for (const PixelRect& r : rects) {
        all = all.unionWith(r);
        pixels += r.area();
    }
    if (pixels <= kBandedPixels || all.height <= 2 * kRenderBandRows)
        return {rects};
    std::vector<std::vector<PixelRect>> bands;
    for (int y = all.y; y < all.maxY(); y += kRenderBandRows) {
        const PixelRect band{all.x, y, all.width, std::min(kRenderBandRows, all.maxY() - y)};
        std::vector<PixelRect> parts;
        for (const PixelRect& r : rects)
            if (const PixelRect part = r.intersection(band); !part.isEmpty())
                parts.push_back(part);
        if (!parts.empty())
            bands.push_back(std::move(parts));
    }
    return bands;
}

// Every node reachable from root, each once, sources before their consumers.
std::vector<const ImageNode*> sourcesFirst(const ImageNode& root)
{
    std::vector<const ImageNode*> order;
    std::unordered_set<const ImageNode*> seen;
    struct Frame
    {
        const ImageNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    seen.insert(&root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto& inputs = top.node->inputs();
        if (top.next < inputs.size()) {
            const ImageNode* input = inputs[top.next++].get();
            if (seen.insert(input).second)
                stack.push_back({input, 0});
        } else {
            order.push_back(top.node);
            stack.pop_back();
        }
    }
    return order;
}

std::vector<PixelRect> cutIntoTiles(const std::vector<PixelRect>& rects, int tileSize)
{
    const int side = std::max(tileSize, 1);
    std::vector<PixelRect> tiles;
    for (const PixelRect& r : rects) {
        for (int y = r.y; y < r.maxY(); y += side) {
            for (int x = r.x; x < r.maxX(); x += side)
                tiles.push_back({x, y, std::min(side, r.maxX() - x), std::min(side, r.maxY() - y)});
        }
    }
    return tiles;
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void zeroUpperHalves()
{
    _mm256_zeroupper();
}
#endif

// Qt's image code leaves the upper halves of the vector registers in use on the thread that ran
// it (a QImage filled or converted, as a finished tile is handed over); until they are cleared,
// every libm call from this code pays for the transition (powf twenty times slower). Cleared
// before each band: nothing in between dirties them again.
void cleanVectorState()
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zeroUpperHalves();
#endif
}

void renderInBands(const ImageNode& node, const BufferView& dest, const RenderState& state)
{
    cleanVectorState();
    for (int y = dest.rect.y; y < dest.rect.maxY(); y += kBandRows) {
        const PixelRect band{dest.rect.x, y, dest.rect.width, std::min(kBandRows, dest.rect.maxY() - y)};
        state.renderNode(node, dest.sub(band));
    }
}

// Below this many pixels waking worker threads costs more than the work (a brush dab).
constexpr std::int64_t kSerialPixels = 32 * 1024;

template <class Body>
void forEachTile(const std::vector<PixelRect>& tiles, const Body& body)
{
    std::int64_t pixels = 0;
    for (const PixelRect& tile : tiles)
        pixels += tile.area();
    if (pixels < kSerialPixels) {
        for (const PixelRect& tile : tiles)
            body(tile);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tiles.size(), 1),
                      [&tiles, &body](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              body(tiles[i]);
                      });
}

// Results of area operations kept from earlier renders, keyed by the node itself (nodes never
// change, so a node's pixels over a rectangle are the same in every render). A node that has
// gone cannot be confused with a new one at its address: the entry holds it weakly.
class AreaResultCache
{
public:
    static constexpr std::size_t kBudgetBytes = std::size_t(384) << 20;

    static AreaResultCache& shared()
    {
        // Never destroyed: its buffers would go back to per-thread pools already gone at exit.
        static AreaResultCache* cache = new AreaResultCache;
        return *cache;
    }

    std::shared_ptr<const PixelBuffer> find(const ImageNode* node, const PixelRect& need)
    {
        std::lock_guard guard(mutex_);
        for (Entry& entry : entries_) {
            if (entry.key == node && entry.rect.contains(need) && entry.node.lock().get() == node) {
                entry.lastUsed = ++clock_;
                return entry.pixels;
            }
        }
        return nullptr;
    }

    void insert(const ImageNode* node, std::shared_ptr<const PixelBuffer> pixels)
    {
        std::weak_ptr<const ImageNode> weak = node->weak_from_this();
        const std::size_t bytes = std::size_t(pixels->rect().area()) * 4 * sizeof(float);
        if (weak.expired() || bytes > kBudgetBytes / 2)
            return;
        std::lock_guard guard(mutex_);
        // Results of nodes that have gone, and results the new one covers, are of no more use.
        std::erase_if(entries_, [&](const Entry& e) {
            return e.node.expired() || (e.key == node && pixels->rect().contains(e.rect));
        });
        entries_.push_back({std::move(weak), node, pixels->rect(), std::move(pixels), ++clock_, bytes});
        std::size_t total = 0;
        for (const Entry& e : entries_)
            total += e.bytes;
        while (total > kBudgetBytes && !entries_.empty()) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.lastUsed < b.lastUsed; });
            total -= oldest->bytes;
            entries_.erase(oldest);
        }
    }

    void clear()
    {
        std::vector<Entry> gone;
        {
            std::lock_guard guard(mutex_);
            gone.swap(entries_);
        }
    }

private:
    struct Entry
    {
        std::weak_ptr<const ImageNode> node;
        const ImageNode* key;
        PixelRect rect;
        std::shared_ptr<const PixelBuffer> pixels;
        std::uint64_t lastUsed;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

class RenderPlan
{
public:
    RenderPlan(const ImageNode& root, const std::vector<PixelRect>& rects, const RenderSettings& settings)
        : settings_(settings), order_(sourcesFirst(root))
    {
        PixelRect all;
        for (const PixelRect& r : rects)
            all = all.unionWith(r);
        needed_[&root] = all;
        // Consumers first, so each node's need is complete before it is passed on.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            const ImageNode* node = *it;
            const PixelRect need = needed_[node].intersection(node->pixelExtent());
            if (need.isEmpty())
                continue;
            const auto& inputs = node->inputs();
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const ImageNode* input = inputs[i].get();
                const PixelRect roi = node->regionOfInterest(i, need).intersection(input->pixelExtent());
                needed_[input] = needed_[input].unionWith(roi);
            }
        }
    }

    // Computes every needed area operation, sources first; answers false when cancelled.
    bool materialise(const Renderer::CancelCheck& cancelled = {})
    {
        for (const ImageNode* node : order_) {
            if (!node->isAreaOperation())
                continue;
            if (cancelled && cancelled())
                return false;
            const PixelRect need = needed_[node].intersection(node->pixelExtent());
            if (need.isEmpty())
                continue;
            if (settings_.reuseAreaResults) {
                if (auto kept = AreaResultCache::shared().find(node, need)) {
                    state_.addResult(node, std::move(kept));
                    continue;
                }
            }
            const auto* area = static_cast<const AreaImageNode*>(node);
            const ImageNode& input = *area->inputs()[0];
            const PixelRect inputRect = area->inputRegion(need).intersection(input.pixelExtent());
            PixelBuffer inputPixels(inputRect);
            renderTiled(input, inputPixels.view());
            auto result = std::make_shared<PixelBuffer>(need);
            area->compute(inputPixels, result->view());
            if (settings_.reuseAreaResults)
                AreaResultCache::shared().insert(node, result);
            state_.addResult(node, std::move(result));
        }
        return true;
    }

    void renderTiled(const ImageNode& node, const BufferView& dest) const
    {
        const RenderState& state = state_;
        forEachTile(cutIntoTiles({dest.rect}, settings_.tileSize),
                    [&node, &dest, &state](const PixelRect& tile) { renderInBands(node, dest.sub(tile), state); });
    }

    // Answers false when a tile was skipped because the render was cancelled.
    bool renderTiles(const ImageNode& root, const std::vector<PixelRect>& rects, const Renderer::TileSink& sink,
                     const Renderer::CancelCheck& cancelled) const
    {
        const RenderState& state = state_;
        std::atomic<bool> skipped{false};
        forEachTile(cutIntoTiles(rects, settings_.tileSize),
                    [&root, &sink, &state, &cancelled, &skipped](const PixelRect& tile) {
                        if (cancelled && cancelled()) {
                            skipped.store(true, std::memory_order_relaxed);
                            return;
                        }
                        PixelBuffer pixels(tile);
                        renderInBands(root, pixels.view(), state);
                        sink(pixels.view());
                    });
        return !skipped.load(std::memory_order_relaxed);
    }

private:
    RenderSettings settings_;
    std::vector<const ImageNode*> order_;
    std::unordered_map<const ImageNode*, PixelRect> needed_;
    RenderState state_;
};

// The renderers' worker threads yield to the threads that answer the user: each takes a nice
// value a few steps above the process's the first time it works, so a window waiting for the
// processor gets it ahead of a render. (Raising one's own nice value needs no privilege.)
class WorkerPriority final : public tbb::task_scheduler_observer
{
public:
    static constexpr int kNicer = 4;

    WorkerPriority() { observe(true); }

    void on_scheduler_entry(bool isWorker) override
    {
        thread_local bool lowered = false;
        if (!isWorker || lowered)
            return;
        lowered = true;
        const pid_t thread = pid_t(::syscall(SYS_gettid));
        errno = 0;
        const int present = ::getpriority(PRIO_PROCESS, id_t(thread));
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, id_t(thread), std::min(present + kNicer, 19));
    }
};

template <class Work>
void runWithSettings(const RenderSettings& settings, const Work& work)
{
    // Never destroyed: worker threads may still be entering when the process ends.
    static WorkerPriority* priority = new WorkerPriority;
    (void)priority;
    if (settings.urgent) {
        // Never destroyed: worker threads may still be leaving it when the process ends.
        static tbb::task_arena* urgent =
            new tbb::task_arena(tbb::task_arena::automatic, 1, tbb::task_arena::priority::high);
        if (settings.maxThreads <= 0) {
            urgent->execute(work);
            return;
        }
    }
    if (settings.maxThreads <= 0) {
        work();
        return;
    }
    tbb::task_arena arena(settings.maxThreads, 1,
                          settings.urgent ? tbb::task_arena::priority::high : tbb::task_arena::priority::normal);
    arena.execute(work);
}

} // namespace

void Renderer::render(const ImageNode& root, const std::vector<PixelRect>& rects, const RenderSettings& settings,
                      const TileSink& sink)
{
    render(root, rects, settings, sink, {});
}

bool Renderer::render(const ImageNode& root, const std::vector<PixelRect>& rects, const RenderSettings& settings,
                      const TileSink& sink, const CancelCheck& cancelled)
{
    std::vector<PixelRect> wanted;
    for (const PixelRect& r : rects) {
        if (!r.isEmpty())
            wanted.push_back(r);
    }
    if (wanted.empty())
        return true;
    bool complete = true;
    runWithSettings(settings, [&root, &wanted, &settings, &sink, &cancelled, &complete] {
        for (const std::vector<PixelRect>& band : bandsOf(wanted)) {
            RenderPlan plan(root, band, settings);
            complete = plan.materialise(cancelled) && plan.renderTiles(root, band, sink, cancelled);
            if (!complete)
                return;
        }
    });
    return complete;
}

void Renderer::renderInto(const ImageNode& root, const BufferView& dest, const RenderSettings& settings)
{
    if (dest.rect.isEmpty())
        return;
    runWithSettings(settings, [&root, &dest, &settings] {
        for (const std::vector<PixelRect>& band : bandsOf({dest.rect})) {
            RenderPlan plan(root, band, settings);
            plan.materialise();
            plan.renderTiled(root, dest.sub(band.front()));
        }
    });
}

void Renderer::forgetAreaResults()
{
    AreaResultCache::shared().clear();
}

PixelBuffer Renderer::renderToBuffer(const ImageNode& root, const PixelRect& rect, const RenderSettings& settings)
{
    PixelBuffer result(rect);
    renderInto(root, result.view(), settings);
    return result;
}

} // namespace ci
