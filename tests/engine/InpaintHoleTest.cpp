// What the hole holds never comes back and never steers the fill: patch-match erases of a
// thin wire on a picture wider than the working size, and of the same hole with different
// contents.

#include "engine/NNF.h"
#include "engine/inpaint_image.h"

#include "engine/SceneFrames.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The engine's log lines are read here; it writes them only with its switch on.
[[maybe_unused]] const bool kEngineLogOn = setenv("KELVANE_ENGINE_LOG", "1", 1) == 0;

constexpr float kMagenta[3] = {255.0f, 0.0f, 255.0f};

struct Erase
{
    int status;
    std::string log;
    std::vector<float> dst;
};

// One erase of the stacked frames; the random streams start afresh so that equal inputs
// give equal outputs.
Erase erase(const std::vector<float>& stack, int width, int height, int frames, int method, float quality)
{
    xorshf96_reset();
    Erase run;
    run.dst.assign(static_cast<std::size_t>(width) * height * 4, -1.0f);
    testing::internal::CaptureStdout();
    run.status = inpaint_image(stack.data(), run.dst.data(), width, height, method, frames, quality, nullptr,
                               [](double, void*) {}, nullptr);
    run.log = testing::internal::GetCapturedStdout();
    return run;
}

// Sky and ground of the landscape have more green than red, and so has any mix of them: a
// pixel with more red shows some of the magenta wire.
int pixelsShowingMagenta(const std::vector<float>& dst)
{
    int count = 0;
    for (std::size_t i = 0; i < dst.size(); i += 4)
        count += dst[i] > dst[i + 1];
    return count;
}

struct EraseCase
{
    int method;
    float quality;
    int frames = 1; // 2: a picture of the scene without the object as an extra source
};

std::string caseName(const testing::TestParamInfo<EraseCase>& info)
{
    const EraseCase& c = info.param;
    return "Method" + std::to_string(c.method) + "Quality" + std::to_string(static_cast<int>(c.quality * 10)) +
           (c.frames > 1 ? "WithExtraFrame" : "");
}

constexpr int kWireWidth = 2048;
constexpr int kWireHeight = 1280;

// The wire is the hole; it is too thin to survive the reduction to the working size (2048 px
// wide to 1024), where the fill can no longer see it.
scene::Frame wirePicture()
{
    scene::Frame frame = scene::landscape(kWireWidth, kWireHeight);
    scene::addWire(frame, 300.0f, 200.0f, 1800.0f, 1100.0f, 3.0f, kMagenta, 0.0f);
    return frame;
}

class WireInTheHole : public testing::TestWithParam<EraseCase>
{
};

} // namespace

TEST_P(WireInTheHole, NoPixelOfTheWireIsLeft)
{
    const EraseCase c = GetParam();
    const scene::Frame frame = wirePicture();
    std::vector<float> stack = frame.rgba;
    if (c.frames > 1) {
        const scene::Frame extra = scene::landscape(kWireWidth, kWireHeight);
        stack.insert(stack.end(), extra.rgba.begin(), extra.rgba.end());
    }
    ASSERT_GT(pixelsShowingMagenta(frame.rgba), 3 * 1500);

    const Erase run = erase(stack, kWireWidth, kWireHeight, c.frames, c.method, c.quality);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(pixelsShowingMagenta(run.dst), 0);
    EXPECT_NE(run.log.find("MaskedImages: 0\nNNFs: 0\n"), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(MethodsAndPrecisions, WireInTheHole,
                         testing::Values(EraseCase{1, 0.0f}, EraseCase{1, 0.5f}, EraseCase{1, 1.0f},
                                         EraseCase{2, 0.0f}, EraseCase{2, 0.5f}, EraseCase{2, 1.0f},
                                         EraseCase{1, 0.5f, 2}, EraseCase{2, 0.5f, 2}),
                         caseName);

// The pixels of the vanished wire search again at full size in tiles on worker threads.
TEST(VanishedWire, ResultIsTheSameForOneAndManyThreads)
{
    const scene::Frame frame = wirePicture();
    std::vector<float> reference;
    for (int threads : {1, 32}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const Erase run = erase(frame.rgba, kWireWidth, kWireHeight, 1, 1, 0.0f);
        ASSERT_EQ(run.status, 0) << run.log;
        if (reference.empty())
            reference = run.dst;
        else
            EXPECT_TRUE(run.dst == reference) << "output differs with " << threads << " threads";
    }
}

namespace {

class WhatTheHoleHolds : public testing::TestWithParam<EraseCase>
{
};

} // namespace

// A blob and a wire over a picture wider than the working size, the whole hole covered by the
// object: its colour must neither come back nor change which patches fill the hole. Black and
// white edges against the scene are as strong as an edge can be; the third object, close to
// the ground's colour, gives the hole's rim weaker edges.
TEST_P(WhatTheHoleHolds, BlackWhiteAndGroundColouredObjectsGiveTheSameResult)
{
    const EraseCase c = GetParam();
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    const float colours[3][3] = {{0.0f, 0.0f, 0.0f}, {255.0f, 255.0f, 255.0f}, {88.0f, 122.0f, 50.0f}};
    std::vector<float> first;
    for (int i = 0; i < 3; ++i) {
        scene::Frame frame = scene::landscape(kWidth, kHeight);
        scene::addObject(frame, 700.0f, 420.0f, 0.01, colours[i]);
        scene::addWire(frame, 60.0f, 150.0f, 1200.0f, 600.0f, 3.0f, colours[i], 1.0f);
        for (std::size_t k = 0; k < frame.rgba.size(); k += 4) {
            if (frame.rgba[k + 3] == scene::kFillAlpha)
                std::copy(colours[i], colours[i] + 3, frame.rgba.begin() + static_cast<std::ptrdiff_t>(k));
        }
        const Erase run = erase(frame.rgba, kWidth, kHeight, 1, c.method, c.quality);
        ASSERT_EQ(run.status, 0) << run.log;
        if (i == 0) {
            first = run.dst;
            continue;
        }
        std::size_t differing = 0;
        for (std::size_t k = 0; k < first.size(); ++k)
            differing += first[k] != run.dst[k];
        EXPECT_EQ(differing, 0u) << "object " << i << ": of " << first.size() << " components";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, WhatTheHoleHolds,
                         testing::Values(EraseCase{0, 0.5f}, EraseCase{1, 0.0f}, EraseCase{1, 0.5f},
                                         EraseCase{1, 1.0f}, EraseCase{2, 0.0f}, EraseCase{2, 0.5f},
                                         EraseCase{2, 1.0f}),
                         caseName);
