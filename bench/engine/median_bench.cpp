// The constant-time median filter on a 12 MP image at growing radii, against a plain
// sorting median at radius 2 in the same run. Its cost per pixel must not grow with the radius.
#include "engine/median/ctmf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Builds a synthetic photo once per channel count, then times two median filters over that same
// input. Both benchmarks fetch the photo and allocate their output before the timed loop, so only
// filtering is measured. They finish through a shared helper that turns iterations into a pixel
// rate, which makes their rows comparable.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const std::vector<uint8_t>& photo(int cn)
{
    // Indexed by channel count, so cn must stay within 0 to 4. The static storage keeps the
    // returned reference valid between benchmarks.
    static std::vector<uint8_t> images[5];
    std::vector<uint8_t>& image = images[cn];
    if (image.empty()) {
        // Smooth gradients with noise, so that medians move between coarse bins.
        image.resize(static_cast<std::size_t>(kWidth) * kHeight * cn);
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> noise(-24, 24);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < cn; ++c) {
                    // For the third channel this reaches (254 + 254 + 120) / 2 = 314 in the far
                    // corner, so the clamp below is needed even before noise is added.
                    const int base = (x * 255 / kWidth + y * 255 / kHeight + 60 * c) / 2;
                    image[(static_cast<std::size_t>(y) * kWidth + x) * cn + c] =
                        static_cast<uint8_t>(std::clamp(base + noise(rng), 0, 255));
                }
    }
    return image;
}

void reportPerPixel(benchmark::State& state)
{
    // Counts pixels rather than samples, so a three-channel run does three times the work per
    // item.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_Ctmf(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    const int cn = static_cast<int>(state.range(1));
    const std::vector<uint8_t>& src = photo(cn);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        ctmf(src.data(), dst.data(), kWidth, kHeight, kWidth * cn, kWidth * cn, r, cn, ctmfDefaultMemsize);
        benchmark::DoNotOptimize(dst.data());
    }
    reportPerPixel(state);
}

// Gathers each clamped window and sorts it.
void BM_SortingMedian(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    const int cn = static_cast<int>(state.range(1));
    const std::vector<uint8_t>& src = photo(cn);
    std::vector<uint8_t> dst(src.size());
    std::vector<uint8_t> window(static_cast<std::size_t>(2 * r + 1) * (2 * r + 1));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < cn; ++c) {
                    // Coordinates outside the image repeat the edge pixel: at x = 0 with r = 2 the
                    // columns are 0, 0, 0, 1, 2. The window is therefore full everywhere, which
                    // lets the whole vector be sorted.
                    std::size_t n = 0;
                    for (int dy = -r; dy <= r; ++dy) {
                        const int yy = std::clamp(y + dy, 0, kHeight - 1);
                        for (int dx = -r; dx <= r; ++dx) {
                            const int xx = std::clamp(x + dx, 0, kWidth - 1);
                            window[n++] = src[(static_cast<std::size_t>(yy) * kWidth + xx) * cn + c];
                        }
                    }
                    std::sort(window.begin(), window.end());
                    // n is odd, so there is one middle value: for r = 2 it is index 12 of 25.
                    dst[(static_cast<std::size_t>(y) * kWidth + x) * cn + c] = window[n / 2];
                }
        benchmark::DoNotOptimize(dst.data());
    }
    reportPerPixel(state);
}

// Radius 127 is the largest the 16-bit histograms allow.
BENCHMARK(BM_Ctmf)
    ->ArgNames({"r", "cn"})
    ->ArgsProduct({{2, 8, 32, ctmfMaxRadius}, {3, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_SortingMedian)
    ->ArgNames({"r", "cn"})
    ->Args({2, 3})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
