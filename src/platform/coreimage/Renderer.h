#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/RenderSettings.h"

#include <functional>
#include <vector>

namespace ci {

// Evaluates an image recipe on the CPU.
//
// A render first walks the recipe from the output to its sources and works out, for every
// node, the rectangle its consumers need (the union of their regions of interest). Area
// operations are then computed once each, sources first, over exactly that rectangle. Finally
// the requested rectangles are cut into tiles that TBB evaluates in parallel, each tile in
// bands of rows so that fused per-pixel steps work on data still in cache. A large render (a
// full-size photo) goes through all of this one band of a few hundred rows at a time, so that
// its area operations never hold buffers of the whole photo.
class Renderer
{
public:
    // Receives one finished tile. Called from worker threads, several at once, never twice for
    // the same pixel; the view is valid only during the call.
    using TileSink = std::function<void(const BufferView& tile)>;

    // Answers true once the render is no longer wanted. Called from worker threads, several at
    // once, before every tile (and before every area operation is computed), so it must be
    // cheap and thread-safe: an atomic read.
    using CancelCheck = std::function<bool()>;

    // Renders root over every rect and hands each tile to sink; returns when all are done.
    // Pixels outside root's extent are transparent black.
    static void render(const ImageNode& root, const std::vector<PixelRect>& rects, const RenderSettings& settings,
                       const TileSink& sink);
    // The same, stopping early once `cancelled` answers true: tiles not begun by then never
    // reach the sink. Answers whether every tile was delivered.
    static bool render(const ImageNode& root, const std::vector<PixelRect>& rects, const RenderSettings& settings,
                       const TileSink& sink, const CancelCheck& cancelled);

    // Renders root over dest.rect straight into dest (any stride, also negative), tile by
    // tile from worker threads.
    static void renderInto(const ImageNode& root, const BufferView& dest, const RenderSettings& settings);

    // Renders root over rect into a new buffer.
    static PixelBuffer renderToBuffer(const ImageNode& root, const PixelRect& rect, const RenderSettings& settings);

    // Drops the area results kept for later renders (renders that reuse them compute them again).
    static void forgetAreaResults();
};

} // namespace ci
