/*
 * Compiles small kernels and checks the floats they write for a row of pixels. Hand-worked values
 * cover the operators and built-in functions, and longer kernels cover branches, where
 * neighbouring pixels of one span take different paths. A fixture with a small coordinate image
 * covers sampler reads. The last tests cover splitting a row into spans, sharing one kernel
 * between threads, parameter lists and refused arguments. Most tests follow one path: compileOne,
 * run with arguments and a start position and width, then pixel to pick out a result.
 */
#include "KernelTestSupport.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <thread>

namespace ci {
namespace {

using test::compileOne;
using test::pixel;
using test::run;
using test::TestImage;
using Rgba = std::array<float, 4>;

// An absolute tolerance, applied to each component whatever its size.
constexpr float kTolerance = 1e-5f;

void expectNear(const Rgba& actual, const Rgba& expected, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], kTolerance) << what << " component " << c;
}

// A kernel body over (float a, float b) and its value at a = 3, b = 2.
struct ValueCase {
    // Statements only: the test wraps them in a kernel whose parameters are a and b, so a body
    // must return on its own.
    const char* body;
    Rgba expected;
};

class KernelValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(KernelValueTest, computesHandWorkedValue)
{
    const ValueCase& value = GetParam();
    // The fixed signature lets each table entry use a and b without declaring them.
    const std::string source = std::string("kernel vec4 k(float a, float b) {\n") + value.body + "\n}";
    const Kernel kernel = compileOne(source);
    // One pixel is enough, since these bodies do not depend on position.
    const auto out = run(kernel, {KernelArgument::number(3.0f), KernelArgument::number(2.0f)}, 0, 0, 1);
    expectNear(pixel(out, 0), value.expected, value.body);
}

