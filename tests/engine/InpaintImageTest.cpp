/*
 * Exercises inpaint_image from the outside, through its status code, its log, its progress reports
 * and the pixels it writes. A Picture supplies stacked RGBA frames whose alpha marks the pixels to
 * fill or to keep out; erase runs the entry on it with stdout captured and returns everything
 * observable as an EraseRun. The output starts out as a sentinel, so a test can tell a refused or
 * cancelled run from one that wrote a result. Expected logs are compared as text, which ties these
 * tests to the engine's wording and to the environment switch that turns the log on.
 */
#include "engine/inpaint_image.h"

#include "engine/MaskedImage.h"

#include <tbb/global_control.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

// The engine's log lines are read here; it writes them only with its switch on.
[[maybe_unused]] const bool kEngineLogOn = setenv("KELVANE_ENGINE_LOG", "1", 1) == 0;

// Lies below the channel values the test pictures use, which start at 0, so an output still
// holding it was not written.
constexpr float kUntouched = -7.0f;

// RGBA float frames stacked vertically, as the entry takes them.
struct Picture
{
    int width;
    int height;
    int frames;
    std::vector<float> rgba;

    Picture(int w, int h, int f = 1)
        : width(w)
        , height(h)
        , frames(f)
        , rgba(static_cast<std::size_t>(w) * h * f * 4, 128.0f)
    {
        // Alpha carries the code of a pixel: 255 here means ordinary, while mark later sets 0 for
        // a pixel to fill or 1 for one that is neither filled nor copied.
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255.0f;
    }
    // With several frames y runs on through the stack: row 0 of the second frame is y = height.
    // There is no bounds check.
    float* at(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    // The box is half open, so x1 and y1 stay unmarked: 50 to 65 covers 15 columns. Colours are
    // kept, which leaves the old content under a hole.
    void mark(int x0, int y0, int x1, int y1, float alpha)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                at(x, y)[3] = alpha;
        }
    }
};

struct EraseRun
{
    // 0 for done, 1 for cancelled, 2 for refused or impossible to fill.
    int status;
    std::string log;
    std::vector<float> dst;
    std::vector<double> progress;
};

struct ProgressSink
{
    std::vector<double> reports;
    // Points at the cancel byte that inpaint_image was given. Null means that reports are recorded
    // and nothing is cancelled.
    unsigned char* cancelAfterFirstReport = nullptr;
};

void recordProgress(double percent, void* user)
{
    auto* sink = static_cast<ProgressSink*>(user);
    sink->reports.push_back(percent);
    // The caller's byte is a plain unsigned char, so atomic_ref makes the store atomic in case
    // another thread reads it meanwhile. Relaxed order is enough, as no other data is handed over
    // with the flag.
    if (sink->cancelAfterFirstReport)
        std::atomic_ref<unsigned char>(*sink->cancelAfterFirstReport).store(1, std::memory_order_relaxed);
}

EraseRun erase(Picture& picture, float quality, int method = 0, bool cancelAtFirstReport = false)
{
    EraseRun run;
    // Holds one frame however many the picture stacks, because the entry's output is a single
    // width x height image.
    run.dst.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, kUntouched);
    unsigned char cancel = 0;
    ProgressSink sink;
    if (cancelAtFirstReport)
        sink.cancelAfterFirstReport = &cancel;
    testing::internal::CaptureStdout();
    run.status = inpaint_image(picture.rgba.data(), run.dst.data(), picture.width, picture.height, method,
                               picture.frames, quality, &cancel, recordProgress, &sink);
    run.log = testing::internal::GetCapturedStdout();
    run.progress = sink.reports;
    // Checked after each run, cancelled and refused ones included. It is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(MaskedImage::instances, 0) << "images left alive";
    return run;
}

bool untouched(const std::vector<float>& dst)
{
    for (float v : dst) {
        // Exact float comparison is right here: the sentinel is stored and read back, not
        // computed.
        if (v != kUntouched)
            return false;
    }
    return true;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A hash of the coordinates, giving steps of 0.001 from 0 to 0.999; (0, 0) gives 0. Unsigned
// overflow wraps by definition, so the same picture comes out on each call, which the comparison
// between thread counts needs.
float noise(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h % 1000) / 1000.0f;
}

