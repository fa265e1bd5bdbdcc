// What a photographer sees of a patch-match or island fill: nothing changes beyond a short
// feather outside the selection, the fill takes the tone of the side it lies in, edges through
// a thin selection stay straight at full size, and no placeholder colour reaches the output.

#include "engine/NNF.h"
#include "engine/inpaint_image.h"

#include "engine/SceneFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

struct Erase
{
    int status;
    std::vector<float> dst;
};

Erase erase(const scene::Frame& frame, int method, float quality)
{
    xorshf96_reset();
    Erase run;
    run.dst.assign(frame.rgba.size(), -1.0f);
    run.status = inpaint_image(frame.rgba.data(), run.dst.data(), frame.width, frame.height, method, 1, quality,
                               nullptr, [](double, void*) {}, nullptr);
    return run;
}

// Chessboard distance of every pixel to the nearest pixel to fill, up to `limit`.
std::vector<int> distanceToHole(const scene::Frame& frame, int limit)
{
    std::vector<int> d(static_cast<std::size_t>(frame.width) * frame.height, limit + 1);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.pixel(x, y)[3] != scene::kFillAlpha)
                continue;
            for (int dy = -limit; dy <= limit; ++dy) {
                for (int dx = -limit; dx <= limit; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= frame.width || ny >= frame.height)
                        continue;
                    int& v = d[static_cast<std::size_t>(ny) * frame.width + nx];
                    v = std::min(v, std::max(std::abs(dx), std::abs(dy)));
                }
            }
        }
    }
    return d;
}

struct EraseCase
{
    int method;
    float quality;
};

std::string caseName(const testing::TestParamInfo<EraseCase>& info)
{
    return "Method" + std::to_string(info.param.method) + "Quality" +
           std::to_string(static_cast<int>(info.param.quality * 10));
}

class EveryMethodAndPrecision : public testing::TestWithParam<EraseCase>
{
};

} // namespace

// A picture wider than the working size, so that the fill is also enlarged back to full size.
TEST_P(EveryMethodAndPrecision, NothingChangesBeyondTheFeather)
{
    const EraseCase c = GetParam();
    scene::Frame frame = scene::landscape(1280, 720);
    scene::addObject(frame, 700.0f, 420.0f, 0.004);
    const float wire[3] = {250.0f, 0.0f, 250.0f};
    scene::addWire(frame, 60.0f, 150.0f, 1200.0f, 600.0f, 3.0f, wire, 1.0f);
    const Erase run = erase(frame, c.method, c.quality);
    ASSERT_EQ(run.status, 0);
    const std::vector<int> distance = distanceToHole(frame, 3);
    std::size_t changedFar = 0, changedNear = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const float* in = frame.pixel(x, y);
            const float* out = run.dst.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
            const bool same = std::equal(in, in + 3, out);
            const int d = distance[static_cast<std::size_t>(y) * frame.width + x];
            if (d == 0)
                continue;
            if (d <= 2)
                changedNear += !same;
            else
                changedFar += !same;
        }
    }
    EXPECT_EQ(changedFar, 0u);
    // Method 0 blends its patches into the known pixels around them: the feather keeps some.
    if (c.method != 0) {
        EXPECT_EQ(changedNear, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Combinations, EveryMethodAndPrecision,
                         testing::Values(EraseCase{0, 0.0f}, EraseCase{0, 0.5f}, EraseCase{0, 1.0f},
                                         EraseCase{1, 0.0f}, EraseCase{1, 0.5f}, EraseCase{1, 1.0f},
                                         EraseCase{2, 0.0f}, EraseCase{2, 0.5f}, EraseCase{2, 1.0f}),
                         caseName);

// A blob in the lower, darker half of a two-tone picture, close to where the halves meet: the
// fill must look like the half it lies in, not like the picture as a whole.
TEST_P(EveryMethodAndPrecision, TheFillTakesTheToneOfItsSide)
{
    const EraseCase c = GetParam();
    scene::Frame frame{400, 300, std::vector<float>(400u * 300u * 4)};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            float* p = frame.pixel(x, y);
            const float grain = std::floor(scene::hashNoise(x, y) * 8.0f);
            const bool lower = y >= 150;
            p[0] = (lower ? 60.0f : 200.0f) + grain;
            p[1] = (lower ? 90.0f : 170.0f) + grain;
            p[2] = (lower ? 40.0f : 120.0f) + grain;
            p[3] = scene::kKnownAlpha;
        }
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (scene::inBlob(x, y, 200.0f, 190.0f, 28.0f))
                frame.pixel(x, y)[3] = scene::kFillAlpha;
        }
    }
    const Erase run = erase(frame, c.method, c.quality);
    ASSERT_EQ(run.status, 0);
    double sum[3] = {};
    int count = 0;
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        if (frame.rgba[i + 3] != scene::kFillAlpha)
            continue;
        for (int k = 0; k < 3; ++k)
            sum[k] += run.dst[i + k];
        ++count;
    }
    ASSERT_GT(count, 2000);
    const double side[3] = {63.5, 93.5, 43.5}; // the lower half's mean, grain included
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(sum[k] / count, side[k], 4.0) << "channel " << k;
}

