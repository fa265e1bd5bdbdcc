#pragma once

#include "platform/coreimage/Image.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

// The tone filters' layers that do not depend on their amounts, for one picture: the blurred
// masks of shadows and highlights, and clarity's blurred picture and blurred mask. Their blurs
// reach hundreds of pixels at full size and carry no fine detail, so they are computed once, from
// the picture at a reduced size (the canvas's working copy), blurred at a further reduced scale,
// and stored at 16 bits; every chain over the picture at any size (thumbnail, working copy, full
// size) samples them scaled over its extent. Moving an amount then costs only the blend.
//
// The layers follow the filters' own steps: shadows' mask is "ShadowsHelper" at strength 1 from
// the picture and its average colour, blurred by 5 % of the width; highlights' is
// "HighlightsHelper" at 0.7, blurred by 30 full-size pixels; clarity's picture is blurred by
// 50/1024 of the width and its mask is "ClarityHelperMask" of the high-pass layer, blurred by
// 20/1024 of the width. Blurs are normalised over the picture (as the filters' blurs read once
// their transparent fringe is divided out).
//
// Thread-safe: images may be rendered on any thread; the first render (or prepare) computes.
class ToneLayers
{
public:
    enum class Layer { ShadowsMask, HighlightsMask, ClarityBlurred, ClarityMask };

    // `picture`: the picture at some size (its extent from the origin); `fullWidth`: the width of
    // the full-size picture, which the highlights radius is given in.
    static std::shared_ptr<ToneLayers> make(const ci::Image& picture, double fullWidth);

    // The layer scaled over `extent`: the extent of the picture at the size a chain filters it.
    // Opaque; masks are grey. The same image for the same layer and extent.
    ci::Image image(Layer layer, const Rect& extent) const;

    // Starts computing on a worker, unless done or under way. Any thread.
    void prepare() const;
    // Computes now on the calling thread, unless done (another thread's work is waited for).
    void compute() const;
    bool isComputed() const;

    // The grid of a layer: its cells and how many picture pixels each covers along a side.
    struct Grid
    {
        int width = 0;
        int height = 0;
        int cell = 1;
    };
    Grid grid(Layer layer) const;

    struct Data;

private:
    explicit ToneLayers(std::shared_ptr<Data> data) : data_(std::move(data)) {}
    std::shared_ptr<Data> data_;
    mutable std::mutex imagesMutex_;
    mutable std::map<std::tuple<int, double, double, double, double>, ci::Image> images_;
};
