#include "CoreImageTestSupport.h"

#include "platform/coreimage/AreaImageNode.h"
#include "platform/coreimage/KernelImageNode.h"
#include "platform/coreimage/PixelOperationImageNode.h"
#include "platform/coreimage/Renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <cmath>

namespace ci {
namespace {

using test::patternBitmap;
using test::pixelAt;
using test::renderFloats;

// A box blur, counting how often it is computed.
class CountingBoxBlur final : public AreaImageNode
{
public:
    CountingBoxBlur(Ptr input, int radius, std::atomic<int>* computations)
        : AreaImageNode(input, Rect(input->extent()).insetBy(-radius, -radius)), radius_(radius),
          computations_(computations)
    {
    }

    PixelRect inputRegion(const PixelRect& rect) const override { return rect.insetBy(-radius_, -radius_); }

    void compute(const PixelBuffer& input, const BufferView& output) const override
    {
        ++*computations_;
        const PixelRect& in = input.rect();
        const float weight = 1.0f / float((2 * radius_ + 1) * (2 * radius_ + 1));
        for (int y = output.rect.y; y < output.rect.maxY(); ++y) {
            for (int x = output.rect.x; x < output.rect.maxX(); ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int j = y - radius_; j <= y + radius_; ++j) {
                    for (int i = x - radius_; i <= x + radius_; ++i) {
                        if (i < in.x || j < in.y || i >= in.maxX() || j >= in.maxY())
                            continue;
                        const float* p = input.view().pixel(i, j);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                    }
                }
                for (int c = 0; c < 4; ++c)
                    output.pixel(x, y)[c] = sum[c] * weight;
            }
        }
    }

private:
    int radius_;
    std::atomic<int>* computations_;
};

Image blend(const Image& a, const Image& b)
{
    return Image(std::make_shared<PixelOperationImageNode>(
        std::vector<ImageNode::Ptr>{a.node(), b.node()}, [](const PixelRow& row) {
            for (int i = 0; i < row.count * 4; ++i)
                row.rgba[i] = 0.5f * row.rgba[i] + 0.5f * row.others[0][i];
        }));
}

Image gain(const Image& input, float factor)
{
    return Image(std::make_shared<PixelOperationImageNode>(std::vector<ImageNode::Ptr>{input.node()},
                                                           [factor](const PixelRow& row) {
                                                               for (int i = 0; i < row.count * 4; ++i)
                                                                   row.rgba[i] *= factor;
                                                           }));
}

// A kernel reading its sampler between pixel centres.
Image offsetKernel(const Image& input)
{
    static const Kernel kernel = Kernel::kernelsWithString(
        "kernel vec4 offset(sampler s) { return sample(s, samplerCoord(s) + vec2(0.5, -1.25)) * 0.8; }").front();
    const Sampler sampler(input);
    return KernelImageNode::apply(kernel, {KernelImageNode::Argument::fromSampler(sampler)}, sampler.extent(),
                                  sampler.definition(),
                                  [](int, const Rect& dest) { return dest.insetBy(-2, -2); });
}

// A recipe with every kind of node: bitmap, colour, crop, bilinear transform, per-pixel
// steps with one and two inputs, a kernel, and a blur of a blur, used twice.
Image mixedRecipe(std::atomic<int>* blurs)
{
    const Image photo = offsetKernel(Image::imageWithBitmap(patternBitmap(300, 200)));
    const Image turned = photo.imageByApplyingTransform(
        AffineTransform::makeRotation(0.3).concat(AffineTransform::makeScale(1.3, 0.9)).concat(
            AffineTransform::makeTranslation(20.25, -7.5)));
    const Image blurredOnce(std::make_shared<CountingBoxBlur>(turned.node(), 3, blurs));
    const Image blurred(std::make_shared<CountingBoxBlur>(blurredOnce.node(), 2, blurs));
    const Image background = Image::imageWithColor(0.2, 0.4, 0.6, 0.8).imageByCroppingToRect(Rect(-20, -20, 400, 300));
    return blend(gain(blurred, 0.9f), blend(background, blurred)).imageByCroppingToRect(Rect(-10.5, -15, 340, 260));
}

TEST(RendererTest, OutputIsIdenticalForAnyTilingAndThreadCount)
{
    std::atomic<int> blurs = 0;
    const Image recipe = mixedRecipe(&blurs);
    const Rect area(-12, -16, 345, 265);
    const auto reference = renderFloats(recipe, area, RenderSettings{256, 0});
    const RenderSettings variants[] = {{1000, 1}, {7, 1}, {64, 32}, {33, 32}, {256, 1}};
    for (const RenderSettings& settings : variants) {
        const auto other = renderFloats(recipe, area, settings);
        ASSERT_EQ(other.size(), reference.size());
        EXPECT_TRUE(other == reference) << "tile " << settings.tileSize << ", threads " << settings.maxThreads;
    }
    // Something was drawn at all.
    EXPECT_GT(pixelAt(reference, area, 100, 100)[3], 0.0f);
}

// A full-size render goes a band of rows at a time, so that its area operations hold buffers of
// a band only; every pixel is what a render of any part of it gives.
TEST(RendererTest, ALargeRenderGoesInBandsWithTheSamePixels)
{
    std::atomic<int> blurs = 0;
    const Image photo = Image::imageWithBitmap(patternBitmap(2600, 1800));
    const Image blurred(std::make_shared<CountingBoxBlur>(gain(photo, 0.7f).node(), 1, &blurs));
    const Rect whole(0, 0, 2600, 1800);
    const auto banded = renderFloats(blurred, whole);
    EXPECT_GT(blurs.load(), 2) << "one blur over the whole photo";
    for (const Rect& part : {Rect(0, 0, 1300, 900), Rect(1300, 0, 1300, 900), Rect(0, 900, 1300, 900),
                             Rect(1300, 900, 1300, 900), Rect(1100, 200, 50, 1500)}) {
        const auto alone = renderFloats(blurred, part);
        for (int y = int(part.minY()); y < int(part.maxY()); y += 37)
            for (int x = int(part.minX()); x < int(part.maxX()); x += 29)
                ASSERT_EQ(pixelAt(alone, part, x, y), pixelAt(banded, whole, x, y)) << x << "," << y;
    }
}

TEST(RendererTest, AreaOperationIsComputedOncePerRender)
{
    std::atomic<int> blurs = 0;
    const Image recipe = mixedRecipe(&blurs);
    renderFloats(recipe, Rect(0, 0, 300, 200), RenderSettings{16, 8});
    EXPECT_EQ(blurs.load(), 2); // each of the two blurs once
    // Asking for nothing the blurs contribute to computes nothing.
    renderFloats(recipe, Rect(10000, 10000, 4, 4), RenderSettings{16, 8});
    EXPECT_EQ(blurs.load(), 2);
}

TEST(RendererTest, KeptAreaResultsServeLaterRendersWithTheSamePixels)
{
    std::atomic<int> blurs = 0;
    const Image recipe = mixedRecipe(&blurs);
    const Rect whole(0, 0, 300, 200);
    const Rect part(40, 30, 120, 90);
    const auto expected = renderFloats(recipe, part, RenderSettings{64, 8});
    ASSERT_EQ(blurs.load(), 2);

    RenderSettings reusing{64, 8};
    reusing.reuseAreaResults = true;
    renderFloats(recipe, whole, reusing);
    EXPECT_EQ(blurs.load(), 4);
    // A later render inside what was computed takes the kept results: no blur runs again.
    EXPECT_EQ(renderFloats(recipe, part, reusing), expected);
    EXPECT_EQ(blurs.load(), 4);
    // Beyond it, the blurs run again; a recipe made anew is never taken for the old one.
    renderFloats(recipe, Rect(-12, -16, 345, 265), reusing);
    EXPECT_EQ(blurs.load(), 6);
    std::atomic<int> otherBlurs = 0;
    renderFloats(mixedRecipe(&otherBlurs), part, reusing);
    EXPECT_EQ(otherBlurs.load(), 2);
}

TEST(RendererTest, ACancelledRenderDeliversNoFurtherTiles)
{
    std::atomic<int> blurs = 0;
    const Image recipe = mixedRecipe(&blurs);
    const std::vector<PixelRect> rects{{0, 0, 300, 200}};
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // Cancelled from the start: not even the area operations are computed.
        blurs = 0;
        std::atomic<int> delivered = 0;
        const auto count = [&delivered](const BufferView&) { ++delivered; };
        EXPECT_FALSE(Renderer::render(*recipe.node(), rects, RenderSettings{32, threads}, count, [] { return true; }));
        EXPECT_EQ(delivered.load(), 0);
        EXPECT_EQ(blurs.load(), 0);

        // Cancelled after the third tile: the rest never reach the sink.
        std::atomic<int> checks = 0;
        std::atomic<bool> cancelled = false;
        const auto stopAfterThree = [&delivered, &cancelled](const BufferView&) {
            if (++delivered == 3)
                cancelled = true;
        };
        const bool complete = Renderer::render(*recipe.node(), rects, RenderSettings{32, threads}, stopAfterThree,
                                               [&cancelled, &checks] {
                                                   ++checks;
                                                   return cancelled.load();
                                               });
        EXPECT_FALSE(complete);
        EXPECT_LT(delivered.load(), 7 * 10); // 70 tiles of 32
        EXPECT_GE(delivered.load(), 3);
        EXPECT_GT(checks.load(), 0);

        // Never cancelled: every tile, and the render says so.
        delivered = 0;
        EXPECT_TRUE(Renderer::render(*recipe.node(), rects, RenderSettings{32, threads}, count, [] { return false; }));
        EXPECT_EQ(delivered.load(), 70);
    }
}