// Some entries pin down choices that are easy to get wrong. Numbers without a decimal point are
// accepted in constructors. mod follows the floor rule, so mod(-1, 3) is 2 and not -1, and
// fract(-0.25) is 0.75. compare takes its second argument where the first is below zero and the
// third otherwise, zero included. smoothstep at 0.25 gives 0.0625 × (3 - 0.5) = 0.15625. The swap
// p.xy = p.yx must read both values before writing either. unpremultiply at alpha 0 gives zeros
// instead of dividing.
const ValueCase kValueCases[] = {
    // Arithmetic and precedence.
    {"return vec4(a + b, a - b, a * b, a / b);", {5, 1, 6, 1.5f}},
    {"return vec4(1.0 + 2.0 * 3.0, (1.0 + 2.0) * 3.0, -a * -b, 10.0 - 4.0 - 3.0);", {7, 9, 6, 3}},
    {"return vec4(a, b, 1, 2) * 2.0 + vec4(1.0) / vec4(4.0, 2.0, 1.0, 0.5);", {6.25f, 4.5f, 3, 6}},
    {"float x = a; x += 3.0; x *= b; x -= 1.0; x /= 11.0; return vec4(x, .5, 1e1, 2.5e-1);", {1, 0.5f, 10, 0.25f}},
    // Constructors and swizzles.
    {"return vec4(vec2(1.0, 2.0), a, b);", {1, 2, 3, 2}},
    {"vec4 v = vec4(1.0, 2.0, 3.0, 4.0); return v.wzyx;", {4, 3, 2, 1}},
    {"vec4 v = vec4(1.0, 2.0, 3.0, 4.0); return vec4(v.rr, v.ba.x, v.xyz.z);", {1, 1, 3, 3}},
    {"vec3 v = vec3(vec4(7.0, 8.0, 9.0, 10.0)); return vec4(v, a);", {7, 8, 9, 3}},
    {"vec4 p = vec4(0.0); p.rgb = vec3(1.0, 2.0, 3.0); p.a = p.r + p.b; p.xy = p.yx; return p;", {2, 1, 3, 4}},
    {"vec4 p = vec4(a); p.zw += vec2(1.0, b); return p;", {3, 3, 4, 5}},
    // Comparisons, logic and the conditional operator.
    {"return vec4(a > b ? 1.0 : 0.0, a == 3.0 && b != 2.0 ? 1.0 : 0.0, !(a < b) || false ? 1.0 : 0.0,"
     " vec2(a, b) == vec2(3.0, 2.0) ? 1.0 : 0.0);",
     {1, 0, 1, 1}},
    {"return a >= 3.0 ? vec4(a <= 2.0 ? 1.0 : 2.0) : vec4(9.0);", {2, 2, 2, 2}},
    // Built-in functions.
    {"return vec4(clamp(1.5, 0.0, 1.0), mix(2.0, 4.0, 0.25), step(0.5, 0.4), smoothstep(0.0, 1.0, 0.25));",
     {1, 2.5f, 0, 0.15625f}},
    {"return vec4(dot(vec3(1.0, 2.0, 3.0), vec3(4.0, 5.0, 6.0)), length(vec2(3.0, 4.0)),"
     " distance(vec2(1.0, 1.0), vec2(4.0, 5.0)), sqrt(16.0));",
     {32, 5, 5, 4}},
    {"return vec4(normalize(vec2(3.0, 4.0)), pow(2.0, 3.0), exp(0.0) + log(1.0));", {0.6f, 0.8f, 8, 1}},
    {"return vec4(floor(-1.5), ceil(1.2), fract(1.25), fract(-0.25));", {-2, 2, 0.25f, 0.75f}},
    {"return vec4(mod(7.0, 3.0), mod(-1.0, 3.0), abs(-2.0), sign(-3.0) + sign(0.0));", {1, 2, 2, -1}},
    {"return vec4(sin(0.0), cos(0.0), atan(1.0), atan(1.0, -1.0));",
     {0, 1, std::numbers::pi_v<float> / 4, 3 * std::numbers::pi_v<float> / 4}},
    {"return vec4(min(a, b), max(a, b), min(vec2(1.0, 5.0), 2.0));", {2, 3, 1, 2}},
    {"return compare(vec4(-1.0, 0.0, 1.0, -0.5), vec4(1.0), vec4(2.0));", {1, 2, 2, 1}},
    {"return clamp(vec4(-1.0, 0.5, 2.0, a), vec4(0.0), vec4(1.0, 1.0, 1.0, 2.5));", {0, 0.5f, 1, 2.5f}},
    {"return mix(vec4(0.0), vec4(4.0, 8.0, 12.0, 16.0), vec4(0.5, 0.25, 0.0, 1.0));", {2, 2, 0, 16}},
    {"return premultiply(vec4(1.0, 0.5, 0.25, 0.5));", {0.5f, 0.25f, 0.125f, 0.5f}},
    {"return unpremultiply(vec4(0.2, 0.1, 0.0, 0.5));", {0.4f, 0.2f, 0, 0.5f}},
    {"return unpremultiply(vec4(0.3, 0.3, 0.3, 0.0));", {0, 0, 0, 0}},
    // Statements: scopes, branches and early returns.
    {"float x = 1.0; { float x = 5.0; } if (a > b) { x = 2.0; } else { x = 3.0; } return vec4(x);", {2, 2, 2, 2}},
    {"if (a < b) return vec4(1.0); else if (a > 10.0) return vec4(2.0); return vec4(3.0);", {3, 3, 3, 3}},
    {"vec4 r; if (a > b) { r = vec4(1.0); if (b > 1.0) return r * 4.0; } return r;", {4, 4, 4, 4}},
};

INSTANTIATE_TEST_SUITE_P(Table, KernelValueTest, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& info) {
                             // Index names keep to the characters GoogleTest accepts. Entry 0 is
                             // kernel0.
                             return "kernel" + std::to_string(info.index);
                         });

TEST(KernelEvaluation, destCoordIsThePixelCentre)
{
    const Kernel kernel = compileOne("kernel vec4 k() { return vec4(destCoord(), 0.0, 1.0); }");
    const auto out = run(kernel, {}, -3, 7, 300);
    // The centre is half a pixel in from the corner: -3 + 0.5 = -2.5.
    expectNear(pixel(out, 0), {-2.5f, 7.5f, 0, 1}, "first pixel");
    // The last of 300 pixels is at -3 + 299 + 0.5 = 296.5. A wide span shows that the coordinate
    // carries on correctly from one block to the next.
    expectNear(pixel(out, 299), {296.5f, 7.5f, 0, 1}, "last pixel, third block");
}

