/*
 * Checks progress sheets on windows, the spinner shown on them and a separate progress bar. The
 * sheet tests use static functions that keep the busy windows and their sheets in lists shared by
 * the whole process, so each test must leave them empty for the next. Spinner and bar are built
 * directly, and their geometry and pixels are compared with worked-out values.
 */
#include "kit/NGProgressBar.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKProgress.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Progress : public ::testing::Test
{
protected:
    void SetUp() override { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }
    // The lists of windows and sheets outlive the fixture, so an entry left by a failed check
    // would point to a destroyed window. Ending a window that has no sheet does nothing, so both
    // are ended regardless.
    void TearDown() override
    {
        for (Window* window : {&first, &second})
            TKProgress::endProgressForWindow(window);
    }

    Window first{Rect(100, 100, 600, 400)};
    Window second{Rect(200, 200, 600, 400)};
};

// Returns the first direct subview of the given type, or null if there is none. It does not look
// into nested views, and callers must check the result.
template <class T>
T* find(Window* sheet)
{
    for (View* view : sheet->contentView()->subviews())
        if (auto* found = dynamic_cast<T*>(view))
            return found;
    return nullptr;
}

TEST_F(Progress, BeginningTwiceShowsOneSheetAndOneEndRemovesIt)
{
    TKProgress::beginProgressForWindow(&first);
    // Begins are not counted: a second one for the same window adds no sheet, and a single end
    // takes the sheet away.
    TKProgress::beginProgressForWindow(&first);
    ASSERT_EQ(TKProgress::windows(), std::vector<Window*>{&first});
    ASSERT_EQ(TKProgress::sheets().size(), 1u);
    EXPECT_EQ(first.attachedSheet(), TKProgress::sheets().front());
    EXPECT_TRUE(TKProgress::isProgressActive(&first));

    TKProgress::endProgressForWindow(&first);
    EXPECT_FALSE(TKProgress::isProgressActive(&first));
    EXPECT_EQ(first.attachedSheet(), nullptr);
    EXPECT_TRUE(TKProgress::windows().empty());
}

TEST_F(Progress, SheetsOnTwoWindowsAreIndependent)
{
    TKProgress::beginProgressForWindow(&first);
    TKProgress::beginProgressForWindow(&second);
    // Sheets are listed in the order they were begun. This one is fetched before the first ends,
    // which moves it from index 1 to the front.
    Window* secondSheet = TKProgress::sheets().at(1);
    TKProgress::endProgressForWindow(&first);
    EXPECT_FALSE(TKProgress::isProgressActive(&first));
    ASSERT_TRUE(TKProgress::isProgressActive(&second));
    EXPECT_EQ(TKProgress::sheets(), std::vector<Window*>{secondSheet});
    EXPECT_EQ(second.attachedSheet(), secondSheet);
    TKProgress::endProgressForWindow(&second);
    EXPECT_EQ(second.attachedSheet(), nullptr);
    EXPECT_TRUE(TKProgress::sheets().empty());
}

TEST_F(Progress, EndingAWindowWithoutASheetChangesNothing)
{
    TKProgress::endProgressForWindow(&first); // before any begin
    EXPECT_TRUE(TKProgress::windows().empty());
    TKProgress::beginProgressForWindow(&second);
    TKProgress::endProgressForWindow(&first);
    EXPECT_TRUE(TKProgress::isProgressActive(&second));
    EXPECT_EQ(TKProgress::windows(), std::vector<Window*>{&second});
    TKProgress::endProgressForWindow(&second);
    TKProgress::endProgressForWindow(&second); // after all ends
    EXPECT_TRUE(TKProgress::windows().empty());
}