namespace {

class PatchMatchAtMediumPrecision : public testing::TestWithParam<int>
{
};

} // namespace

// A sharp diagonal edge crossing a 6-pixel-high selection on a picture 2048 pixels wide (filled
// at half size, then refined at full size): in every filled row the edge lies within a pixel of
// where the line through the photo puts it, with no stair steps from the enlargement.
TEST_P(PatchMatchAtMediumPrecision, AnEdgeThroughAThinSelectionStaysStraight)
{
    constexpr int kWidth = 2048;
    constexpr int kHeight = 512;
    scene::Frame frame{kWidth, kHeight, std::vector<float>(static_cast<std::size_t>(kWidth) * kHeight * 4)};
    const auto edgeAt = [](int y) { return 900.0 + 0.37 * y; };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = frame.pixel(x, y);
            // Area coverage of the bright side across the pixel, so the edge has sub-pixel positions.
            const double cover = std::clamp(x + 1.0 - edgeAt(y), 0.0, 1.0);
            const float v = static_cast<float>(std::floor(40.0 + 170.0 * cover));
            p[0] = p[1] = p[2] = v;
            p[3] = y >= 250 && y < 256 ? scene::kFillAlpha : scene::kKnownAlpha;
        }
    }
    const Erase run = erase(frame, GetParam(), 0.5f);
    ASSERT_EQ(run.status, 0);
    for (int y = 250; y < 256; ++y) {
        // Where the row crosses the middle grey, between pixel centres (x + 0.5).
        double crossing = -1.0;
        for (int x = 700; x < 1300; ++x) {
            const float a = run.dst[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const float b = run.dst[(static_cast<std::size_t>(y) * kWidth + x + 1) * 4];
            if (a < 125.0f && b >= 125.0f) {
                crossing = x + (125.0 - a) / (b - a) + 0.5;
                break;
            }
        }
        ASSERT_GE(crossing, 0.0) << "row " << y;
        EXPECT_NEAR(crossing, edgeAt(y), 1.0) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, PatchMatchAtMediumPrecision, testing::Values(1, 2));

// A thin selection inside a wide band of pixels that are neither filled nor sources, on a
// picture reduced for the fill: the reduced fill reaches none of its pixels. They take the
// colour of the photo around them, never a placeholder.
TEST(UnreachedPixels, TakeTheNearestKnownColour)
{
    scene::Frame frame{2048, 256, std::vector<float>(2048u * 256u * 4)};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            float* p = frame.pixel(x, y);
            const float grain = std::floor(scene::hashNoise(x, y) * 6.0f);
            p[0] = 120.0f + grain;
            p[1] = 80.0f + grain;
            p[2] = 60.0f + grain;
            p[3] = x >= 1000 && x < 1024 ? scene::kForbiddenAlpha : scene::kKnownAlpha;
            if (x >= 1011 && x < 1013 && y >= 60 && y < 200)
                p[3] = scene::kFillAlpha;
        }
    }
    for (int method : {1, 2}) {
        const Erase run = erase(frame, method, 0.5f);
        ASSERT_EQ(run.status, 0);
        for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
            if (frame.rgba[i + 3] != scene::kFillAlpha)
                continue;
            ASSERT_NEAR(run.dst[i], 122.0f, 12.0f) << "method " << method << " pixel " << i / 4;
            ASSERT_NEAR(run.dst[i + 1], 82.0f, 12.0f) << "method " << method << " pixel " << i / 4;
        }
    }
}

