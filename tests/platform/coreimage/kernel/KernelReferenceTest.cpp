/*
 * Checks interpreted kernels against C++ functions that compute the same image operations. The
 * fixture fills an image and its sampler binding before each test, and each test passes a kernel
 * source, its arguments and a matching C++ call to one comparison routine. Both sides read the
 * same binding, so a difference points to the computation and not to the input.
 */
#include "KernelTestSupport.h"
#include "ReferenceKernels.h"

#include <random>

namespace ci {
namespace {

// Random premultiplied pixels, with some transparent and some out-of-range values.
class KernelReferenceTest : public testing::Test {
protected:
    static constexpr int kWidth = 37;
    static constexpr int kHeight = 23;

    void SetUp() override
    {
        // The fixed seed gives each test the same image.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        pixels.resize(kWidth * kHeight * 4);
        for (int p = 0; p < kWidth * kHeight; ++p) {
            // Every 11th pixel has zero alpha and therefore zero colour. Every 13th has its colour
            // raised by half, so it can exceed alpha: 0.9 * 0.8 * 1.5 = 1.08 with alpha 0.8.
            const float alpha = p % 11 == 0 ? 0.0f : unit(random);
            for (int c = 0; c < 3; ++c)
                pixels[p * 4 + c] = unit(random) * alpha * (p % 13 == 0 ? 1.5f : 1.0f);
            pixels[p * 4 + 3] = alpha;
        }
        // The binding points into the vector's storage, so pixels must not be resized after this.
        binding.pixels = pixels.data();
        binding.bufferX = -5;
        binding.bufferY = 7;
        binding.bufferWidth = kWidth;
        binding.bufferHeight = kHeight;
        binding.rowStrideFloats = kWidth * 4;
        // The buffer covers columns -5 to 31 but the extent only -4 to 30, leaving one stored
        // column outside the extent on each side.
        binding.extentX = -4;
        binding.extentY = 7;
        binding.extentWidth = kWidth - 2;
        binding.extentHeight = kHeight;
        // A slight rotation and scale, so taps land between pixel centres.
        binding.transform = {0.98, 0.05, -0.04, 1.01, 0.3, -0.2};
    }

    // Runs the interpreted and the hand-written kernel over every row of a window around the
    // image and compares them pixel by pixel.
    template <class Reference>
    void compare(const char* source, const std::vector<KernelArgument>& arguments, Reference reference)
    {
        const Kernel kernel = test::compileOne(source);
        const SamplerView view(binding);
        // The window covers columns -10 to 36 and rows 3 to 32, so it passes the buffer on all
        // four sides.
        const int width = kWidth + 10;
        std::vector<float> expected(width * 4);
        for (int y = 3; y < 7 + kHeight + 3; ++y) {
            const KernelSpan span {-10, y, width, expected.data()};
            reference(view, span);
            const auto actual = test::run(kernel, arguments, span.x, span.y, span.width);
            for (int i = 0; i < width * 4; ++i)
                ASSERT_NEAR(actual[i], expected[i], 1e-6f) << "row " << y << " float " << i;
        }
    }

    std::vector<float> pixels;
    SamplerBinding binding;
};

TEST_F(KernelReferenceTest, colorMatrixMatchesHandWrittenCode)
{
    // The blue weights add up to more than 1 and one bias is negative, so results can reach either
    // clamp limit.
    const reference::Vec4 r = {0.6f, 0.3f, 0.1f, 0.0f}, g = {0.2f, 0.7f, 0.1f, 0.0f}, b = {0.1f, 0.1f, 0.9f, 0.05f};
    const reference::Vec4 bias = {0.02f, -0.01f, 0.0f, 0.0f};
    compare(reference::kColorMatrixSource,
            {KernelArgument::sampler(binding), KernelArgument::vec4(r[0], r[1], r[2], r[3]),
             KernelArgument::vec4(g[0], g[1], g[2], g[3]), KernelArgument::vec4(b[0], b[1], b[2], b[3]),
             KernelArgument::vec4(bias[0], bias[1], bias[2], bias[3])},
            [&](const SamplerView& view, const KernelSpan& span) { reference::colorMatrix(view, r, g, b, bias, span); });
}

TEST_F(KernelReferenceTest, blurMatchesHandWrittenCode)
{
    // The radius is given twice, here and in the lambda, and both must stay equal.
    compare(reference::kBlurSource, {KernelArgument::sampler(binding), KernelArgument::number(1.7f)},
            [](const SamplerView& view, const KernelSpan& span) { reference::blur5(view, 1.7f, span); });
}

TEST_F(KernelReferenceTest, toneMatchesHandWrittenCode)
{
    compare(reference::kToneSource, {KernelArgument::sampler(binding), KernelArgument::number(0.35f)},
            [](const SamplerView& view, const KernelSpan& span) { reference::tone(view, 0.35f, span); });
}

} // namespace
} // namespace ci
