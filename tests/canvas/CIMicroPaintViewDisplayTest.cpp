#include "PaintCanvasFakes.h"

#include "platform/foundation/Bundle.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

class CountingHistogram : public PaintCanvasHistogram
{
public:
    void setCIImage(const ci::Image& image) override { images.push_back(image); }
    std::vector<ci::Image> images;
};

class PaintCanvasDisplayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        content = std::make_unique<View>(Rect(0, 0, 1063, 722));
        auto red = makeImage(64, 64, [](int, int) { return std::array<std::uint8_t, 4>{255, 220, 10, 10}; });
        canvas = CIMicroPaintView::create(Rect(0, 0, 800, 700), red);
        ASSERT_TRUE(canvas);
        content->addSubview(canvas.get());
        canvas->setUndoManager(&undo);
        canvas->viewBoundsDidChange(canvas->bounds());
        canvas->zoomToFitRectAnimated(Rect(), false);
    }

    void TearDown() override
    {
        settle(canvas.get());
        canvas.reset();
        finishTurn();
    }

    std::unique_ptr<View> content;
    UndoManager undo;
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasDisplayTest, TheSurfaceDrawsTheImage)
{
    const QImage shot = canvas->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_NEAR(middle.red(), 220, 3);
    EXPECT_NEAR(middle.green(), 10, 3);
}

TEST_F(PaintCanvasDisplayTest, CompareViewShowsTheBeforeImageUntilHidden)
{
    auto before = makeGradient(64, 64);
    canvas->initializeAdvancedCompareCIImageWithImage(before);
    const ci::Image composition = canvas->displayedImage();
    canvas->showCompareView();
    EXPECT_NE(canvas->displayedImage(), composition);
    EXPECT_EQ(canvas->displayedImage().extent(), Rect(0, 0, 64, 64));
    canvas->hideCompareView();
    EXPECT_NE(canvas->displayedImage(), ci::Image());
    canvas->initializeAdvancedCompareCIImageWithImage(nullptr);
    canvas->showCompareView();
    EXPECT_TRUE(canvas->displayedImage().isNull());
}

TEST_F(PaintCanvasDisplayTest, TheHistogramFollowsEveryRedraw)
{
    CountingHistogram histogram;
    canvas->setHistogram(&histogram);
    ASSERT_EQ(histogram.images.size(), 1u);
    canvas->setMode(PaintModeAdjust);
    const std::size_t afterMode = histogram.images.size();
    canvas->setExposure(0.4);
    EXPECT_GT(histogram.images.size(), afterMode);
    canvas->setHistogram(nullptr);
    canvas->setExposure(0.2);
    EXPECT_GT(histogram.images.size(), afterMode);
}

} // namespace
