#pragma once

namespace ci {

// How a render is split up. Neither setting changes a single output value: every pixel is
// computed by the same arithmetic whatever the tiling and the number of threads.
struct RenderSettings
{
    // Side of the square tiles evaluated in parallel.
    int tileSize = 256;
    // Threads a render may use; 0 means all the machine offers.
    int maxThreads = 0;
};

} // namespace ci