// Sky over a textured field; the horizon lies at row 45.
Picture landscape()
{
    Picture picture(120, 90);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            float* p = picture.at(x, y);
            const float n = noise(x, y);
            // The colour order tells the two halves apart after a fill. Sky has blue > green > red
            // even in its last row, y = 44, where green stays below 190 and blue is at least 225.
            // Field has green > red > blue for each noise value and checker cell.
            if (y < 45) {
                p[0] = 90.0f + y + 6.0f * n;
                p[1] = 140.0f + y + 6.0f * n;
                p[2] = 225.0f + 4.0f * n;
            } else {
                p[0] = 60.0f + 40.0f * n + ((x / 4 + y / 3) % 2) * 15.0f;
                p[1] = 110.0f + 50.0f * n + ((x / 4 + y / 3) % 2) * 20.0f;
                p[2] = 30.0f + 20.0f * n;
            }
            // An alpha that is neither a mark nor 255, so that a test finding 255 in the output
            // knows it was written and not copied from the input.
            p[3] = 200.0f;
        }
    }
    // The hole covers rows 34 to 55, 11 on each side of the horizon, so a fill has to continue
    // both textures.
    picture.mark(50, 34, 65, 56, 0.0f);
    return picture;
}

} // namespace

// Status 0 does not imply a written output: with no marked pixel the entry returns before its
// first log line, and the caller has to keep its own picture.
TEST(InpaintImage, NothingMarkedIsDoneWithoutTouchingTheOutput)
{
    Picture picture(30, 20);
    const EraseRun run = erase(picture, 0.5f);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(untouched(run.dst));
    EXPECT_EQ(run.log, "");
}

// Checks the window by its logged size. Up to quality 0.5 the margin is the larger of 50 and the
// box side: a 10-pixel box gives 10 + 2 x 50 = 110, and a 100-pixel box gives 300. A corner pixel
// loses the margins beyond the frame, leaving 1 + 50 = 51. At 0.75 the sizes fit margins of 205
// and 155 clipped at left and top: 100 + 205 = 305 and 80 + 155 = 235. At 1 the window is the
// whole frame.
TEST(InpaintImage, QualityIsClampedAndGrowsTheWindowWithinTheFrame)
{
    struct Case
    {
        float quality;
        int x0, y0, x1, y1; // marked (forbidden) box
        std::string warning;
        std::string window;
    };
    // Comparisons with NaN are false, so range checks of the form quality < 0 or quality > 1
    // cannot catch it and it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, 90, 70, 100, 80, "", "[110x110]"},
        {0.0f, 90, 70, 100, 80, "", "[110x110]"},
        {-0.2f, 90, 70, 100, 80, "WARNING! inpaint_image: quality < 0.000000\n", "[110x110]"},
        {nan, 90, 70, 100, 80, "WARNING! inpaint_image: quality is not a number, using 0.500000\n", "[110x110]"},
        {0.75f, 90, 70, 100, 80, "", "[305x235]"},
        {1.0f, 90, 70, 100, 80, "", "[400x300]"},
        {1.3f, 90, 70, 100, 80, "WARNING! inpaint_image: quality > 1.000000\n", "[400x300]"},
        {0.5f, 0, 0, 1, 1, "", "[51x51]"},
        {0.5f, 399, 299, 400, 300, "", "[51x51]"},
        {0.5f, 150, 100, 250, 200, "", "[300x300]"},
    };
    for (const Case& c : cases) {
        Picture picture(400, 300);
        // Alpha 1 leaves nothing to fill, yet these pixels still define the box from which the
        // window grows.
        picture.mark(c.x0, c.y0, c.x1, c.y1, 1.0f);
        const EraseRun run = erase(picture, c.quality);
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " box " << c.x0 << "," << c.y0);
        EXPECT_EQ(run.status, 0);
        // A search limited to position 0 is a starts-with test, so the warning has to come before
        // the method line, and nothing may come before either.
        EXPECT_EQ(run.log.rfind(c.warning + "Method: 1 window: " + c.window + "\n", 0), 0u) << run.log;
        if (c.warning.empty()) {
            EXPECT_FALSE(contains(run.log, "WARNING"));
        }
        EXPECT_TRUE(contains(run.log, "MaskedImages: 0\nNNFs: 0\nTime: "));
    }
}

