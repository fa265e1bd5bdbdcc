// What one batch of the paint canvas's tiles costs to render, step by step: the pictures the
// canvas shows after a slider tick (exposure, temperature, shadows, clarity, all four) at fit and
// at 100 %, rendered over the visible area of a 1920 × 1080 window exactly as the tile cache
// asks for them (256-pixel tiles, kept area results), each turned into the painted 8-bit tile.
// For each: milliseconds for the batch on one thread and on all of them, and nanoseconds per
// pixel on one thread, the median of several runs.
//
//   build/bench/canvas/tile_bench [--photo 24|12] [--runs N] [--threads N] [--only KIND[@fit|@100]]
//
// Runs offscreen; no test asserts a time.
#include "../common/Photo.h"

#include "canvas/CIMicroPaintView.h"
#include "platform/coreimage/Renderer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/PixelFormat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The rectangles of a 256-pixel grid that cover `visible` (content pixels).
std::vector<ci::PixelRect> tilesOver(const ci::PixelRect& visible, const ci::PixelRect& extent)
{
    std::vector<ci::PixelRect> rects;
    const int side = 256;
    for (int y = (visible.y / side) * side; y < visible.maxY(); y += side)
        for (int x = (visible.x / side) * side; x < visible.maxX(); x += side) {
            const ci::PixelRect tile = ci::PixelRect{x, y, side, side}.intersection(extent);
            if (!tile.isEmpty())
                rects.push_back(tile);
        }
    return rects;
}

double renderOnce(const ci::Image& content, const std::vector<ci::PixelRect>& rects, int threads)
{
    ci::RenderSettings settings{256, threads};
    settings.reuseAreaResults = true;
    const auto start = Clock::now();
    ci::Renderer::render(*content.node(), rects, settings, [](const ci::BufferView& tile) {
        QImage image(tile.rect.width, tile.rect.height, QImage::Format_RGBA8888_Premultiplied);
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y)
            PixelConverter::storeRow(PixelFormat::rgba8(), tile.row(y), tile.rect.width,
                                     image.scanLine(tile.rect.maxY() - 1 - y), true);
    });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int megapixels = 24, runs = 7, threads = 0;
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--photo"))
            megapixels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[++i];
    }
    QApplication app(argc, argv);
    const auto image = megapixels == 12 ? bench::photo(4000, 3000) : bench::photo(6000, 4000);
    auto canvas = CIMicroPaintView::create(Rect(0, 0, 1920 - 263, 1080 - 22), image);
    canvas->setMode(PaintModeAdjust);
    PaintCanvasModel& model = canvas->model();
    const struct
    {
        const char* name;
        std::function<void(PaintCanvasModel&, double)> set;
    } kinds[] = {
        {"none", [](PaintCanvasModel&, double) {}},
        {"exposure", [](PaintCanvasModel& m, double v) { m.setAdjustment(AdjustmentId::Exposure, v); }},
        {"temperature",
         [](PaintCanvasModel& m, double v) { m.setAdjustment(AdjustmentId::Temperature, 5000 + 1000 * v); }},
        {"shadows", [](PaintCanvasModel& m, double v) { m.setAdjustment(AdjustmentId::Shadow, v); }},
        {"clarity", [](PaintCanvasModel& m, double v) { m.setAdjustment(AdjustmentId::Clarity, v); }},
        {"all four",
         [](PaintCanvasModel& m, double v) {
             m.setAdjustment(AdjustmentId::Temperature, 5500);
             m.setAdjustment(AdjustmentId::Shadow, 0.4);
             m.setAdjustment(AdjustmentId::Clarity, 0.4);
             m.setAdjustment(AdjustmentId::Exposure, v);
         }},
    };
    const Size view(1920 - 263, 1080 - 22);
    std::printf("Tile batches over a %.0f × %.0f view, %d MP photo, median of %d runs\n", view.width, view.height,
                megapixels, runs);
    for (const bool full : {false, true}) {
        for (const auto& kind : kinds) {
            if (!only.empty() && only != kind.name && only != std::string(kind.name) + (full ? "@100" : "@fit"))
                continue;
            for (AdjustmentId id :
                 {AdjustmentId::Exposure, AdjustmentId::Temperature, AdjustmentId::Shadow, AdjustmentId::Clarity})
                model.setAdjustment(id, adjustmentSpec(id).neutral);
            kind.set(model, 0.3);
            // As the canvas does: the full-size composition at 100 %, the working one at fit,
            // each scaled to device pixels.
            const ci::Image picture = full ? model.fullSizeComposition(true) : model.zoomedComposition(true);
            const Rect extent = picture.extent();
            const double zoom = full ? 1.0 : std::min(view.width / extent.size.width, view.height / extent.size.height);
            const ci::Image content = picture.imageByApplyingTransform(
                AffineTransform{zoom, 0, 0, zoom, -extent.origin.x * zoom, -extent.origin.y * zoom});
            const ci::PixelRect all{0, 0, int(extent.size.width * zoom), int(extent.size.height * zoom)};
            const ci::PixelRect visible = full
                ? ci::PixelRect{all.width / 2 - int(view.width) / 2, all.height / 2 - int(view.height) / 2,
                                int(view.width), int(view.height)}
                : all;
            const auto rects = tilesOver(visible, all);
            std::int64_t pixels = 0;
            for (const auto& r : rects)
                pixels += r.area();
            renderOnce(content, rects, threads); // tone layers and kept results made once
            std::vector<double> one, many;
            for (int r = 0; r < runs; ++r) {
                kind.set(model, 0.3 + 0.01 * r);
                const ci::Image p = full ? model.fullSizeComposition(true) : model.zoomedComposition(true);
                const ci::Image c = p.imageByApplyingTransform(
                    AffineTransform{zoom, 0, 0, zoom, -extent.origin.x * zoom, -extent.origin.y * zoom});
                one.push_back(renderOnce(c, rects, 1));
                many.push_back(renderOnce(c, rects, threads));
            }
            std::printf("  %-12s %-6s %5.2f MP: one thread %7.1f ms (%5.0f ns/px)   %s threads %6.1f ms\n", kind.name,
                        full ? "100 %" : "fit", double(pixels) / 1e6, median(one), median(one) * 1e6 / double(pixels),
                        threads > 0 ? std::to_string(threads).c_str() : "all", median(many));
            std::fflush(stdout);
        }
    }
    return 0;
}
