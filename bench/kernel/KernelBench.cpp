// Interpreted kernels against hand-written C++ versions of the same kernels, over a 12 MP image
// in 512 x 64 tiles on all cores. The "ratio" counter is interpreted time / hand-written time.
#include "platform/coreimage/kernel/Kernel.h"
#include "platform/coreimage/kernel/SamplerView.h"
#include "platform/coreimage/kernel/ReferenceKernels.h" // tests/

#include <benchmark/benchmark.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Holds the one source image and the one output buffer that all benchmarks share, each 4000 x 3000
// x 4 = 48 million floats. The binding points into `pixels` and does not own them, so that vector
// must not be resized or replaced once the constructor has run.
struct Scene {
    std::vector<float> pixels;
    std::vector<float> output;
    ci::SamplerBinding binding;

    Scene()
        : pixels(static_cast<std::size_t>(kWidth) * kHeight * 4)
        , output(pixels.size())
    {
        // Smooth gradients with a little texture, like a photograph: branches are mostly coherent.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                // The first 16 columns are fully transparent and the rest opaque. Colours are
                // multiplied by alpha as they are written, so the transparent strip is zero in all
                // four channels.
                const float alpha = x < 16 ? 0.0f : 1.0f;
                p[0] = alpha * (0.5f + 0.5f * std::sin(x * 0.003f + y * 0.001f));
                p[1] = alpha * static_cast<float>(y) / kHeight;
                p[2] = alpha * (0.5f + 0.4f * std::cos(x * 0.05f) * std::sin(y * 0.07f));
                p[3] = alpha;
            }
        }
        binding.pixels = pixels.data();
        binding.bufferWidth = kWidth;
        binding.bufferHeight = kHeight;
        // The stride counts floats, not bytes or pixels: 4000 pixels of four channels make 16000.
        binding.rowStrideFloats = kWidth * 4;
        binding.extentWidth = kWidth;
        binding.extentHeight = kHeight;
    }
};

Scene& scene()
{
    // Built on the first call and kept until the program ends, which keeps the pointers in every
    // copy of the binding valid.
    static Scene instance;
    return instance;
}

// Calls `row(span)` for every row of every tile, tiles in parallel.
void renderTiles(const std::function<void(const ci::KernelSpan&)>& row)
{
    float* output = scene().output.data();
    // Rows come first, with a grain of 64, then columns, with a grain of 512. TBB halves a range
    // while it is larger than its grain, so 4000 columns go to 2000, 1000 and then 500, and the
    // partitioner may stop sooner. Tiles never overlap, so the threads write to separate parts of
    // the output without a lock.
    tbb::parallel_for(tbb::blocked_range2d<int>(0, kHeight, 64, 0, kWidth, 512),
                      [output, &row](const tbb::blocked_range2d<int>& tile) {
                          for (int y = tile.rows().begin(); y < tile.rows().end(); ++y) {
                              const int x = tile.cols().begin();
                              // A span starts at its tile's left edge and points straight at its
                              // own output: for y = 2 and x = 500 that is (2 * 4000 + 500) * 4 =
                              // 34000 floats into the buffer.
                              row(ci::KernelSpan {x, y, tile.cols().end() - x,
                                                  output + (static_cast<std::size_t>(y) * kWidth + x) * 4});
                          }
                      });
}

// Pairs a kernel's source and arguments with the C++ function that does the same work. The
// parameters sit in both `arguments` and `reference`, so a change to one has to be made in the
// other, or the ratio compares different work.
struct Case {
    const char* source;
    std::vector<ci::KernelArgument> arguments;
    std::function<void(const ci::SamplerView&, const ci::KernelSpan&)> reference;
};

// Shared by the interpreted arguments and the reference call, so both colour matrix runs use the
// same numbers.
const ci::reference::Vec4 kR = {0.6f, 0.3f, 0.1f, 0.0f}, kG = {0.2f, 0.7f, 0.1f, 0.0f};
const ci::reference::Vec4 kB = {0.1f, 0.1f, 0.9f, 0.0f}, kBias = {0.02f, -0.01f, 0.0f, 0.0f};