TEST(KernelEvaluation, branchesFollowEachPixel)
{
    const Kernel kernel = compileOne(R"(
        kernel vec4 k(float split) {
            float x = destCoord().x;
            if (x < split)
                return vec4(1.0, 0.0, 0.0, 1.0);
            vec4 r = vec4(0.0, 0.0, 0.0, 1.0);
            if (x > 200.0) { r.g = 1.0; } else { r.b = 1.0; }
            return r;
        })");
    // 400 pixels give stretches where the pixels all take one path as well as places where they
    // part.
    const auto out = run(kernel, {KernelArgument::number(2.0f)}, 0, 0, 400);
    for (int i = 0; i < 400; ++i) {
        // Centres 0.5 and 1.5 are below the split of 2, so the first two pixels return early and
        // must stay red whatever the later statements write. Pixel 200 has its centre at 200.5,
        // the first one above 200.
        const Rgba expected = i < 2 ? Rgba {1, 0, 0, 1} : (i >= 200 ? Rgba {0, 1, 0, 1} : Rgba {0, 0, 1, 1});
        expectNear(pixel(out, i), expected, "pixel " + std::to_string(i));
    }
}

TEST(KernelEvaluation, nestedBranchesMatchSequentialCode)
{
    const Kernel kernel = compileOne(R"(
        kernel vec4 k() {
            float x = destCoord().x;
            float acc = 0.0;
            vec4 r = vec4(0.0, 0.0, 0.0, 1.0);
            if (x < 50.0) {
                acc += 1.0;
                if (mod(x, 3.0) < 1.0) { r.r = acc; return r; }
                float t = x * 2.0;
                if (t > 60.0) acc *= 3.0; else { acc -= 0.5; r.g = t; }
            } else {
                if (x > 100.0) {
                    if (mod(x, 7.0) < 1.0) return vec4(7.0);
                    r.b = x;
                } else {
                    acc = x > 75.0 ? 2.0 : 4.0;
                }
                acc += 10.0;
            }
            r.a = acc;
            return r;
        })");
    // Written with floor to follow the kernel language's mod.
    const auto mod = [](float a, float b) { return a - b * std::floor(a / b); };
    // The kernel above restated in plain C++ for one pixel at a time; change both together. At x =
    // 10.5, for example, acc goes 1, then 0.5, and green is 21, giving (0, 21, 0, 0.5). At x =
    // 40.5, t is 81, so acc is tripled and the result is (0, 0, 0, 3).
    const auto expected = [&mod](float x) -> Rgba {
        float acc = 0.0f;
        Rgba r = {0, 0, 0, 1};
        if (x < 50.0f) {
            acc += 1.0f;
            if (mod(x, 3.0f) < 1.0f) {
                r[0] = acc;
                return r;
            }
            const float t = x * 2.0f;
            if (t > 60.0f) {
                acc *= 3.0f;
            } else {
                acc -= 0.5f;
                r[1] = t;
            }
        } else {
            if (x > 100.0f) {
                if (mod(x, 7.0f) < 1.0f)
                    return {7, 7, 7, 7};
                r[2] = x;
            } else {
                acc = x > 75.0f ? 2.0f : 4.0f;
            }
            acc += 10.0f;
        }
        r[3] = acc;
        return r;
    };
    // The 150 pixels reach each branch: the splits lie at 30 (where t passes 60), 50, 75 and 100,
    // and both mod tests hold for some pixels and fail for others.
    const auto out = run(kernel, {}, 0, 0, 150);
    for (int i = 0; i < 150; ++i)
        expectNear(pixel(out, i), expected(i + 0.5f), "pixel " + std::to_string(i));
}

TEST(KernelEvaluation, maskedWritesReachOnlyTheirVariable)
{
    // Aliases made by plain assignment, a shared constant and a swizzle swap must survive
    // writes inside a branch.
    const Kernel kernel = compileOne(R"(
        kernel vec4 k() {
            vec4 a = vec4(1.0);
            vec4 b = a;
            float z = 0.0;
            vec2 p = vec2(1.0, 2.0);
            if (destCoord().x > 1.0) { a.r = 5.0; z = 7.0; p.xy = p.yx; }
            return vec4(a.r + b.r * 10.0, z, p.x, 0.0 + p.y * 0.0);
        })");
    // Two pixels with centres 0.5 and 1.5, one on each side of the condition, so the branch body
    // runs with a mask and must leave pixel 0 alone.
    const auto out = run(kernel, {}, 0, 0, 2);
    expectNear(pixel(out, 0), {11, 0, 1, 0}, "untaken branch");
    // a.r is now 5 while b.r is still 1, giving 5 + 10 = 15. If b shared storage with a, the
    // result would be 55. p.x is 2 after the swap.
    expectNear(pixel(out, 1), {15, 7, 2, 0}, "taken branch");
}