// The frame has 800 pixels, so 400 marked ones are exactly half and already too many.
TEST(InpaintImage, HalfTheFrameMarkedIsRefusedOnePixelFewerIsFilled)
{
    struct Case
    {
        int markedPixels;
        int status;
    };
    for (const Case& c : {Case{400, 2}, Case{399, 0}}) {
        Picture picture(40, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x)
                picture.at(x, y)[0] = static_cast<float>(x * 5);
        }
        // Marks the left 20 columns row by row; with 399 pixels, (19, 19) is the one left out.
        for (int i = 0; i < c.markedPixels; ++i)
            picture.at(i % 20, i / 20)[3] = 0.0f;
        const EraseRun run = erase(picture, 0.5f);
        SCOPED_TRACE(c.markedPixels);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(contains(run.log, "Large mask canceled\n"), c.status == 2);
        EXPECT_EQ(contains(run.log, "Time: "), c.status == 0);
        EXPECT_EQ(untouched(run.dst), c.status == 2);
    }
}

// The limit is 32767 on each side of the work image, and its height counts all stacked frames: 3 x
// 11000 = 33000 is refused while 3 x 10922 = 32766 passes.
TEST(InpaintImage, WorkImagesBeyondSixteenBitCoordinatesAreRefused)
{
    struct Case
    {
        int width, height, frames;
        int status;
    };
    for (const Case& c : {Case{32768, 2, 1, 2}, Case{32767, 2, 1, 0}, Case{4, 11000, 3, 2}, Case{4, 10922, 3, 0}}) {
        Picture picture(c.width, c.height, c.frames);
        // Marks in opposite corners stretch the window over the full frame. A single mark would
        // give a window about 50 pixels wide that never reaches the limit.
        picture.at(0, 0)[3] = 1.0f;
        picture.at(c.width - 1, c.height - 1)[3] = 1.0f;
        const EraseRun run = erase(picture, 0.5f);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.frames);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(contains(run.log, "Work image too large"), c.status == 2);
        EXPECT_EQ(untouched(run.dst), c.status == 2);
    }
}

TEST(InpaintImage, CancelDuringTheRunReturnsOneAndLeavesTheOutput)
{
    Picture picture = landscape();
    const EraseRun run = erase(picture, 0.5f, 0, true);
    EXPECT_EQ(run.status, 1);
    // The callback sets the cancel byte during the first report, so a second report would mean the
    // engine went on without looking at it.
    EXPECT_EQ(run.progress.size(), 1u);
    EXPECT_TRUE(contains(run.log, "Cancelled\n"));
    EXPECT_TRUE(untouched(run.dst));
}

TEST(InpaintImage, IslandFillerContinuesTheSceneAndKeepsEverythingElse)
{
    Picture picture = landscape();
    // Pixels that may be neither filled nor copied, next to the hole.
    picture.at(48, 40)[3] = 1.0f;
    picture.at(66, 50)[3] = 1.0f;
    // Copied before the run, so the comparison below does not depend on what the call does to the
    // picture's own buffer.
    const Picture input = picture;
    const EraseRun run = erase(picture, 0.5f);
    ASSERT_EQ(run.status, 0) << run.log;

    // Progress only grows, never passes 100 and ends there.
    ASSERT_FALSE(run.progress.empty());
    for (std::size_t i = 1; i < run.progress.size(); ++i)
        EXPECT_LE(run.progress[i - 1], run.progress[i]);
    EXPECT_EQ(run.progress.back(), 100.0);
    EXPECT_LE(*std::max_element(run.progress.begin(), run.progress.end()), 100.0);

    // Box 50..64 x 34..55 plus margins of 50, clipped: window x 0..114, y 0..89.
    int sky = 0, skyLike = 0, field = 0, fieldLike = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            const float* in = input.rgba.data() + (static_cast<std::size_t>(y) * 120 + x) * 4;
            const float* out = run.dst.data() + (static_cast<std::size_t>(y) * 120 + x) * 4;
            ASSERT_EQ(out[3], 255.0f);
            const bool inWindow = x < 115;
            const bool forbidden = in[3] == 1.0f;
            if (!inWindow || forbidden) {
                ASSERT_EQ(std::vector<float>(out, out + 3), std::vector<float>(in, in + 3)) << x << "," << y;
                continue;
            }
            // Known pixels inside the window are not compared, because this method may blend its
            // patches into them.
            if (in[3] != 0.0f)
                continue;
            // Rows 42 to 47 are left out, since so close to the horizon either texture is a fair
            // result. That leaves rows 34 to 41 and 48 to 55, 8 rows of 15 pixels on each side.
            if (y < 42) {
                ++sky;
                skyLike += out[2] > out[1] && out[1] > out[0];
            } else if (y >= 48) {
                ++field;
                fieldLike += out[1] > out[0] && out[0] > out[2];
            }
        }
    }
    ASSERT_EQ(sky, 15 * 8);
    ASSERT_EQ(field, 15 * 8);
    // Nine tenths of 120 is 108, so up to 12 pixels per side may miss the colour order.
    EXPECT_GE(skyLike, sky * 9 / 10);
    EXPECT_GE(fieldLike, field * 9 / 10);
}