std::map<std::string, Case> makeCases()
{
    // The image comes first in each argument list, followed by the kernel's own parameters.
    // Calling scene() here also makes sure that the pixels exist before their binding is used.
    const ci::KernelArgument image = ci::KernelArgument::sampler(scene().binding);
    std::map<std::string, Case> cases;
    cases["colorMatrix"] = Case {ci::reference::kColorMatrixSource,
                                 {image, ci::KernelArgument::vec4(kR[0], kR[1], kR[2], kR[3]),
                                  ci::KernelArgument::vec4(kG[0], kG[1], kG[2], kG[3]),
                                  ci::KernelArgument::vec4(kB[0], kB[1], kB[2], kB[3]),
                                  ci::KernelArgument::vec4(kBias[0], kBias[1], kBias[2], kBias[3])},
                                 [](const ci::SamplerView& view, const ci::KernelSpan& span) {
                                     ci::reference::colorMatrix(view, kR, kG, kB, kBias, span);
                                 }};
    // The 1.5 given to the interpreter must equal the one in the lambda below; the same holds for
    // the 0.3 of the tone case.
    cases["blur5"] = Case {ci::reference::kBlurSource, {image, ci::KernelArgument::number(1.5f)},
                           [](const ci::SamplerView& view, const ci::KernelSpan& span) {
                               ci::reference::blur5(view, 1.5f, span);
                           }};
    cases["tone"] = Case {ci::reference::kToneSource, {image, ci::KernelArgument::number(0.3f)},
                          [](const ci::SamplerView& view, const ci::KernelSpan& span) {
                              ci::reference::tone(view, 0.3f, span);
                          }};
    return cases;
}

const std::map<std::string, Case>& cases()
{
    // Never changed after it is built, so the benchmarks can keep references into it. A std::map
    // iterates in key order, hence blur5 is registered first, then colorMatrix, then tone.
    static const std::map<std::string, Case> instance = makeCases();
    return instance;
}

// Times the interpreted and the hand-written kernel back to back in every iteration, so that
// load from other processes touches both alike; the ratio uses the best time of each.
void interpretedAgainstHandWritten(benchmark::State& state, const std::string& name)
{
    const Case& test = cases().at(name);
    ci::KernelError error;
    // Compiled once, ahead of the timing loop, so the figures cover evaluation only. If no kernel
    // comes back, the benchmark is reported as skipped with the compiler's message, and front()
    // below is not reached.
    const std::vector<ci::Kernel> kernels = ci::Kernel::kernelsWithString(test.source, &error);
    if (kernels.empty()) {
        state.SkipWithError(error.toString().c_str());
        return;
    }
    const ci::Kernel& kernel = kernels.front();
    const std::vector<ci::KernelArgument>& arguments = test.arguments;
    const ci::SamplerView view(scene().binding);
    using Clock = std::chrono::steady_clock;
    // Starting from infinity lets the first iteration replace both values without a special case.
    double bestInterpreted = std::numeric_limits<double>::infinity();
    double bestHandWritten = bestInterpreted;
    // Each iteration renders the full image twice, so the time the benchmark library reports is
    // the sum of both kernels. The separate times are in the counters.
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        renderTiles([&kernel, &arguments](const ci::KernelSpan& span) { kernel.evaluate(arguments, span); });
        const Clock::time_point middle = Clock::now();
        // Writes over the output of the interpreted run. The pixels are not compared here; only
        // the times matter.
        renderTiles([&test, &view](const ci::KernelSpan& span) { test.reference(view, span); });
        const Clock::time_point end = Clock::now();
        bestInterpreted = std::min(bestInterpreted, std::chrono::duration<double, std::milli>(middle - start).count());
        bestHandWritten = std::min(bestHandWritten, std::chrono::duration<double, std::milli>(end - middle).count());
    }
    state.counters["interpreted_ms"] = bestInterpreted;
    state.counters["handWritten_ms"] = bestHandWritten;
    // Above 1 the interpreter is slower: 30 ms against 12 ms gives 2.5.
    state.counters["ratio"] = bestInterpreted / bestHandWritten;
    state.counters["instructions"] = static_cast<double>(kernel.instructionCount());
    state.counters["registers"] = static_cast<double>(kernel.registerCount());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the image up front, so that filling 12 million pixels does not fall into a
    // benchmark's time.
    scene();
    for (const auto& [name, unused] : cases()) {
        // Real time is used because the tiles run on TBB's worker threads, whose work the calling
        // thread's CPU time would leave out.
        benchmark::RegisterBenchmark(("interpretedAgainstHandWritten/" + name).c_str(), interpretedAgainstHandWritten,
                                     name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
