#pragma once

#include <cstddef>

namespace ci {

// A read-only view of a sampler's pixels as one kernel evaluation sees them.
// Ownership: the pixels are not owned and must outlive every evaluation that uses the binding.
struct SamplerBinding {
    // Affine map from destination space to sampler space:
    // x' = a x + c y + tx, y' = b x + d y + ty.
    struct Transform {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    };

    // Premultiplied float RGBA, 4 floats per pixel. `pixels` points at the pixel whose lower-left
    // corner is (bufferX, bufferY) in sampler space; each following row lies one unit higher and
    // starts rowStrideFloats floats further on (negative for top-row-first storage).
    const float* pixels = nullptr;
    int bufferX = 0;
    int bufferY = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    std::ptrdiff_t rowStrideFloats = 0;

    // The sampler's extent in its own space; pixels whose centres lie outside read as transparent.
    double extentX = 0, extentY = 0, extentWidth = 0, extentHeight = 0;

    Transform transform;
};

} // namespace ci
