// Speed of the image pipeline against its floors, measured in one run:
//  - a fused chain of eight per-pixel steps over a 4 MP float image against a plain parallel
//    copy of the same float pixels (memory bandwidth), reported as a ratio;
//  - a brush-dab update of a 24 MP 16-bit accumulator for several dab sizes, against setting
//    the whole accumulator: the dab must cost in proportion to its own area.
// TBB first: Qt's keyword macros, which the pipeline's headers bring in, break its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "platform/coreimage/Context.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/coreimage/PixelOperationImageNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048; // 4 MP
constexpr int kAccumulatorWidth = 6000;
constexpr int kAccumulatorHeight = 4000; // 24 MP

std::vector<float> floatPixels()
{
    std::vector<float> pixels(std::size_t(kSide) * kSide * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = float(i % 251) / 251.0f;
        pixels[i + 1] = float(i % 241) / 241.0f;
        pixels[i + 2] = float(i % 239) / 239.0f;
        pixels[i + 3] = 1.0f;
    }
    return pixels;
}

// range(0) is the number of threads, 0 for all.
void BM_ParallelCopy(benchmark::State& state)
{
    const std::vector<float> source = floatPixels();
    std::vector<float> dest(source.size(), 0.0f);
    const std::size_t rowFloats = std::size_t(kSide) * 4;
    tbb::task_arena arena(state.range(0) > 0 ? int(state.range(0)) : tbb::task_arena::automatic);
    for (auto _ : state) {
        arena.execute([&] { tbb::parallel_for(tbb::blocked_range<int>(0, kSide, 16), [&source, &dest, rowFloats](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y)
                std::memcpy(&dest[y * rowFloats], &source[y * rowFloats], rowFloats * sizeof(float));
        }); });
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.size() * sizeof(float)));
}

// One colour step: colour × scale + offset × alpha (alpha kept), as a colour matrix with a bias
// does to premultiplied pixels.
ci::Image step(const ci::Image& input, float scale, float offset)
{
    const float multiply[4] = {scale, scale, scale, 1.0f};
    const float add[4] = {offset, offset, offset, 0.0f};
    return ci::Image(std::make_shared<ci::PixelOperationImageNode>(
        std::vector<ci::ImageNode::Ptr>{input.node()}, [multiply, add](const ci::PixelRow& row) {
            float* p = row.rgba;
            for (int i = 0; i < row.count; ++i, p += 4) {
                const float alpha = p[3];
                for (int c = 0; c < 4; ++c)
                    p[c] = p[c] * multiply[c] + add[c] * alpha;
            }
        }));
}

void BM_FusedChainOfEight(benchmark::State& state)
{
    const std::vector<float> source = floatPixels();
    const auto bitmap = Bitmap::makeCopy(kSide, kSide, PixelFormat::rgbaF(), source.data(), std::size_t(kSide) * 16);
    ci::Image image = ci::Image::imageWithBitmap(bitmap);
    for (int i = 0; i < 8; ++i)
        image = step(image, 0.9f + 0.02f * float(i), 0.01f);
    std::vector<float> dest(source.size(), 0.0f);
    ci::Context context;
    context.setRenderSettings({ci::RenderSettings().tileSize, int(state.range(0))});
    for (auto _ : state) {
        context.renderToBitmapRowBytesBoundsFormatColorSpace(image, dest.data(), std::size_t(kSide) * 16,
                                                             image.extent(), ci::kCIFormatRGBAf, std::nullopt);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.size() * sizeof(float)));
}

// What a brush stroke does for one dab: compose a soft white square over the current
// contents and write back only the dab's square. range(0) is the dab's side, range(1) the
// accumulator's width (its height is two thirds of that): 6000 is 24 MP.
void BM_AccumulatorDab(benchmark::State& state)
{
    const int dab = int(state.range(0));
    const int width = int(state.range(1));
    ci::ImageAccumulator accumulator(Rect(0, 0, width, width * 2 / 3), ci::kCIFormatRGBA16);
    accumulator.setImage(ci::Image::imageWithColor(0, 0, 0, 1));
    const ci::Image white = ci::Image::imageWithColor(1, 1, 1, 0.3);
    int position = 0;
    for (auto _ : state) {
        const double x = (position * 37) % (width - dab), y = (position * 53) % (width * 2 / 3 - dab);
        ++position;
        const Rect box(x, y, dab, dab);
        const ci::Image current = accumulator.image();
        const ci::Image spot = white.imageByCroppingToRect(box);
        const ci::Image composed(std::make_shared<ci::PixelOperationImageNode>(
            std::vector<ci::ImageNode::Ptr>{spot.node(), current.node()},
            [](const ci::PixelRow& row) {
                for (int i = 0; i < row.count * 4; i += 4)
                    for (int c = 0; c < 4; ++c)
                        row.rgba[i + c] += row.others[0][i + c] * (1.0f - row.rgba[i + 3]);
            },
            current.extent()));
        accumulator.setImageDirtyRect(composed, box);
    }
    state.counters["dab_pixels"] = double(dab) * dab;
}

void BM_AccumulatorWholeImage(benchmark::State& state)
{
    ci::ImageAccumulator accumulator(Rect(0, 0, kAccumulatorWidth, kAccumulatorHeight), ci::kCIFormatRGBA16);
    const ci::Image grey = ci::Image::imageWithColor(0.5, 0.5, 0.5, 1);
    for (auto _ : state)
        accumulator.setImage(grey);
}

// Repeated, and compared by their fastest runs: on a shared machine the slow runs measure the
// other processes.
BENCHMARK(BM_ParallelCopy)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FusedChainOfEight)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccumulatorDab)
    ->ArgsProduct({{32, 64, 128, 256}, {kAccumulatorWidth, 1500}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_AccumulatorWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's fastest real time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double s = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [it, added] = seconds.emplace(run.benchmark_name(), s);
            if (!added)
                it->second = std::min(it->second, s);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&reporter](const std::string& prefix) -> double {
        for (const auto& [name, s] : reporter.seconds)
            if (name.rfind(prefix, 0) == 0)
                return s;
        return 0.0;
    };
    for (const char* threads : {"0", "1"}) {
        const double copy = find(std::string("BM_ParallelCopy/") + threads);
        const double chain = find(std::string("BM_FusedChainOfEight/") + threads);
        if (copy > 0 && chain > 0)
            std::cout << "fused chain of eight / copy, " << (threads[0] == '0' ? "all threads" : "one thread")
                      << ": " << chain / copy << " (goal: at most 3)\n";
    }
    const double whole = find("BM_AccumulatorWholeImage");
    for (int dab : {32, 64, 128, 256}) {
        const double t = find("BM_AccumulatorDab/" + std::to_string(dab) + "/" + std::to_string(kAccumulatorWidth));
        const double small = find("BM_AccumulatorDab/" + std::to_string(dab) + "/1500");
        if (t > 0 && whole > 0 && small > 0)
            std::cout << "dab " << dab << "x" << dab << " on 24 MP: " << t * 1e6 << " us (" << t * 1e9 / (double(dab) * dab)
                      << " ns per dab pixel; on 1.5 MP: " << small * 1e6 << " us); a whole 24 MP set costs "
                      << whole / t << " dabs\n";
    }
    benchmark::Shutdown();
    return 0;
}