TEST(RendererTest, AreaOperationSeesItsInputBeyondTheRenderedRectangle)
{
    // A blur of a single white pixel at (5, 5), rendered only at (6, 6): the blur must read
    // the input around the requested pixel, not just the pixel itself.
    std::atomic<int> blurs = 0;
    const Image dot = Image::imageWithColor(1, 1, 1).imageByCroppingToRect(Rect(5, 5, 1, 1));
    const Image blurred(std::make_shared<CountingBoxBlur>(dot.node(), 1, &blurs));
    const Rect pixel(6, 6, 1, 1);
    EXPECT_NEAR(renderFloats(blurred, pixel)[3], 1.0f / 9.0f, 1e-7);
}

TEST(RendererTest, FusedChainAppliesEveryStepInOrder)
{
    Image image = Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(Rect(0, 0, 300, 300));
    for (int step = 0; step < 8; ++step)
        image = gain(image, 0.5f);
    const auto pixels = renderFloats(image, Rect(0, 0, 300, 300), RenderSettings{64, 4});
    for (float v : pixels)
        ASSERT_FLOAT_EQ(v, 1.0f / 256.0f);
}

#if defined(__x86_64__)
// Whether the upper halves of the AVX registers are in use on this thread (XINUSE bit 2); none
// where the processor cannot tell.
std::optional<bool> upperHalvesInUse()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0x0d, 1, &eax, &ebx, &ecx, &edx) || !(eax & 4))
        return std::nullopt;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & 4) != 0;
}