TEST(KernelEvaluation, skippedBranchKeepsVariablesAliasedInside)
{
    // No pixel of the first block takes the branch, so the whole branch is skipped there.
    const Kernel kernel = compileOne(R"(
        kernel vec4 k() {
            float a = 1.0;
            vec2 p = vec2(3.0, 4.0);
            if (destCoord().x > 200.0) { float t = a; vec2 q = p; a = t + 1.0; p.x = q.y; }
            return vec4(a, p, 0.0);
        })");
    // The branch begins to apply at pixel 200, leaving a long stretch before it where it is not
    // taken.
    const auto out = run(kernel, {}, 0, 0, 256);
    // The copies t and q are made inside the branch. Skipping it must leave a and p at their
    // initial values.
    expectNear(pixel(out, 0), {1, 3, 4, 0}, "skipped block");
    // t copies a = 1, so a becomes 2, and q copies p before p.x is replaced by q.y = 4.
    expectNear(pixel(out, 255), {2, 4, 4, 0}, "taken branch");
}

TEST(KernelEvaluation, colorArgumentsArrivePremultiplied)
{
    const Kernel kernel = compileOne("kernel vec4 k(__color c, vec3 v) { return unpremultiply(c) + vec4(v, 0.0); }");
    const auto out = run(kernel, {KernelArgument::color(0.25f, 0.5f, 0.0f, 0.5f), KernelArgument::vec3(1, 2, 3)}, 0, 0, 1);
    // The colour is taken as already premultiplied: (0.25, 0.5, 0) divided by alpha 0.5 is (0.5,
    // 1, 0), and adding (1, 2, 3) gives the expected value. Another multiplication on the way in
    // would show up here.
    expectNear(pixel(out, 0), {1.5f, 3, 3, 0.5f}, "colour");
}

TEST(KernelEvaluation, premultiplyRoundTripKeepsColours)
{
    const Kernel kernel = compileOne("kernel vec4 k(vec4 c) { return unpremultiply(premultiply(c)); }");
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        // Alpha stays at 0.01 or above, because unpremultiply returns zeros at alpha 0 and the
        // colour could not be recovered.
        const Rgba colour = {unit(random), unit(random), unit(random), 0.01f + unit(random) * 0.99f};
        const auto out = run(kernel, {KernelArgument::vec4(colour[0], colour[1], colour[2], colour[3])}, 0, 0, 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[c], colour[c], 1e-5f);
    }
}

// Sampler reads over a 4 x 3 buffer whose extent starts at (10, 20).
class KernelSamplerTest : public testing::Test {
protected:
    // Each pixel holds its own position in the buffer: red is the column, green the row, blue
    // their sum, and alpha 1. A read therefore tells which pixel it came from. Rows count upwards
    // from the extent's origin.
    TestImage image = TestImage::coordinates(10, 20, 4, 3);

    // The binding is read when this is called, so a test changes image.binding first. GoogleTest
    // builds a new fixture for each test, so such changes do not carry over.
    std::vector<float> evaluate(const std::string& body, int x, int y, int width)
    {
        const Kernel kernel = compileOne("kernel vec4 k(sampler s) {\n" + body + "\n}");
        return run(kernel, {KernelArgument::sampler(image.binding)}, x, y, width);
    }
};

TEST_F(KernelSamplerTest, samplerCoordReadsPixelsInPlace)
{
    // Starts one pixel left of the extent and ends one past its right side. Reads outside give
    // transparent black, not a repeated edge pixel.
    const auto out = evaluate("return sample(s, samplerCoord(s));", 9, 21, 6);
    expectNear(pixel(out, 0), {0, 0, 0, 0}, "left of the extent");
    for (int i = 0; i < 4; ++i)
        expectNear(pixel(out, 1 + i), {float(i), 1, float(i + 1), 1}, "pixel " + std::to_string(i));
    expectNear(pixel(out, 5), {0, 0, 0, 0}, "right of the extent");
}

TEST_F(KernelSamplerTest, samplerCoordFollowsTheTransform)
{
    // The transform takes output coordinates to sampler coordinates. Output pixel (1, 2) has its
    // centre at (1.5, 2.5), which becomes (11.5, 22.5): column 1, row 2 of the buffer.
    image.binding.transform.tx = 10;
    image.binding.transform.ty = 20;
    const auto out = evaluate("return sample(s, samplerCoord(s));", 0, 2, 2);
    expectNear(pixel(out, 1), {1, 2, 3, 1}, "translated");
}

