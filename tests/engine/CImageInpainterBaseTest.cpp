/*
 * Tests the run state that the inpainter base class keeps in static members: cancel flag, user
 * data and progress counters. The free functions for progress and cancelling take no engine and
 * work on this shared state, so the engine constructed last determines what they do. Tests
 * therefore construct an engine first and set the progress limits afterwards.
 */
#include "engine/CImageInpainterBase.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class TestInpainter : public CImageInpainterBase
{
public:
    using CImageInpainterBase::CImageInpainterBase;
    MaskedImagePtr inpaint() override { return getImage(); }
    MaskedImagePtr createImage(int width, int height) override
    {
        // One image holds the frames one below another: a window height of 3 with 2 frames gives 6
        // rows.
        return MaskedImagePtr(new MaskedImage(width, height * frames_));
    }
};

std::vector<double> reports;

void record(double percent, void* user)
{
    // Counting through the user pointer shows that the pointer given to the constructor reaches
    // the callback.
    reports.push_back(percent);
    ++*static_cast<int*>(user);
}

} // namespace

TEST(CImageInpainterBase, ConstructionResetsTheRunState)
{
    // A stale value, so that the reset to 0 can be seen.
    CImageInpainterBase::progress_curr = 77;
    unsigned char cancel = 0;
    int calls = 0;
    TestInpainter engine(10, 8, 4, 3, 2, &cancel, record, &calls);
    EXPECT_EQ(CImageInpainterBase::cancel_flag, &cancel);
    EXPECT_EQ(CImageInpainterBase::user_data, &calls);
    EXPECT_EQ(CImageInpainterBase::progress_curr, 0u);
    EXPECT_EQ(engine.quality(), CImageInpainterBase::QUALITY_MEDIUM);

    const int before = MaskedImage::instances;
    MaskedImagePtr image = engine.getImage();
    EXPECT_EQ(image->width(), 4);
    EXPECT_EQ(image->height(), 6); // windows of both frames stacked
    EXPECT_EQ(Loki::GetImpl(engine.getImage()), Loki::GetImpl(image));
    engine.dropImage();
    // The engine has let go of its image, but the local pointer still keeps it alive.
    EXPECT_EQ(MaskedImage::instances, before + 1);
    image = MaskedImagePtr();
    EXPECT_EQ(MaskedImage::instances, before);
}

TEST(CImageInpainterBase, ProgressReportsCeilPercentEveryStepAndCaps)
{
    struct Case
    {
        unsigned long long max;
        std::vector<unsigned long long> steps;
        std::vector<double> expected;
    };
    // Percentages round up: 1 of 3 units is 33.3 and reports 34. With 5000 units the step is 5, so
    // 3 + 1 + 1 reports 0.1 percent as 1, the next 4 stay silent, and the total of 5009 is capped
    // at 100.
    const Case cases[] = {
        // Fewer than 1000 units: a report at every step.
        {3, {1, 1, 1, 1}, {34.0, 67.0, 100.0, 100.0}},
        // 5000 units: a report once 5 more units are done.
        {5000, {3, 1, 1, 4, 1, 4999}, {1.0, 1.0, 100.0}},
    };
    for (const Case& c : cases) {
        reports.clear();
        int calls = 0;
        TestInpainter engine(1, 1, 1, 1, 1, nullptr, record, &calls);
        CImageInpainterBase::progress_max = c.max;
        CImageInpainterBase::progress_step = c.max / 1000;
        for (unsigned long long units : c.steps)
            on_inpaint_progress_step(units);
        EXPECT_EQ(reports, c.expected) << "max " << c.max;
        EXPECT_EQ(calls, static_cast<int>(c.expected.size()));
    }
}

TEST(CImageInpainterBase, SetCancelByteThrowsAtTheNextStep)
{
    unsigned char cancel = 0;
    int calls = 0;
    TestInpainter engine(1, 1, 1, 1, 1, &cancel, record, &calls);
    CImageInpainterBase::progress_max = 10;
    EXPECT_NO_THROW(on_inpaint_progress_step(1));
    EXPECT_NO_THROW(throw_if_inpaint_cancelled());
    cancel = 1;
    EXPECT_THROW(throw_if_inpaint_cancelled(), CImageInpainterBase::ExceptionCancel);
    EXPECT_THROW(on_inpaint_progress_step(1), CImageInpainterBase::ExceptionCancel);

    // The new engine replaces the shared flag with null, so the byte that is still 1 no longer
    // counts.
    TestInpainter noFlag(1, 1, 1, 1, 1, nullptr, record, &calls);
    EXPECT_NO_THROW(throw_if_inpaint_cancelled());
}