TEST(InpaintImage, ResultIsTheSameForOneAndManyThreads)
{
    Picture picture = landscape();
    std::vector<float> reference;
    for (int threads : {1, 32}) {
        // Sets an upper limit on parallelism for as long as the object lives, here one pass of the
        // loop. The first pass supplies the reference for the second.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const EraseRun run = erase(picture, 1.0f);
        ASSERT_EQ(run.status, 0);
        if (reference.empty())
            reference = run.dst;
        else
            EXPECT_TRUE(run.dst == reference) << "output differs with " << threads << " threads";
    }
}

namespace {

// The log with every elapsed time replaced by "T".
std::string withoutTimes(const std::string& log)
{
    // Keeps the label and replaces just the number, so a missing or misspelt timing line still
    // fails the comparison.
    static const std::regex time("(Finalize time|Time): [0-9.]+ ms");
    return std::regex_replace(log, time, "$1: T ms");
}

// A flat 60 x 40 picture with a 10 x 8 hole in the middle: the window is the whole frame and
// the pyramid has five levels, 60x40, 30x20, 15x10, 7x5 and 3x2.
Picture pictureWithMiddleHole()
{
    Picture picture(60, 40);
    picture.mark(25, 16, 35, 24, 0.0f);
    return picture;
}

} // namespace

TEST(InpaintImage, PatchMatchLogsEveryStageOfItsRun)
{
    struct Case
    {
        int method;
        float quality;
        // Index 0 is the 3x2 level. On the 60x40 level a twentieth of 40 is 2, which cuts the
        // scheduled 4 or 5 to 2 but leaves the 1 of quality 0 alone; 20 / 20 gives 1, and smaller
        // levels are raised to 1.
        int radiusCoarsestFirst[5];
    };
    // The schedule's radii (4 at precision 0.5; 5 to 1 at 0; 2 to 5 at 1), each limited to a
    // twentieth of its level's shorter side but at least 1: on levels this small, 1 to 2.
    const Case cases[] = {
        {1, 0.5f, {1, 1, 1, 1, 2}},
        {2, 0.5f, {1, 1, 1, 1, 2}},
        {1, 0.0f, {1, 1, 1, 1, 1}},
        {2, 1.0f, {1, 1, 1, 1, 2}},
    };
    const char* const sizes[5] = {"3x2", "7x5", "15x10", "30x20", "60x40"};
    const char* const loops[5] = {
        "EM loop (em = 10, nnf = 7) : 10 9 8 7 6 5 4 3 2 1 \n",
        "EM loop (em = 10, nnf = 7) : 10 9 8 7 6 5 4 3 2 1 \n",
        "EM loop (em = 7, nnf = 5) : 7 6 5 4 3 2 1 \n",
        "EM loop (em = 4, nnf = 3) : 4 3 2 1 \n",
        "EM loop (em = 1, nnf = 1) : 1 \n",
    };
    // Seeding plus 2 x nnf passes per EM iteration on every level:
    // 6 x 141 + 35 x 141 + 150 x 71 + 600 x 25 + 2400 x 3.
    const std::string units = "38631";
    // A level's factor is 1 + em x 2 x nnf, for example 1 + 10 x 2 x 7 = 141. The products 846 +
    // 4935 + 10650 + 15000 + 7200 make 38631. The log must show this both as the planned maximum
    // and as the final count.
    for (const Case& c : cases) {
        // The log counts methods from 1, so method 1 appears as 2.
        std::string expected = "Method: " + std::to_string(c.method + 1) +
                               " window: [60x40]\n"
                               "inpaint started\n"
                               "build pyramid of images...\n"
                               "60x40\n30x20\n15x10\n7x5\n3x2\n"
                               "0.048691 MB\n" // 3191 pixel records of 16 bytes
                               "PROGRESS CALC BEGIN\n"
                               "PROGRESS CALC END\n"
                               "PROGRESS MAX: " + units + "\n";
        for (int i = 0; i < 5; ++i) {
            // The zoom halves from level to level: 16, 8, 4, 2, 1, the last being full size.
            expected += "\n*** Processing -  Zoom: " + std::to_string(16 >> i) + " ***\n";
            expected += "initialize NNF " + std::string(sizes[i]) + " (radius " +
                        std::to_string(c.radiusCoarsestFirst[i]) + ")...\n";
            expected += loops[i];
        }
        expected += "done\n"
                    "Finalize time: T ms\n"
                    "PROGRESS CUR: " + units + "\n"
                    "MaskedImages: 0\n"
                    "NNFs: 0\n"
                    "Time: T ms\n";

        Picture picture = pictureWithMiddleHole();
        const EraseRun run = erase(picture, c.quality, c.method);
        SCOPED_TRACE(testing::Message() << "method " << c.method << " quality " << c.quality);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(withoutTimes(run.log), expected);
    }
}