TEST_F(KernelSamplerTest, sampleInterpolatesBetweenPixelCentres)
{
    // Column 0 has its centre at x = 10.5, so x = 11 is midway between columns 0 and 1, while y =
    // 21.5 is exactly on row 1. The factor of 10 keeps the two reads apart in one result.
    const auto out = evaluate("return sample(s, vec2(11.0, 21.5)) + sample(s, vec2(12.0, 21.0)) * 10.0;", 0, 0, 1);
    // (0.5, 1, 1.5, 1) from the first read; the second sits between four pixels: (1.5, 0.5, 2, 1).
    expectNear(pixel(out, 0), {15.5f, 6, 21.5f, 11}, "bilinear");
}

TEST_F(KernelSamplerTest, edgesFadeToTransparent)
{
    // x = 10 is the left edge itself, midway between the centre of column 0 and a transparent
    // pixel outside. Half of (0, 1, 1, 1) remains.
    const auto out = evaluate("return sample(s, vec2(10.0, 21.5));", 0, 0, 1);
    expectNear(pixel(out, 0), {0, 0.5f, 0.5f, 0.5f}, "half outside");
}

TEST_F(KernelSamplerTest, extentLimitsTheBuffer)
{
    // The extent now covers x from 11 to 13, narrower than the buffer. Columns 0 and 3 still hold
    // data but must read as transparent.
    image.binding.extentX = 11;
    image.binding.extentWidth = 2;
    const auto out = evaluate("return sample(s, samplerCoord(s));", 10, 20, 4);
    expectNear(pixel(out, 0), {0, 0, 0, 0}, "buffer pixel outside the extent");
    expectNear(pixel(out, 2), {2, 0, 2, 1}, "inside");
    expectNear(pixel(out, 3), {0, 0, 0, 0}, "outside again");
}

TEST_F(KernelSamplerTest, topRowFirstStorageWithNegativeStride)
{
    // Store the rows top first and point the binding at the bottom row.
    std::vector<float> flipped(image.pixels.size());
    // Floats per row: four pixels of four components.
    const std::size_t row = 4 * 4;
    for (std::size_t j = 0; j < 3; ++j)
        std::copy_n(&image.pixels[j * row], row, &flipped[(2 - j) * row]);
    // The bottom row is now stored last, and the negative stride steps back through memory as y
    // grows. The binding points into flipped, which therefore has to live until evaluation is
    // done.
    image.binding.pixels = &flipped[2 * row];
    image.binding.rowStrideFloats = -static_cast<std::ptrdiff_t>(row);
    const auto out = evaluate("return sample(s, samplerCoord(s));", 12, 22, 1);
    // Row 2, column 2 gives (2, 2, 4). An ignored sign in the stride would read from the wrong
    // place.
    expectNear(pixel(out, 0), {2, 2, 4, 1}, "top row");
}

TEST_F(KernelSamplerTest, extentAndTransformAreReadable)
{
    image.binding.transform = {2, 0, 0, 2, 1, -1};
    // The transform takes (1, 2) to (2 × 1 + 1, 2 × 2 - 1) = (3, 3). Added to the extent (10, 20,
    // 4, 3) this gives (13, 23, 4, 3).
    const auto out = evaluate("return samplerExtent(s) + vec4(samplerTransform(s, vec2(1.0, 2.0)), 0.0, 0.0);", 0, 0, 1);
    expectNear(pixel(out, 0), {13, 23, 4, 3}, "extent plus transformed point");
}

TEST(KernelEvaluation, spansSplitAnywhereGiveTheSameRow)
{
    const Kernel kernel = compileOne(R"(
        kernel vec4 k(float s) {
            vec2 d = destCoord();
            float v = fract(d.x * s);
            if (v < 0.3) return vec4(v);
            vec4 r = vec4(v, d.y, 0.0, 1.0);
            if (v > 0.6) { r.b = sin(d.x); } else if (v > 0.5) { return vec4(2.0); }
            return r;
        })");
    const std::vector<KernelArgument> args = {KernelArgument::number(0.013f)};
    const auto whole = run(kernel, args, 5, 3, 1000);
    std::vector<float> pieces(whole.size());
    std::mt19937 random(11);
    for (int start = 0; start < 1000;) {
        // Widths from 1 to 300, cut to what is left of the row, make the pieces start at irregular
        // places relative to the whole run.
        const int width = std::min(1000 - start, 1 + static_cast<int>(random() % 300));
        // Each piece gets its own start x and a pointer to its place in the row. The offset is
        // start × 4 because a pixel is four floats.
        ASSERT_TRUE(kernel.evaluate(args, KernelSpan {5 + start, 3, width, pieces.data() + start * 4}));
        start += width;
    }
    // Exact equality: a pixel's value may depend on its position, but not on where its span began.
    EXPECT_EQ(pieces, whole);
}