TEST_F(Progress, TitleIsLocalisedAndSpinnerAndTextAreCentredTogether)
{
    TKProgress::beginProgressForWindowTitle(&first, std::string("Ok"));
    Window* sheet = TKProgress::sheets().front();
    auto* spinner = find<TKSpinner>(sheet);
    auto* label = find<TKAttributedTextField>(sheet);
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(label, nullptr);
    // The title is used as a key for the localised text: "Ok" goes in and "OK" is shown.
    EXPECT_EQ(label->stringValue(), "OK");
    const double s = spinner->frame().size.width;
    // Spinner, a gap of 7 and the text are centred as one group. The spinner then sits 4 to the
    // right of the group's start, and the label follows the spinner's real position, not the
    // computed one.
    const double group = label->textSize().width + s + 7;
    const double x0 = std::round(sheet->frame().size.width / 2 - group / 2);
    EXPECT_NEAR(spinner->frame().origin.x, x0 + 4, 0.5);
    EXPECT_EQ(label->frame().origin.x, spinner->frame().origin.x + s + 7);

    TKProgress::beginProgressForWindow(&second);
    EXPECT_EQ(find<TKAttributedTextField>(TKProgress::sheets().at(1))->stringValue(), "Please wait...")
        << "no title keeps the default text";
}

TEST(Spinner, PlaysElevenFramesCentredInTheView)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    TKSpinner spinner(Rect(0, 0, 41, 40));
    Layer* frames = spinner.animationLayer();
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->isAnimating());
    const Size frameSize = Picture::imageNamed("spinner10")->size();
    EXPECT_EQ(frames->frame().size.width, frameSize.width);
    // The difference is rounded before it is halved, so an odd difference gives an origin on a
    // half point.
    EXPECT_EQ(frames->frame().origin.x, std::round(41 - frameSize.width) * 0.5);
    EXPECT_EQ(frames->frame().origin.y, std::round(40 - frameSize.height) * 0.5);
    EXPECT_EQ(spinner.layer()->zPosition(), 1);

    frames->setAnimationTime(0.0);
    EXPECT_EQ(frames->presentationContents(), Picture::imageNamed("spinner00"));
    // The pictures are numbered 00 to 10, which makes eleven; near the end of the first second the
    // last one shows.
    frames->setAnimationTime(0.99);
    EXPECT_EQ(frames->presentationContents(), Picture::imageNamed("spinner10"));
}

TEST(ProgressBar, FillWidthFollowsTheValue)
{
    struct Case
    {
        double min, max, value, width;
    };
    // The width is (value - min) / (max - min) x 300, kept within 0 to 300, and a fill that is not
    // empty is at least 23 wide. For 20 to 120 at 70 that is 50 / 100 x 300 = 150. An empty range
    // has nothing to divide by, so it is either full or empty.
    const Case cases[] = {
        {0, 100, 0, 0},      // no progress, no fill
        {0, 100, -5, 0},     //
        {0, 100, 1, 23},     // 3 points computed, 23 at least
        {0, 100, 50, 150},   //
        {0, 100, 100, 300},  //
        {0, 100, 120, 300},  // beyond the range: full
        {10, 10, 11, 300},   // empty range: full above the minimum
        {10, 10, 10, 0},     //
        {20, 120, 70, 150},  // measured from the minimum
    };
    for (const Case& c : cases) {
        NGProgressBar bar(Rect(0, 0, 300, 12));
        bar.setMinValue(c.min);
        bar.setMaxValue(c.max);
        bar.setDoubleValue(c.value);
        EXPECT_EQ(bar.fillWidth(), c.width) << c.min << ".." << c.max << " at " << c.value;
    }
}

TEST(ProgressBar, DrawsTheFillOverTheTrack)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    NGProgressBar bar(Rect(0, 0, 300, 12));
    EXPECT_EQ(bar.minValue(), 0);
    EXPECT_EQ(bar.maxValue(), 100);
    // Cleared first, so the flag checked below can only come from setDoubleValue().
    bar.setNeedsDisplay(false);
    bar.setDoubleValue(50);
    EXPECT_TRUE(bar.needsDisplay());
    QImage image(300, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        GraphicsContext::setUpPainter(painter, 12, false);
        GraphicsContext context(painter);
        bar.drawRect(bar.bounds());
    }
    EXPECT_GT(qAlpha(image.pixel(200, 6)), 0) << "the track";
    // At 50 the fill ends at x 150, so 75 lies on it and 225 on the bare track.
    EXPECT_NE(image.pixel(75, 6), image.pixel(225, 6)) << "fill on the left half only";
}

} // namespace
