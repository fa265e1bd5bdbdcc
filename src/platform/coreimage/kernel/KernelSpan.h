#pragma once

namespace ci {

// A run of output pixels of one row in the working (y-up) space: pixels x .. x + width - 1 at
// row y, whose centres are at (x + i + 0.5, y + 0.5). `rgba` receives 4 premultiplied floats per
// pixel and must hold 4 * width floats.
struct KernelSpan {
    int x = 0;
    int y = 0;
    int width = 0;
    float* rgba = nullptr;
};

} // namespace ci
