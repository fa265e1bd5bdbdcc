// The erase engine as users wait for it: inpaint_image on generated 1 MP and
// 12 MP pictures with a 5 % blob to remove, patch-match methods 1 and 2 at
// qualities 0, 0.5 and 1, on 1 and 32 threads. Each configuration also prints
// a checksum of its output to standard error, so that speed work can show it
// left the results alone.
#include "engine/MaskedImageExt.h"
#include "engine/NNF.h"
#include "engine/inpaint_image.h"

#include "engine/SceneFrames.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

struct Size
{
    int width;
    int height;
};

Size frameSize(int megapixels)
{
    return megapixels == 12 ? Size{4000, 3000} : Size{1280, 800};
}

const scene::Frame& picture(int megapixels)
{
    static std::map<int, scene::Frame> frames;
    auto found = frames.find(megapixels);
    if (found == frames.end()) {
        const Size size = frameSize(megapixels);
        scene::Frame frame = scene::landscape(size.width, size.height);
        scene::addObject(frame, size.width * 0.55f, size.height * 0.6f, 0.05);
        found = frames.emplace(megapixels, std::move(frame)).first;
    }
    return found->second;
}

void ignoreProgress(double, void*)
{
}

// The engine's diagnostic lines would drown the report.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

uint64_t checksum(const std::vector<float>& values)
{
    uint64_t hash = 1469598103934665603ULL;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ULL;
    }
    return hash;
}

void BM_InpaintImage(benchmark::State& state)
{
    const int megapixels = static_cast<int>(state.range(0));
    const int method = static_cast<int>(state.range(1));
    const float quality = static_cast<float>(state.range(2)) / 10.0f;
    const int threads = static_cast<int>(state.range(3));
    const scene::Frame& frame = picture(megapixels);
    std::vector<float> dst(frame.rgba.size());
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    int status = 0;
    for (auto _ : state) {
        // The same random sequence every run, so every run does the same work.
        xorshf96_reset();
        QuietStdout quiet;
        status = inpaint_image(frame.rgba.data(), dst.data(), frame.width, frame.height, method, 1, quality,
                               nullptr, ignoreProgress, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    if (status != 0)
        state.SkipWithError("the engine did not fill");
    std::fprintf(stderr, "checksum %dMP method %d quality %.1f threads %d: %016llx\n", megapixels, method,
                 quality, threads, static_cast<unsigned long long>(checksum(dst)));
    state.counters["MP"] = static_cast<double>(frame.width) * frame.height / 1e6;
}

BENCHMARK(BM_InpaintImage)
    ->ArgNames({"MP", "method", "quality10", "threads"})
    ->ArgsProduct({{1, 12}, {1, 2}, {0, 5, 10}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The patch distance alone, radius 5 with gradients, between positions within
// `reach` of the corner of a 1 MP picture (150: in cache, 800: mostly not): in
// full, and with a bound that stops most candidates after a few rows as the
// random search does.
void BM_PatchDistance(benchmark::State& state)
{
    const int bound = static_cast<int>(state.range(0));
    const scene::Frame& frame = picture(1);
    MaskedImageExt image(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const float* p = frame.pixel(x, y);
            image.at(x, y) = {p[0], p[1], p[2], 0, 0, MaskedImage::CLEAR, 0};
        }
    }
    image.setGradients();
    constexpr int kCandidates = 4096;
    const int reach = static_cast<int>(state.range(1));
    std::vector<int> positions(kCandidates * 4);
    uint32_t h = 12345;
    for (int& v : positions) {
        h = h * 1664525u + 1013904223u;
        v = static_cast<int>(h >> 8);
    }
    long long sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCandidates; ++i) {
            const int* p = &positions[i * 4];
            sum += MaskedImageExt::_distance(image, p[0] % reach, p[1] % reach, image, p[2] % reach,
                                             p[3] % reach, 5, bound);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCandidates);
}

BENCHMARK(BM_PatchDistance)
    ->ArgNames({"bound", "reach"})
    ->ArgsProduct({{65536, 3000}, {150, 800}})
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