// Two separate holes have to be logged as two islands with their pixel counts, 2 x 2 = 4 and 5 x 5
// = 25. The buffer line is 2 x 2400 x 16 = 76800 bytes divided by 1048576.
TEST(InpaintImage, IslandFillerLogsItsBuffersAndIslands)
{
    Picture picture(60, 40);
    picture.mark(10, 10, 12, 12, 0.0f);
    picture.mark(30, 15, 35, 20, 0.0f);
    const EraseRun run = erase(picture, 0.5f, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(withoutTimes(run.log), "Method: 1 window: [60x40]\n"
                                     "Buffers memory: 0.073242Mb\n" // two maps of 16 bytes a pixel
                                     "area 1, inner 4\n"
                                     "area 2, inner 25\n"
                                     "MaskedImages: 0\n"
                                     "NNFs: 0\n"
                                     "Time: T ms\n");
}

TEST(InpaintImage, WritesNoLogWithoutItsSwitch)
{
    for (const char* value : {"", "0"}) {
        // Takes effect only if the engine looks at the variable again after start-up, as it was
        // set to 1 when this program loaded.
        setenv("KELVANE_ENGINE_LOG", value, 1);
        for (int method : {0, 1, 2}) {
            Picture picture = pictureWithMiddleHole();
            const EraseRun run = erase(picture, 0.5f, method);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.log, "") << "switch \"" << value << "\", method " << method;
        }
    }
    // Later tests in the same process read the log, so the switch goes back on. The checks above
    // are EXPECTs, which do not return early and skip this.
    setenv("KELVANE_ENGINE_LOG", "1", 1);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The address-space limit only works without a sanitizer's shadow memory.
TEST(InpaintImageDeathTest, RunningOutOfMemoryIsCannotFillNotACrash)
{
    // This style starts the test program afresh for the child instead of continuing in a fork of a
    // process that may already run worker threads. The memory limit and the exit stay in that
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A whole-frame window needs far more than the limit leaves.
            Picture picture(2000, 2000);
            picture.mark(1000, 1000, 1010, 1010, 0.0f);
            std::vector<float> dst(picture.rgba.size(), kUntouched);
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                // The first number is the total virtual size in pages, the quantity RLIMIT_AS
                // limits. The pictures are already allocated, so the limit leaves 16 MiB for the
                // engine, while 4,000,000 pixels at 16 bytes each would take 64,000,000 bytes.
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16u << 20);
            setrlimit(RLIMIT_AS, &limit);
            const int status = inpaint_image(picture.rgba.data(), dst.data(), picture.width, picture.height, 0, 1,
                                             1.0f, nullptr, [](double, void*) {}, nullptr);
            std::exit(status == 2 && untouched(dst) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif
