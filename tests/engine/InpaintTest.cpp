/*
 * Tests the Inpaint engine below the public entry: its per-level schedule, its voting step on tiny
 * hand-made fields, and whole runs started through fill. That helper turns a scene frame into the
 * engine's work image, runs it and copies the pixels out, while a ProgressLog serves as both
 * progress receiver and cancel source. The progress and instance counters and the random generator
 * are global, so they carry over between runs and are read, or reset, around them. The last test
 * goes through inpaint_image with methods 1 and 2 and judges the picture itself.
 */
#include "engine/Inpaint.h"
#include "engine/inpaint_image.h"

#include "engine/SceneFrames.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The engine's log lines are read here; it writes them only with its switch on.
[[maybe_unused]] const bool kEngineLogOn = setenv("KELVANE_ENGINE_LOG", "1", 1) == 0;

// Progress reports of one run; can set the cancel byte after a number of reports.
struct ProgressLog
{
    std::vector<double> percents;
    // The engine's global work counter as it stood at each report. Comparing it with the counter
    // after the run shows whether work continued past the last report.
    std::vector<unsigned long long> unitsAtReport;
    unsigned char cancel = 0;
    // Negative means that the run is not cancelled.
    int cancelAfter = -1;

    // Static because the engine takes a plain function pointer; the log arrives through user and
    // has to outlive the run.
    static void callback(double percent, void* user)
    {
        auto* log = static_cast<ProgressLog*>(user);
        log->percents.push_back(percent);
        log->unitsAtReport.push_back(CImageInpainterBase::progress_curr);
        // The current report is already stored, so a value of 5 sets the byte during the fifth
        // report.
        if (log->cancelAfter >= 0 && static_cast<int>(log->percents.size()) >= log->cancelAfter)
            log->cancel = 1;
    }
};

// Runs the filler on the whole frame as the entry does: the frame's alpha codes
// become mask codes and gradients are set before the fill.
std::vector<MaskedImage::pixel_t> fill(const scene::Frame& frame, float widening, float quality, ProgressLog& log)
{
    // The engine gets the addresses of the log and its cancel byte, so a report made during the
    // run can stop that same run.
    Inpaint engine(frame.width, frame.height, frame.width, frame.height, 1, &log.cancel, &ProgressLog::callback,
                   &log);
    engine.set_params(4, true, widening);
    engine.setQuality(quality);
    MaskedImagePtr work = engine.getImage();
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const float* p = frame.pixel(x, y);
            MaskedImage::pixel_t& q = work->at(x, y);
            q.red = p[0];
            q.green = p[1];
            q.blue = p[2];
            // An alpha that is neither the fill code nor the forbidden code counts as a known
            // pixel that may be copied from.
            q.mask = p[3] == scene::kFillAlpha        ? MaskedImage::MASKED
                     : p[3] == scene::kForbiddenAlpha ? MaskedImage::FORBIDDEN
                                                      : MaskedImage::CLEAR;
        }
    }
    // The loop above does not set the gradient fields, so this has to come after it, once colours
    // and codes are in place.
    work->setGradients();
    // Lets go of this function's handle, so that it does not keep the work image alive during the
    // run.
    work = MaskedImagePtr();
    const MaskedImagePtr result = engine.inpaint();
    // The pixels are copied because the engine and the result are released on return. This lets
    // the tests expect zero live images once fill is over.
    return std::vector<MaskedImage::pixel_t>(result->data(), result->data() + frame.width * frame.height);
}

bool samePixels(const std::vector<MaskedImage::pixel_t>& a, const std::vector<MaskedImage::pixel_t>& b)
{
    // Compares gradients and mask codes along with the colours, bit for bit. Checking the sizes
    // first keeps memcmp inside both buffers.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MaskedImage::pixel_t)) == 0;
}

scene::Frame smallScene()
{
    scene::Frame frame = scene::landscape(96, 72);
    scene::addObject(frame, 50.0f, 40.0f, 0.05);
    return frame;
}

} // namespace

// Level 0 is the finest, while the table lists the coarsest first, hence 4 - i. Quality 0 shrinks
// the patch from 5 to 1 towards full size, 0.5 keeps it at 4, and 1 grows it from 2 to 5.
TEST(InpaintSchedule, PatchRadiusPerLevelFollowsQuality)
{
    struct Case
    {
        float quality;
        int coarsestToFinest[5];
    };
    const Case cases[] = {
        {0.0f, {5, 4, 3, 2, 1}},
        {0.5f, {4, 4, 4, 4, 4}},
        {1.0f, {2, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Inpaint::levelRadius(4, c.quality, 4 - i, 5), c.coarsestToFinest[i])
                << "quality " << c.quality << " level " << 4 - i;
    }
    // One level: the finest level's rule.
    EXPECT_EQ(Inpaint::levelRadius(4, 0.0f, 0, 1), 1);
    // A lone level is both coarsest and finest, so these values show which rule wins: at quality 1
    // the result is 5 and not the coarsest level's 2.
    EXPECT_EQ(Inpaint::levelRadius(4, 0.5f, 0, 1), 4);
    EXPECT_EQ(Inpaint::levelRadius(4, 1.0f, 0, 1), 5);
}

// The tables follow 1 + 3 x level, capped at 10, and 1 + 2 x level, capped at 7. Level 3 reaches
// both caps exactly, and level 4 would give 13 and 9 without them.
TEST(InpaintSchedule, IterationsGrowTowardsCoarseLevels)
{
    const int em[] = {1, 4, 7, 10, 10};
    const int nnf[] = {1, 3, 5, 7, 7};
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(Inpaint::emIterations(level), em[level]) << level;
        EXPECT_EQ(Inpaint::nnfIterations(level), nnf[level]) << level;
    }
}

// The result is an upper limit and not the final width, which is why a window of 800 still gets
// 1024.
TEST(InpaintSchedule, WorkingWidthIsCappedUpToMediumQuality)
{
    EXPECT_EQ(Inpaint::workingWidth(3000, 0.0f), 1024);
    EXPECT_EQ(Inpaint::workingWidth(3000, 0.5f), 1024);
    EXPECT_EQ(Inpaint::workingWidth(3000, 1.0f), 3000);
    EXPECT_EQ(Inpaint::workingWidth(800, 0.5f), 1024); // narrower windows keep their width
}

// Gives each test a field, a source and a target small enough to work out the votes by hand. The
// first two numbers of a field entry are the source coordinates it points at.
class InpaintVote : public ::testing::Test
{
protected:
    // A 3 x 1 field over 3 x 1 images, every entry pointing at `source` pixel (1, 0).
    void SetUp() override
    {
        source_ = MaskedImageExtPtr(new MaskedImageExt(3, 1));
        target_ = MaskedImageExtPtr(new MaskedImageExt(3, 1));
        field_ = NNFPtr(new NNF(target_, source_, 0));
        for (int x = 0; x < 3; ++x)
            field_->at(x, 0) = {1, 0, 0};
    }
    void voteRadius0()
    {
        // A vote called directly needs neither progress nor cancellation, so both are null. With
        // radius 0 a pixel receives just the proposal of its own field entry.
        Inpaint engine(3, 1, 3, 1, 1, nullptr, nullptr, nullptr);
        engine.VoteForPixels(field_, target_, source_, false, 0);
    }

    MaskedImageExtPtr source_;
    MaskedImageExtPtr target_;
    NNFPtr field_;
};

TEST_F(InpaintVote, OnlyClearSourcesInsideTheImageVote)
{
    for (int code : {MaskedImage::MASKED, MaskedImage::FORBIDDEN, MaskedImage::PROCESSED}) {
        source_->at(1, 0) = {200.0f, 100.0f, 50.0f, 0, 0, static_cast<uint8_t>(code), 0};
        // Set again on each pass, so a vote wrongly accepted for one code cannot affect the check
        // of the next.
        target_->at(0, 0) = {7.0f, 8.0f, 9.0f, 0, 0, MaskedImage::MASKED, 0};
        voteRadius0();
        EXPECT_EQ(target_->at(0, 0).red, 7.0f) << code;
        EXPECT_EQ(target_->at(0, 0).mask, MaskedImage::MASKED) << code;
    }
    // Outside the source: the pixel keeps its colour and code.
    field_->at(0, 0) = {5, 0, 0};
    // With the source pixel clear again, pixel 1 takes its 200, while pixel 0 points at x = 5 in
    // an image 3 wide and gets no vote.
    source_->at(1, 0).mask = MaskedImage::CLEAR;
    voteRadius0();
    EXPECT_EQ(target_->at(0, 0).red, 7.0f);
    EXPECT_EQ(target_->at(0, 0).mask, MaskedImage::MASKED);
    EXPECT_EQ(target_->at(1, 0).red, 200.0f);
    EXPECT_EQ(target_->at(1, 0).mask, MaskedImage::CLEAR);
}