namespace {

class PatchMatchAtEveryPrecision : public testing::TestWithParam<EraseCase>
{};

// Mean squared luma step between neighbours over the pixels `inside` selects.
double gradientEnergy(const std::vector<float>& rgba, int width, int height, const std::vector<uint8_t>& inside)
{
    const auto luma = [&](int x, int y) {
        const float* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y + 1 < height; ++y) {
        for (int x = 0; x + 1 < width; ++x) {
            if (!inside[static_cast<std::size_t>(y) * width + x])
                continue;
            const double dx = luma(x + 1, y) - luma(x, y);
            const double dy = luma(x, y + 1) - luma(x, y);
            sum += dx * dx + dy * dy;
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

} // namespace

// Gravel on a picture wider than the working size, so that the fill laid out there is enlarged:
// the fill must carry the grain of the gravel around it, not a smooth smudge.
TEST_P(PatchMatchAtEveryPrecision, TheFillKeepsTheTextureAroundIt)
{
    const EraseCase c = GetParam();
    scene::Frame frame{2048, 320, std::vector<float>(2048u * 320u * 4)};
    std::vector<uint8_t> hole(static_cast<std::size_t>(frame.width) * frame.height, 0);
    std::vector<uint8_t> around(hole.size(), 0);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            float* p = frame.pixel(x, y);
            const float pebbles = scene::hashNoise(x / 3, y / 3) * 50.0f + scene::hashNoise(x, y) * 30.0f;
            p[0] = std::floor(90.0f + pebbles);
            p[1] = std::floor(85.0f + pebbles);
            p[2] = std::floor(70.0f + pebbles * 0.8f);
            const bool inHole = scene::inBlob(x, y, 1000.0f, 160.0f, 36.0f);
            p[3] = inHole ? scene::kFillAlpha : scene::kKnownAlpha;
            hole[static_cast<std::size_t>(y) * frame.width + x] = inHole;
            const float dx = x - 1000.0f, dy = y - 160.0f;
            around[static_cast<std::size_t>(y) * frame.width + x] = !inHole && dx * dx + dy * dy < 90.0f * 90.0f;
        }
    }
    const Erase run = erase(frame, c.method, c.quality);
    ASSERT_EQ(run.status, 0);
    const double photo = gradientEnergy(frame.rgba, frame.width, frame.height, around);
    const double fill = gradientEnergy(run.dst, frame.width, frame.height, hole);
    // A vote that averages many places smooths the grain to 0.4-0.9 of the photo's.
    EXPECT_GT(fill, 0.9 * photo);
    EXPECT_LT(fill, 1.2 * photo);
}

INSTANTIATE_TEST_SUITE_P(Combinations, PatchMatchAtEveryPrecision,
                         testing::Values(EraseCase{1, 0.0f}, EraseCase{1, 0.5f}, EraseCase{1, 1.0f}, EraseCase{2, 0.0f},
                                         EraseCase{2, 0.5f}, EraseCase{2, 1.0f}),
                         caseName);
