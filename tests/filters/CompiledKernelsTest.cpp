// The kernels compiled into C++ against the interpreter, their oracle: every bundled kernel with
// a C++ form gets it, and both give the same numbers over a table of inputs (colours in and out
// of range, transparent pixels, reads between pixel centres and outside the samplers, the
// parameters' extremes).
#include "FilterTestSupport.h"

#include "filters/CICustomFilter.h"
#include "filters/CompiledKernels.h"
#include "platform/coreimage/kernel/Kernel.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using filters_test::registerFiltersFromBundle;

std::string bundledSource(std::string_view name)
{
    QFile file(CICustomFilter::kernelResourcePath(std::string(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// A sampler over width × height premultiplied pixels placed at (x, y), read through a transform.
struct Sampler
{
    std::vector<float> pixels;
    ci::SamplerBinding binding;
};

Sampler makeSampler(std::mt19937& random, int width, int height, double x, double y, double scale, bool wholePixels)
{
    Sampler s;
    std::uniform_real_distribution<float> value(-0.2f, 1.3f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < width * height; ++i) {
        // Opaque, translucent and transparent pixels; colours in and out of range.
        const float a = i % 7 == 0 ? 0.0f : (i % 3 == 0 ? unit(random) : 1.0f);
        for (int c = 0; c < 3; ++c)
            s.pixels.push_back(value(random) * a);
        s.pixels.push_back(a);
    }
    ci::SamplerBinding& b = s.binding;
    b.pixels = s.pixels.data();
    b.bufferX = int(x);
    b.bufferY = int(y);
    b.bufferWidth = width;
    b.bufferHeight = height;
    b.rowStrideFloats = std::ptrdiff_t(width) * 4;
    b.extentX = x;
    b.extentY = y;
    b.extentWidth = width - 1; // the last column and row lie outside the extent
    b.extentHeight = height - 1;
    b.transform.a = scale;
    b.transform.d = scale;
    // Read between pixel centres, or (a whole-pixel translation) on them.
    b.transform.tx = wholePixels ? -x - 2 : -x * 0.25;
    b.transform.ty = wholePixels ? 3 - y : 0.5 - y * 0.25;
    return s;
}

TEST(CompiledKernelsTest, EveryBundledKernelWithACppFormGivesTheInterpretersNumbers)
{
    registerFiltersFromBundle();
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> number(-0.5f, 1.5f);
    const struct
    {
        const char* what;
        double originX, originY, scale;
        bool wholePixels;
    } placements[] = {
        {"on pixel centres", 0, 0, 1, false},
        {"on pixel centres, whole pixels apart", 3, -2, 1, true},
        {"between pixel centres", 3.5, -2.25, 1, false},
        {"scaled down, partly outside", -4, 1, 0.7, false},
        {"scaled up", 2, 2, 1.6, false},
    };
    for (const std::string_view name : CompiledKernels::resourceNames()) {
        SCOPED_TRACE(std::string(name));
        const std::vector<ci::Kernel> kernels = ci::Kernel::kernelsWithString(bundledSource(name));
        ASSERT_EQ(kernels.size(), 1u);
        const ci::Kernel& kernel = kernels.front();
        EXPECT_TRUE(kernel.isNative()) << "the source changed since its C++ form was written";
        for (const auto& placement : placements) {
            SCOPED_TRACE(placement.what);
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<Sampler> samplers;
                std::vector<ci::KernelArgument> arguments;
                for (const ci::KernelParameter& parameter : kernel.parameters()) {
                    const float v = trial == 0 ? 0.0f : (trial == 1 ? 1.0f : number(random));
                    switch (parameter.type) {
                    case ci::KernelType::Sampler:
                        samplers.push_back(makeSampler(random, 24, 9, placement.originX, placement.originY,
                                                       placement.scale, placement.wholePixels));
                        arguments.push_back(ci::KernelArgument::number(0)); // bound below
                        break;
                    case ci::KernelType::Vec2:
                        arguments.push_back(ci::KernelArgument::vec2(v * 20, number(random) * 8));
                        break;
                    case ci::KernelType::Vec3:
                        arguments.push_back(ci::KernelArgument::vec3(v, v, v));
                        break;
                    case ci::KernelType::Vec4:
                    case ci::KernelType::Color:
                        arguments.push_back(ci::KernelArgument::color(v, v, v, 1));
                        break;
                    default:
                        // Radii and amounts: the brush's radii as pixels, the rest around 0..1.
                        arguments.push_back(ci::KernelArgument::number(
                            parameter.name.rfind("radius", 0) == 0 ? std::abs(v) * 12 : v));
                        break;
                    }
                }
                std::size_t next = 0;
                for (std::size_t i = 0; i < arguments.size(); ++i)
                    if (kernel.parameters()[i].type == ci::KernelType::Sampler)
                        arguments[i] = ci::KernelArgument::sampler(samplers[next++].binding);
                for (int y = -2; y < 11; ++y) {
                    std::vector<float> compiled(30 * 4, -7.0f), interpreted(30 * 4, -9.0f);
                    ASSERT_TRUE(kernel.evaluate(arguments, {-3, y, 30, compiled.data()}));
                    ASSERT_TRUE(kernel.evaluateInterpreted(arguments, {-3, y, 30, interpreted.data()}));
                    for (std::size_t i = 0; i < compiled.size(); ++i) {
                        const float tolerance = 2e-6f * std::max(1.0f, std::abs(interpreted[i]));
                        ASSERT_NEAR(compiled[i], interpreted[i], tolerance)
                            << "row " << y << ", pixel " << i / 4 << ", component " << i % 4 << ", trial " << trial;
                    }
                }
            }
        }
    }
}

TEST(CompiledKernelsTest, AnEditedSourceStaysInterpreted)
{
    registerFiltersFromBundle();
    std::string source = bundledSource("CropColorValues");
    const std::size_t at = source.find("0.0, 1.0");
    ASSERT_NE(at, std::string::npos);
    // Comments and white space change nothing; an edit of the code does.
    EXPECT_TRUE(ci::Kernel::kernelsWithString("/* note */ " + source + "\n\n").front().isNative());
    source.replace(at, 8, "0.0, 0.5");
    const std::vector<ci::Kernel> edited = ci::Kernel::kernelsWithString(source);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_FALSE(edited.front().isNative());
}

} // namespace