TEST_F(InpaintVote, WrittenColoursAreTruncatedMeans)
{
    // Two neighbours vote with equal weight for 127 and 128.8: the mean 127.9 is stored as 127.
    source_->at(0, 0) = {127.0f, 10.0f, 0.0f, 10, 3, MaskedImage::CLEAR, 0};
    source_->at(1, 0) = {128.8f, 11.0f, 0.5f, 13, 4, MaskedImage::CLEAR, 0};
    field_->at(0, 0) = {0, 0, 0}; // neighbour (0, 0) proposes source (1, 0) for pixel (1, 0)
    field_->at(1, 0) = {9, 0, 0}; // outside: no vote
    field_->at(2, 0) = {1, 0, 0}; // proposes source (0, 0)
    target_->at(1, 0).mask = MaskedImage::MASKED;
    // Radius 1 lets both neighbours vote for pixel 1. Entry 0 points at source 0, and one step
    // right is source 1; entry 2 points at source 1, and one step left is source 0. Green then
    // averages 10.5 and is stored as 10, and blue averages 0.25 and is stored as 0.
    Inpaint engine(3, 1, 3, 1, 1, nullptr, nullptr, nullptr);
    engine.VoteForPixels(field_, target_, source_, false, 1);
    const MaskedImage::pixel_t& p = target_->at(1, 0);
    EXPECT_EQ(p.red, 127.0f);
    EXPECT_EQ(p.green, 10.0f);
    EXPECT_EQ(p.blue, 0.0f);
    EXPECT_EQ(p.grad_x, 11); // 11.5 truncated
    EXPECT_EQ(p.mask, MaskedImage::CLEAR);
}

TEST(InpaintRun, ProgressReaches100AndObjectsAreReleased)
{
    ProgressLog log;
    const scene::Frame frame = smallScene();
    fill(frame, 1.0f, 0.5f, log);
    ASSERT_FALSE(log.percents.empty());
    EXPECT_EQ(log.percents.back(), 100.0);
    for (std::size_t i = 1; i < log.percents.size(); ++i)
        EXPECT_LE(log.percents[i - 1], log.percents[i]);
    // Level 0's loop is the last work reported: the final vote adds nothing.
    EXPECT_EQ(CImageInpainterBase::progress_curr, CImageInpainterBase::progress_max);
    // The counters are zero only if the run released its pyramid images and fields as well as its
    // result.
    EXPECT_EQ(MaskedImage::instances, 0);
    EXPECT_EQ(NNF::instances, 0);
}

TEST(InpaintRun, CancellationIsNoticedAtTheReportingStep)
{
    ProgressLog log;
    log.cancelAfter = 5;
    const scene::Frame frame = smallScene();
    EXPECT_THROW(fill(frame, 1.0f, 0.5f, log), CImageInpainterBase::ExceptionCancel);
    // No further row was worked on after the report that set the byte.
    ASSERT_EQ(log.percents.size(), 5u);
    EXPECT_EQ(CImageInpainterBase::progress_curr, log.unitsAtReport.back());
    // Also covers the exception path: unwinding out of fill has to release everything the
    // interrupted run had created.
    EXPECT_EQ(MaskedImage::instances, 0);
    EXPECT_EQ(NNF::instances, 0);
}

