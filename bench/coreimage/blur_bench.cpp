// Speed of the Gaussian blur filter on a 24 MP 8-bit RGBA image: the whole recipe (8-bit
// source, blur, 8-bit result of the image's size) rendered on every core, best of several runs.
//   blur_bench [sigma ...]     (default: 2 10 100)
// bench/coreimage/compare-blur.sh runs it next to a peer library on the same image size.
#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRuns = 5;

std::shared_ptr<const Bitmap> noiseBitmap()
{
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = 255; // opaque
        pixels[i + 1] = std::uint8_t(state >> 24);
        pixels[i + 2] = std::uint8_t(state >> 16);
        pixels[i + 3] = std::uint8_t(state >> 8);
    }
    return Bitmap::make(kWidth, kHeight, PixelFormat::argb8(), std::move(pixels));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<double> sigmas;
    for (int i = 1; i < argc; ++i)
        sigmas.push_back(std::atof(argv[i]));
    if (sigmas.empty())
        sigmas = {2, 10, 100};

    // No colour space: the render moves no colours between spaces, only blurs.
    const ci::Image source = ci::Image::imageWithBitmapColorSpace(noiseBitmap(), std::nullopt);
    std::vector<std::uint8_t> out(std::size_t(kWidth) * kHeight * 4);
    ci::Context context;
    for (double sigma : sigmas) {
        auto blur = ci::FilterFactory::filterWithName("CIGaussianBlur");
        blur->setValueForKey(source.toValue(), "inputImage");
        blur->setValueForKey(sigma, "inputRadius");
        const ci::Image blurred = blur->outputImage();
        double best = 1e30;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            context.renderToBitmapRowBytesBoundsFormatColorSpace(blurred, out.data(), std::size_t(kWidth) * 4,
                                                                 Rect(0, 0, kWidth, kHeight), ci::kCIFormatARGB8,
                                                                 std::nullopt);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            best = std::min(best, elapsed.count());
        }
        std::cout << "blur sigma " << sigma << " on " << kWidth << "x" << kHeight << " RGBA8: best of " << kRuns
                  << " runs " << best << " s\n";
    }
    return 0;
}
