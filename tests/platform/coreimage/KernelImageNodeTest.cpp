/*
 * Compiles short kernels from source text, applies them to samplers and checks the extent and
 * pixels of the result. The caller gives the extent of the result and the region where it is
 * defined; outside them pixels are transparent. Each sampler has coordinates of its own, starting
 * at its image's origin, so a kernel that reads away from the output pixel comes with a callback
 * naming the region it needs. Arguments that do not match the kernel give a null image.
 */
#include "CoreImageTestSupport.h"

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/KernelImageNode.h"

#include <gtest/gtest.h>

namespace ci {
namespace {

using test::pixelAt;
using test::renderFloats;

// Returns the first kernel, so the source must hold at least one that compiles; the compiler's
// message is reported if not.
Kernel compile(std::string_view source)
{
    KernelError error;
    auto kernels = Kernel::kernelsWithString(source, &error);
    EXPECT_FALSE(kernels.empty()) << error.message;
    return kernels.front();
}

// Four opaque grey levels in a row, 0.25 to 1, at (100, 50).
Image rowOfFour()
{
    // Alpha comes first in each group of four bytes. No colour space is given, and the tests
    // expect a level n back as n / 255.
    const std::uint8_t pixels[] = {255, 64, 64, 64, 255, 128, 128, 128, 255, 191, 191, 191, 255, 255, 255, 255};
    return Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(pixels, 16, Size{4, 1}, kCIFormatARGB8, std::nullopt)
        .imageByApplyingTransform(AffineTransform::makeTranslation(100, 50));
}

TEST(KernelImageNodeTest, ReadsOutsideTheSamplersDefinitionAreTransparent)
{
    const Kernel shift = compile("kernel vec4 shift(sampler s, float dx) {\n"
                                 "  return sample(s, samplerCoord(s) + vec2(dx, 0.0));\n"
                                 "}\n");
    const Image source = rowOfFour();
    const Sampler sampler(source);
    // Sampler space starts at the extent's origin: the callback answers rectangles there.
    Rect asked;
    const Image shifted = KernelImageNode::apply(
        shift, {KernelImageNode::Argument::fromSampler(sampler), KernelImageNode::Argument::fromValue(KernelArgument::number(2))},
        sampler.extent(), sampler.definition(), [&asked](int, const Rect& dest) {
            // Moves the rectangle into the sampler's space, 100 and 50 back, then 2 to the right,
            // where the kernel reads: (100, 50, 4, 1) becomes (2, 0, 4, 1).
            asked = Rect(dest.minX() - 100 + 2, dest.minY() - 50, dest.width(), dest.height());
            return asked;
        });
    ASSERT_FALSE(shifted.isNull());
    EXPECT_EQ(shifted.extent(), Rect(100, 50, 4, 1));
    const Rect area(98, 50, 8, 1);
    const auto pixels = renderFloats(shifted, area);
    // The render asks for eight columns from 98, yet the callback is given only the four inside
    // the extent; the full area would have produced (0, 0, 8, 1).
    EXPECT_EQ(asked, Rect(2, 0, 4, 1));
    EXPECT_NEAR(pixelAt(pixels, area, 100, 50)[0], 191.0f / 255.0f, 1e-6);
    EXPECT_NEAR(pixelAt(pixels, area, 101, 50)[0], 1.0f, 1e-6);
    // Columns 102 and 103 would read input columns 104 and 105, past the last pixel; the other
    // four lie outside the output's extent.
    for (int x : {98, 99, 102, 103, 104, 105})
        EXPECT_EQ(pixelAt(pixels, area, x, 50), (std::vector<float>{0, 0, 0, 0})) << x;
}

TEST(KernelImageNodeTest, OutputFollowsTheGivenExtentNotTheSecondImage)
{
    const Kernel mix = compile("kernel vec4 mix2(sampler a, sampler b) {\n"
                               "  return (sample(a, samplerCoord(a)) + sample(b, samplerCoord(b))) * 0.5;\n"
                               "}\n");
    const Sampler first(rowOfFour());
    const Sampler second(Image::imageWithColor(0, 0, 1).imageByCroppingToRect(Rect(0, 0, 500, 500)));
    const Image mixed = KernelImageNode::apply(
        mix, {KernelImageNode::Argument::fromSampler(first), KernelImageNode::Argument::fromSampler(second)},
        first.extent(), first.definition());
    EXPECT_EQ(mixed.extent(), first.extent());
    // The second sampler's space starts at its own origin (0, 0), so it is read at (0, 0)
    // for the first output pixel as well; both are opaque there.
    const auto pixels = renderFloats(mixed, Rect(100, 50, 4, 1));
    EXPECT_NEAR(pixels[2], (64.0f / 255.0f + 1.0f) * 0.5f, 1e-6);
    EXPECT_NEAR(pixels[3], 1.0f, 1e-6);
}

TEST(KernelImageNodeTest, ApplyOptionsGiveExtentAndDefinition)
{
    // A dab-like use: a constant white sampler, the square around a centre as both extent and
    // domain of definition.
    const Kernel dim = compile("kernel vec4 dim(sampler s, float k) { return sample(s, samplerCoord(s)) * k; }");
    // Infinite in extent, so the size of the result can only come from the options below.
    const Sampler white(Image::imageWithColor(1, 1, 1));
    const Value square = Filter::vectorValue({40, 30, 20, 20});
    const Image dab = Filter::applyArgumentsOptions(
        dim, {KernelImageNode::Argument::fromSampler(white), KernelImageNode::Argument::fromValue(KernelArgument::number(0.5f))},
        Dictionary{{std::string(kCIApplyOptionExtent), square}, {std::string(kCIApplyOptionDefinition), square}});
    EXPECT_EQ(dab.extent(), Rect(40, 30, 20, 20));
    const Rect area(38, 28, 24, 24);
    const auto pixels = renderFloats(dab, area);
    EXPECT_FLOAT_EQ(pixelAt(pixels, area, 40, 30)[3], 0.5f);
    // The square ends before column 60 and row 50, so (59, 49) is its last pixel.
    EXPECT_FLOAT_EQ(pixelAt(pixels, area, 59, 49)[0], 0.5f);
    EXPECT_EQ(pixelAt(pixels, area, 39, 30)[3], 0.0f);
    EXPECT_EQ(pixelAt(pixels, area, 60, 49)[3], 0.0f);
}

TEST(KernelImageNodeTest, ArgumentsThatDoNotFitGiveNoImage)
{
    const Kernel dim = compile("kernel vec4 dim(sampler s, float k) { return sample(s, samplerCoord(s)) * k; }");
    const Sampler white(Image::imageWithColor(1, 1, 1));
    // The number for k is missing.
    EXPECT_TRUE(KernelImageNode::apply(dim, {KernelImageNode::Argument::fromSampler(white)}, Rect(0, 0, 1, 1),
                                       Rect(0, 0, 1, 1)).isNull());
    // A number stands where the kernel takes a sampler.
    EXPECT_TRUE(KernelImageNode::apply(dim,
                                       {KernelImageNode::Argument::fromValue(KernelArgument::number(1)),
                                        KernelImageNode::Argument::fromValue(KernelArgument::number(1))},
                                       Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)).isNull());
    // Count and kinds are right here, but the sampler has no image.
    EXPECT_TRUE(KernelImageNode::apply(dim,
                                       {KernelImageNode::Argument::fromSampler(Sampler()),
                                        KernelImageNode::Argument::fromValue(KernelArgument::number(1))},
                                       Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)).isNull());
}

} // namespace
} // namespace ci
