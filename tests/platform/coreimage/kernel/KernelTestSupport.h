#pragma once

#include "platform/coreimage/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ci::test {

// The one kernel of `source`; fails the test when it does not compile.
inline Kernel compileOne(const std::string& source)
{
    KernelError error;
    std::vector<Kernel> kernels = Kernel::kernelsWithString(source, &error);
    if (kernels.size() != 1) {
        ADD_FAILURE() << "expected one kernel, compile error: " << error.toString() << "\n" << source;
        return Kernel::kernelsWithString("kernel vec4 failed() { return vec4(0.0); }").front();
    }
    return kernels.front();
}

// Evaluates `width` pixels of row y from x; answers 4 floats per pixel.
inline std::vector<float> run(const Kernel& kernel, const std::vector<KernelArgument>& arguments, int x, int y,
                              int width)
{
    std::vector<float> out(static_cast<std::size_t>(width) * 4, -99.0f);
    EXPECT_TRUE(kernel.evaluate(arguments, KernelSpan {x, y, width, out.data()}));
    return out;
}

inline std::array<float, 4> pixel(const std::vector<float>& rgba, int index)
{
    return {rgba[index * 4], rgba[index * 4 + 1], rgba[index * 4 + 2], rgba[index * 4 + 3]};
}

// A buffer of premultiplied RGBA pixels, bottom row first, with its binding.
struct TestImage {
    std::vector<float> pixels;
    SamplerBinding binding;

    // Pixel (i, j) of the buffer holds (i, j, i + j, 1) scaled by `scale`.
    static TestImage coordinates(int x, int y, int width, int height, float scale = 1.0f)
    {
        TestImage image;
        image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                float* p = &image.pixels[(static_cast<std::size_t>(j) * width + i) * 4];
                p[0] = i * scale;
                p[1] = j * scale;
                p[2] = (i + j) * scale;
                p[3] = 1.0f;
            }
        }
        image.binding.pixels = image.pixels.data();
        image.binding.bufferX = x;
        image.binding.bufferY = y;
        image.binding.bufferWidth = width;
        image.binding.bufferHeight = height;
        image.binding.rowStrideFloats = static_cast<std::ptrdiff_t>(width) * 4;
        image.binding.extentX = x;
        image.binding.extentY = y;
        image.binding.extentWidth = width;
        image.binding.extentHeight = height;
        return image;
    }
};

} // namespace ci::test
