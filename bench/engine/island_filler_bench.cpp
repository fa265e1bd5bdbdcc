// Erase method 0 (island and contour filler) on a 1200 x 800 scene with a blob of
// about 5,000 pixels to fill, per quality, on one thread and on all of them.
// The match search and the contour priority are the parallel parts; the ratio of
// the two thread counts shows how much of the run they are.
#include "engine/inpaint_image.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

float grain(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffu);
}

// Sky over textured ground, a round object across the horizon marked for filling.
const std::vector<float>& scene()
{
    static std::vector<float> rgba;
    if (rgba.empty()) {
        rgba.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float* p = rgba.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
                const float n = grain(x, y) / 255.0f;
                if (y < kHeight * 0.45f + 20.0f * std::sin(x * 0.01f)) {
                    p[0] = 90.0f + 0.05f * y + 5.0f * n;
                    p[1] = 140.0f + 0.05f * y + 5.0f * n;
                    p[2] = 225.0f;
                } else {
                    p[0] = 70.0f + 30.0f * n + 15.0f * std::sin((x + 2 * y) * 0.15f);
                    p[1] = 115.0f + 30.0f * n;
                    p[2] = 40.0f + 15.0f * n;
                }
                const float dx = x - kWidth * 0.5f;
                const float dy = y - kHeight * 0.45f;
                p[3] = dx * dx + dy * dy <= 40.0f * 40.0f ? 0.0f : 255.0f;
            }
        }
    }
    return rgba;
}

void ignoreProgress(double, void*)
{
}

// The engine logs to standard output; keep it out of the benchmark's table.
class QuietStdout
{
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void BM_IslandFiller(benchmark::State& state)
{
    const float quality = static_cast<float>(state.range(0)) / 100.0f;
    const int threads = state.range(1) == 0 ? tbb::info::default_concurrency() : static_cast<int>(state.range(1));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<float>& src = scene();
    std::vector<float> dst(src.size());
    int status = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        status = inpaint_image(src.data(), dst.data(), kWidth, kHeight, 0, 1, quality, nullptr, ignoreProgress,
                               nullptr);
    }
    if (status != 0)
        state.SkipWithError("the erase did not succeed");
    state.counters["threads"] = threads;
}

} // namespace

// Args: quality in percent, threads (0 = all).
BENCHMARK(BM_IslandFiller)
    ->ArgsProduct({{0, 50, 100}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
