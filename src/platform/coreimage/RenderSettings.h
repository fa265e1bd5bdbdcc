#pragma once

namespace ci {

// How a render is split up. No setting changes a single output value: every pixel is
// computed by the same arithmetic whatever the tiling, the number of threads and the reuse.
struct RenderSettings
{
    // Side of the square tiles evaluated in parallel.
    int tileSize = 256;
    // Threads a render may use; 0 means all the machine offers.
    int maxThreads = 0;
    // Keep the results of area operations (blurs, averages) for later renders of the same
    // recipe, which then skip them. For renders that follow one another over the same images:
    // the screen's tiles. Bounded; the oldest results go first.
    bool reuseAreaResults = false;
    // What the user waits for right now (a first picture of a change): its work goes before
    // other renders' on the worker threads.
    bool urgent = false;
};

} // namespace ci