TEST(KernelEvaluation, oneKernelServesManyThreads)
{
    const Kernel kernel = compileOne(R"(
        kernel vec4 k(sampler s) {
            vec4 p = sample(s, samplerCoord(s) * 0.5);
            if (p.r > 1.5) { p.g = destCoord().y; } else { return p * 2.0; }
            return p;
        })");
    // The kernel halves its coordinates, so a 64 pixel image serves a row of 128.
    const TestImage image = TestImage::coordinates(0, 0, 64, 64);
    const std::vector<KernelArgument> args = {KernelArgument::sampler(image.binding)};
    constexpr int kRows = 64;
    // Evaluated on one thread first, as the reference for the parallel run.
    std::vector<float> sequential(kRows * 128 * 4);
    for (int y = 0; y < kRows; ++y)
        kernel.evaluate(args, KernelSpan {0, y, 128, sequential.data() + y * 128 * 4});
    std::vector<float> parallel(sequential.size());
    std::vector<std::thread> threads;
    // Thread t takes rows t, t + 4, t + 8 and so on. No two threads write the same row, so the
    // output needs no lock, and what they share is the const kernel and its arguments.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&kernel, &args, &parallel, t] {
            for (int y = t; y < kRows; y += 4)
                kernel.evaluate(args, KernelSpan {0, y, 128, parallel.data() + y * 128 * 4});
        });
    }
    // Joining before the comparison makes the threads' writes visible here and keeps the captured
    // references valid while they run.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(parallel, sequential);
}

TEST(KernelEvaluation, kernelsComeInSourceOrderWithTheirParameters)
{
    // The source mixes both comment styles with two kernels and puts const before a parameter;
    // neither may disturb the order or the types.
    const std::vector<Kernel> kernels = Kernel::kernelsWithString(R"(
        /* two kernels */
        kernel vec4 first(sampler image, float amount) { return sample(image, samplerCoord(image)) * amount; }
        // the second
        kernel vec4 second(const __color c, vec2 p, vec3 q, vec4 r, sampler m) { return c; }
    )");
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(kernels[0].name(), "first");
    EXPECT_EQ(kernels[1].name(), "second");
    std::vector<KernelType> types;
    for (const KernelParameter& parameter : kernels[1].parameters())
        types.push_back(parameter.type);
    // The __color parameter has a type of its own, distinct from vec4, and const leaves no trace
    // in the type.
    EXPECT_EQ(types, (std::vector<KernelType> {KernelType::Color, KernelType::Vec2, KernelType::Vec3,
                                               KernelType::Vec4, KernelType::Sampler}));
    EXPECT_EQ(kernels[0].parameters()[1].name, "amount");
}

TEST(KernelEvaluation, argumentsThatDoNotFitAreRefused)
{
    const Kernel kernel = compileOne("kernel vec4 k(sampler s, float a) { return vec4(a); }");
    const TestImage image = TestImage::coordinates(0, 0, 1, 1);
    const std::vector<KernelArgument> fitting = {KernelArgument::sampler(image.binding), KernelArgument::number(1)};
    const std::vector<KernelArgument> tooFew = {KernelArgument::sampler(image.binding)};
    // argumentsError gives something that tests false when the arguments fit and otherwise holds a
    // message.
    EXPECT_FALSE(kernel.argumentsError(fitting));
    EXPECT_TRUE(kernel.argumentsError(tooFew));
    // The right number of arguments in the wrong order, so the type check must catch it and not
    // the count.
    const std::vector<KernelArgument> swapped = {KernelArgument::number(1), KernelArgument::sampler(image.binding)};
    ASSERT_TRUE(kernel.argumentsError(swapped));
    EXPECT_NE(kernel.argumentsError(swapped)->find("must be sampler"), std::string::npos);
    // Filled with 5 so that the zeros expected below can come only from evaluate.
    std::vector<float> out(8, 5.0f);
    EXPECT_FALSE(kernel.evaluate(swapped, KernelSpan {0, 0, 2, out.data()}));
    // A refused call returns false and still clears the whole span, two pixels of four floats, so
    // old contents never pass for a result.
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

} // namespace
} // namespace ci