TEST(InpaintRun, OutputDoesNotDependOnTheThreadCount)
{
    const scene::Frame frame = smallScene();
    for (float widening : {1.0f, 2.5f}) {
        std::vector<MaskedImage::pixel_t> results[2];
        const int threads[2] = {1, 32};
        for (int i = 0; i < 2; ++i) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads[i]);
            // The generator's state survives a run, so without the reset the second run would draw
            // other numbers and differ whatever the thread count.
            xorshf96_reset();
            ProgressLog log;
            results[i] = fill(frame, widening, 1.0f, log);
        }
        EXPECT_TRUE(samePixels(results[0], results[1])) << "widening " << widening;
    }
}

// Overwrites each alpha in a checker pattern of fill and forbidden pixels. That leaves no clear
// pixel to copy from, which has to end in an exception and not in an invented colour.
TEST(InpaintRun, WindowWithoutKnownPixelsCannotBeFilled)
{
    scene::Frame frame = scene::landscape(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            frame.pixel(x, y)[3] = (x + y) % 2 ? scene::kFillAlpha : scene::kForbiddenAlpha;
    ProgressLog log;
    EXPECT_THROW(fill(frame, 1.0f, 0.5f, log), CImageInpainterBase::ExceptionCannotInpaint);
    EXPECT_EQ(MaskedImage::instances, 0);
    EXPECT_EQ(NNF::instances, 0);
}

class InpaintImagePatchMatch : public ::testing::TestWithParam<int>
{
};

TEST_P(InpaintImagePatchMatch, RemovesTheObjectAndKeepsEverythingOutsideTheWindow)
{
    const int method = GetParam();
    scene::Frame frame = scene::landscape(160, 120);
    scene::addObject(frame, 100.0f, 85.0f, 0.03);
    std::vector<float> dst(frame.rgba.size(), -1.0f);
    unsigned char cancel = 0;
    ProgressLog log;
    testing::internal::CaptureStdout();
    const int status = inpaint_image(frame.rgba.data(), dst.data(), frame.width, frame.height, method, 1, 0.5f,
                                     &cancel, &ProgressLog::callback, &log);
    // Capturing ends before the first ASSERT, since an early return with the capture still open
    // would disturb the next test that starts one.
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("MaskedImages: 0\nNNFs: 0\n"), std::string::npos) << output;

    // The window: the hole's box with margins of max(box side, 50), clipped.
    int minX = frame.width, maxX = -1, minY = frame.height, maxY = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.pixel(x, y)[3] == scene::kFillAlpha) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // The side is maxX + 1 - minX because maxX is inclusive. A hole 20 wide gets a margin of 50,
    // and one 70 wide gets 70.
    const int marginX = std::max(maxX + 1 - minX, 50);
    const int marginY = std::max(maxY + 1 - minY, 50);

    int hole = 0, objectColoured = 0;
    double red = 0.0, green = 0.0, blue = 0.0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const float* in = frame.pixel(x, y);
            const float* out = dst.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
            ASSERT_EQ(out[3], 255.0f);
            // The lower edge is not tested: once the hole's last row is 69 or more, a margin of 50
            // reaches the frame's last row, 119. Moving the object up or enlarging the frame would
            // call for that test.
            const bool inWindow = x >= minX - marginX && x <= maxX + marginX && y >= minY - marginY;
            if (!inWindow) {
                ASSERT_TRUE(std::equal(in, in + 3, out)) << x << "," << y;
                continue;
            }
            if (in[3] != scene::kFillAlpha)
                continue;
            ++hole;
            // Strong red with little green counts as a leftover of the removed object.
            objectColoured += out[0] > 150.0f && out[1] < 80.0f;
            red += out[0];
            green += out[1];
            blue += out[2];
        }
    }
    // Also protects the averages below from a division by zero.
    ASSERT_GT(hole, 0);
    // Integer division: one leftover pixel is allowed per full hundred, and none in a hole of
    // fewer than 100 pixels.
    EXPECT_LE(objectColoured, hole / 100) << "of " << hole << " hole pixels";
    // The hole now looks like the ground around it.
    EXPECT_GT(green / hole, red / hole);
    EXPECT_GT(red / hole, blue / hole);
}

INSTANTIATE_TEST_SUITE_P(Methods, InpaintImagePatchMatch, ::testing::Values(1, 2));
