// The last step of drawing a paint-canvas tile: a rendered 256 × 256 tile of float pixels
// becomes the 8-bit picture that is painted, with and without the conversion into the
// monitor's profile. One screen of 1920 × 1080 is 32 tiles.
//
//   build/bench/graphics/display_conversion_bench --benchmark_filter=Tile/0   (one section per process)
//   build/bench/graphics/display_conversion_bench --benchmark_filter=Conversion/0

#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/PixelConverter.h"
#include "support/TestColorProfiles.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSide = 256;

// 0: no conversion (sRGB photo, sRGB screen); 1: Adobe RGB photo on an sRGB screen;
// 2: ProPhoto photo on a wide-gamut screen; 3: as 1, a tile at the photo's edge (its right half
// clear, one column translucent).
void Tile(benchmark::State& state)
{
    using namespace testprofiles;
    const int pair = int(state.range(0)) == 3 ? 1 : int(state.range(0));
    const bool edge = state.range(0) == 3;
    const ColorSpace from = pair == 0 ? ColorSpace::sRGB()
        : pair == 1                   ? ColorSpace::fromICCProfile(adobeRGB())
                                      : ColorSpace::fromICCProfile(proPhoto());
    const ColorSpace to = pair == 2 ? ColorSpace::fromICCProfile(monitor()) : ColorSpace::sRGB();
    std::vector<float> rendered(std::size_t(kSide) * kSide * 4);
    for (std::size_t i = 0; i < rendered.size(); ++i)
        rendered[i] = (i % 4 == 3) ? 1.0f : float((i * 7919) % 1000) / 1000.0f;
    if (edge) {
        for (std::size_t p = 0; p < rendered.size() / 4; ++p) {
            const std::size_t x = p % kSide;
            const float alpha = x < kSide / 2 ? 1.0f : x == kSide / 2 ? 0.5f : 0.0f;
            for (std::size_t c = 0; c < 4; ++c)
                rendered[p * 4 + c] = c == 3 ? alpha : rendered[p * 4 + c] * alpha;
        }
    }
    for (auto _ : state) {
        QImage image(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < kSide; ++y)
            PixelConverter::storeRow(PixelFormat::rgba8(), rendered.data() + std::size_t(y) * kSide * 4, kSide,
                                     image.scanLine(y), true);
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ColorTransform::convertImage(image, from, to);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(Tile)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The conversion step alone on an opaque tile of the Adobe RGB photo for an sRGB screen (0), and
// the same through a plain LittleCMS transform of the pixels as they are laid out (1).
void Conversion(benchmark::State& state)
{
    using namespace testprofiles;
    QImage tile(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            tile.setPixel(x, y, qRgb((x * 7919 + y) % 256, (y * 104729 + x) % 256, (x * y) % 256));
    const ColorSpace from = ColorSpace::fromICCProfile(adobeRGB());
    cmsHPROFILE in = cmsOpenProfileFromMem(adobeRGB().data(), cmsUInt32Number(adobeRGB().size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM plain = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = tile.copy();
        state.ResumeTiming();
        if (state.range(0) == 0)
            ColorTransform::convertImage(image, from, ColorSpace::sRGB());
        else
            for (int y = 0; y < kSide; ++y)
                cmsDoTransform(plain, image.scanLine(y), image.scanLine(y), kSide);
        benchmark::DoNotOptimize(image.constBits());
    }
    cmsDeleteTransform(plain);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(Conversion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
