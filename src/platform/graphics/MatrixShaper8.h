#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The conversion of 8-bit RGB pixels between two matrix-shaper profiles (a tone curve per
// channel and a 3 × 3 matrix, which is what screens and the common working spaces are), in the
// same fixed-point arithmetic LittleCMS uses for such a pair, as one tight loop instead of a
// call per pixel. Made only when it gives LittleCMS's own transform's numbers on a probe of
// colours, so it stands in for that transform exactly. Immutable; any thread.
class MatrixShaper8
{
public:
    // For profiles `from` and `to` (cmsHPROFILE) and the LittleCMS transform between them of
    // 8-bit pixels in `format` (cmsUInt32Number: three colour channels, at most one extra);
    // null when the profiles are not both matrix-shapers or the numbers differ.
    static std::unique_ptr<const MatrixShaper8> make(void* from, void* to, void* transform, std::uint32_t format);

    // Converts count pixels in place; extra channels stay as they are.
    void apply(std::uint8_t* pixels, std::size_t count) const;

private:
    MatrixShaper8() = default;

    std::array<std::array<std::int32_t, 256>, 3> in_{}; // 1.14 fixed point, linear light
    std::array<std::array<std::int32_t, 3>, 3> matrix_{}; // 1.14 fixed point
    std::array<std::array<std::uint8_t, 16385>, 3> out_{};
    std::array<int, 3> at_{}; // byte of red, green and blue in a pixel
    int stride_ = 3;
};