// As code built for AVX leaves them (no function attribute: the compiler would clear them on return).
void useUpperHalves()
{
    asm volatile("vpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

// Qt's image code leaves the upper halves in use on the thread that ran it; libm's vector
// functions called from a pixel loop then run many times slower. A render starts clean.
TEST(RendererTest, TilesAreRenderedWithTheVectorRegistersUpperHalvesClear)
{
    if (!upperHalvesInUse())
        GTEST_SKIP() << "the processor does not tell";
    std::atomic<int> dirty{0}, rows{0};
    const Image checked(std::make_shared<PixelOperationImageNode>(
        std::vector<ImageNode::Ptr>{Image::imageWithColor(1, 0, 0, 1).node()}, [&](const PixelRow&) {
            ++rows;
            if (upperHalvesInUse().value_or(false))
                ++dirty;
        }));
    useUpperHalves();
    ASSERT_TRUE(upperHalvesInUse().value_or(false));
    // One thread: the render runs on this one, whose halves are in use.
    renderFloats(checked.imageByCroppingToRect(Rect(0, 0, 64, 64)), Rect(0, 0, 64, 64), RenderSettings{32, 1});
    EXPECT_GT(rows.load(), 0);
    EXPECT_EQ(dirty.load(), 0);
}
#endif

} // namespace
} // namespace ci
