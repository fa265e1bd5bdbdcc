/*
 * Checks the pixels the canvas puts on screen and the work it does to get them there. The fixture
 * places a canvas inside a content view, reports its visible bounds and zooms to fit; tests then
 * edit, call settle to let the display catch up, and grab the widget. Events count y upwards from
 * the bottom while grabbed images count rows from the top, so the tests convert between the two.
 * The histogram and tile tests look at how often work is done as well as at its result.
 */
#include "PaintCanvasFakes.h"

#include "platform/foundation/Bundle.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Keeps each image it is sent, so a test can count updates and look at the latest one.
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
        // The content view gets a plain pointer while the fixture keeps ownership. The canvas
        // therefore has to be destroyed before its parent, which TearDown and the member order
        // both ensure.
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

TEST_F(PaintCanvasDisplayTest, TheSurfaceDrawsTheImageUpright)
{
    // Red above, blue below, a green corner at the top left (bitmaps keep their top row first).
    canvas->applyNewImage(makeImage(64, 64, [](int x, int y) {
        if (x < 8 && y < 8)
            return std::array<std::uint8_t, 4>{255, 10, 230, 10};
        return y < 32 ? std::array<std::uint8_t, 4>{255, 220, 10, 10} : std::array<std::uint8_t, 4>{255, 10, 10, 220};
    }));
    canvas->zoomToFitRectAnimated(Rect(), false);
    settle(canvas.get());
    const QImage shot = canvas->grab().toImage();
    // Zooming to fit does not enlarge: a 64-pixel image in an 800 x 700 canvas stays at 64 points,
    // so grabbed pixels match image pixels one to one.
    ASSERT_EQ(shot.size(), QSize(64, 64));
    // Allows three levels per channel, since colour conversion may round.
    const auto near = [](QColor c, int r, int g, int b) {
        return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3;
    };
    EXPECT_TRUE(near(shot.pixelColor(2, 2), 10, 230, 10)) << shot.pixelColor(2, 2).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(60, 2), 220, 10, 10));
    EXPECT_TRUE(near(shot.pixelColor(2, 61), 10, 10, 220));
    EXPECT_TRUE(near(shot.pixelColor(60, 61), 10, 10, 220));

    // A click lands where it is seen: on the blue lower half, near the right edge.
    canvas->setBrushSize(6);
    // The press is 12 points above the bottom edge, which is row 64 - 12 = 52 of the grab and so
    // in the blue half.
    const Point origin = canvas->frame().origin;
    canvas->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {origin.x + 50, origin.y + 12}));
    canvas->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {origin.x + 50, origin.y + 12}));
    settle(canvas.get());
    const QImage painted = canvas->grab().toImage();
    const QColor dab = painted.pixelColor(50, 64 - 12);
    EXPECT_GT(dab.red(), 100) << dab.name().toStdString(); // the red selection overlay
    // Row 12 is where the dab would appear if y were flipped; it must still be plain red.
    EXPECT_TRUE(near(painted.pixelColor(50, 12), 220, 10, 10));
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
    // Without a before image the compare view shows a null image and does not fall back to the
    // composition.
    canvas->initializeAdvancedCompareCIImageWithImage(nullptr);
    canvas->showCompareView();
    EXPECT_TRUE(canvas->displayedImage().isNull());
}

TEST_F(PaintCanvasDisplayTest, TheHistogramFollowsEveryRedraw)
{
    CountingHistogram histogram;
    canvas->setHistogram(&histogram);
    settle(canvas.get());
    // Attaching a histogram is enough to get one image, before anything is edited.
    ASSERT_EQ(histogram.images.size(), 1u);
    EXPECT_EQ(histogram.images.front().extent(), Rect(0, 0, 64, 64)); // measured small, from rendered pixels

    // Ticks in quick succession are coalesced: the histogram gets the first and the latest.
    canvas->setMode(PaintModeAdjust);
    for (const double exposure : {0.1, 0.2, 0.3, 0.4})
        canvas->setExposure(exposure);
    settle(canvas.get());
    // One image from attaching plus two for the four exposure steps, the first and the latest.
    EXPECT_EQ(histogram.images.size(), 3u);
    // The count alone would not show which step came last, so a pixel of the last histogram image
    // is compared with what the canvas shows now, at exposure 0.4.
    EXPECT_EQ(ci::Context().createBitmapFromRect(histogram.images.back(), Rect(0, 0, 1, 1))->row(0)[1],
              ci::Context().createBitmapFromRect(canvas->currentZoomedCIImage(false), Rect(0, 0, 1, 1))->row(0)[1]);
    // The histogram is a local that dies before the canvas, so it is detached here; the unchanged
    // count shows that later redraws no longer reach it.
    canvas->setHistogram(nullptr);
    canvas->setExposure(0.2);
    settle(canvas.get());
    EXPECT_EQ(histogram.images.size(), 3u);
}

TEST_F(PaintCanvasDisplayTest, ADabRendersOnlyTheTilesUnderIt)
{
    // 1024 × 768 at one point a pixel: twelve tiles of 256.
    settle(canvas.get());
    // The old canvas is a child of the old content view, so it is settled and destroyed before
    // that view is replaced.
    canvas.reset();
    content = std::make_unique<View>(Rect(0, 0, 1400, 900));
    canvas = CIMicroPaintView::create(Rect(0, 0, 1100, 800), makeGradient(1024, 768));
    ASSERT_TRUE(canvas);
    content->addSubview(canvas.get());
    canvas->setUndoManager(&undo);
    canvas->viewBoundsDidChange(canvas->bounds());
    canvas->zoomToFitRectAnimated(Rect(), false);
    // The tile count only holds at this scale: 1024 / 256 = 4 columns by 768 / 256 = 3 rows.
    ASSERT_EQ(canvas->scale(), 1.0);
    ASSERT_EQ(canvas->frame().size, (Size{1024, 768}));
    settle(canvas.get());
    // The baseline must be taken with all tiles drawn, otherwise leftover tiles would be counted
    // as the dab's work.
    ASSERT_TRUE(canvas->isDisplayComplete());
    const QImage before = canvas->grab().toImage();
    const auto rendered = canvas->tilesRendered();

    canvas->setBrushSize(10);
    const Point origin = canvas->frame().origin;
    // A 10-point brush at x 100 and y 700 covers about 95 to 105 by 695 to 705, well inside one
    // tile. The button stays down, so the update is measured during the stroke.
    canvas->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {origin.x + 100, origin.y + 700}));
    settle(canvas.get());
    EXPECT_EQ(canvas->tilesRendered() - rendered, 1u); // the tile under the dab, nothing else
    EXPECT_TRUE(canvas->isDisplayComplete());
    const QImage after = canvas->grab().toImage();
    EXPECT_GT(after.pixelColor(100, 768 - 700).red(), before.pixelColor(100, 768 - 700).red()); // the overlay
    // The same pixels (the view grabbed as opaque or not).
    EXPECT_EQ(after.copy(600, 300, 300, 300).convertToFormat(QImage::Format_RGB32),
              before.copy(600, 300, 300, 300).convertToFormat(QImage::Format_RGB32));
    // Ends the stroke only after the measurements, so its closing work can't affect the tile
    // count.
    canvas->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {origin.x + 100, origin.y + 700}));
}

} // namespace
