#include "PaintCanvasFakes.h"

#include "canvas/SampleCIView.h"
#include "canvas/TKCIDrawingImageView.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/ImageNode.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestColorProfiles.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

bool near(QColor c, int r, int g, int b, int tolerance = 3)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance
        && std::abs(c.blue() - b) <= tolerance;
}

ci::Image uniform(double r, double g, double b, Size size)
{
    return ci::Image::imageWithColor(r, g, b, 1).imageByCroppingToRect(Rect(0, 0, size.width, size.height));
}

// Renders only once the test opens it: a render that is still running when the test acts.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class GatedNode final : public ci::ImageNode
{
public:
    GatedNode(ci::Image input, Gate* gate) : ImageNode(input.extent(), std::nullopt), input_{input.node()}, gate_(gate) {}
    const std::vector<Ptr>& inputs() const override { return input_; }
    void render(const ci::BufferView& dest, const ci::RenderState& state) const override
    {
        gate_->wait();
        state.renderNode(*input_[0], dest);
    }

private:
    std::vector<Ptr> input_;
    Gate* gate_;
};

class SampleCIViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void TearDown() override
    {
        view.waitForTileRenders();
        finishTurn();
    }

    // Renders the tiles and draws the view as it is on screen (time passes, as in the event
    // loop: tiles held back while changes come fast start once they pause).
    QImage shown()
    {
        for (int i = 0; i < 5 || (!view.isDisplayComplete() && i < 200); ++i) {
            view.waitForTileRenders();
            finishTurn();
            QCoreApplication::processEvents();
            if (i >= 5)
                QThread::msleep(5);
        }
        return view.grab().toImage();
    }

    // The canvas's way in: a picture and its stand-in at once.
    class View : public SampleCIView
    {
    public:
        using SampleCIView::SampleCIView;
        using SampleCIView::setImagesDirtyRect;
    };
    View view{Rect(0, 0, 100, 80)};
};

TEST(SampleCIViewGeometryTest, TheSourceIsTheVisiblePartShortenedAtTheRightAndTopEdges)
{
    struct Case
    {
        const char* what;
        Rect visible, frame, real, extent, expected;
    };
    const std::vector<Case> cases{
        {"whole image at two points a pixel", {0, 0, 200, 160}, {0, 0, 200, 160}, {0, 0, 200, 160}, {0, 0, 100, 80},
         {0, 0, 100, 80}},
        {"the part the frame covers", {0, 0, 100, 100}, {0, 0, 100, 100}, {-50, -40, 200, 160}, {0, 0, 100, 80},
         {25, 20, 50, 50}},
        {"rounding past the right edge is cut a pixel at a time", {0, 0, 151, 60}, {0, 0, 151, 60}, {0, 0, 150, 120},
         {0, 0, 100, 80}, {0, 0, 100, 40}},
        {"and past the top edge", {0, 0, 60, 121}, {0, 0, 60, 121}, {0, 0, 150, 120}, {0, 0, 100, 80},
         {0, 0, 40, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SampleCIView::sourceRectForVisibleRect(c.visible, c.frame, c.real, c.extent), c.expected);
    }
}

TEST_F(SampleCIViewTest, FactorOneAnswersTheSameImage)
{
    const ci::Image image = uniform(0.2, 0.4, 0.6, {10, 10});
    EXPECT_EQ(SampleCIView::scaledImageFromImage(image, 1.0), image);
    EXPECT_EQ(SampleCIView::scaledImageFromImage(image, 2.0).extent(), Rect(0, 0, 20, 20));
    EXPECT_EQ(SampleCIView::defaultPixelFormat(), (std::vector<int>{73, 72, 8, 32, 96, 0}));
}

TEST_F(SampleCIViewTest, TheImageShownAgainAsksForNothing)
{
    const ci::Image image = uniform(0.8, 0.1, 0.1, {100, 80});
    view.setImage(image);
    EXPECT_TRUE(near(shown().pixelColor(50, 40), 204, 26, 26));
    const auto rendered = view.tilesRendered();
    view.setNeedsDisplay(false);
    view.setImage(image);
    EXPECT_FALSE(view.needsDisplay());
    shown();
    EXPECT_EQ(view.tilesRendered(), rendered);
    EXPECT_TRUE(view.isDisplayComplete());
}

// A change of the whole picture is on screen first from the stand-in (rendered on its own
// queue, never behind the main image's tiles), then from the main image.
TEST_F(SampleCIViewTest, AChangeShowsTheStandInFirstThenTheMainImage)
{
    view.setImagesDirtyRect(uniform(0.8, 0.1, 0.1, {100, 80}), uniform(0.5, 0.1, 0.1, {25, 20}),
                            ci::Image::infiniteRect());
    EXPECT_TRUE(near(shown().pixelColor(50, 40), 204, 26, 26));
    std::vector<SampleCIView::PaintRecord> paints;
    view.setPaintObserver([&paints](const SampleCIView::PaintRecord& record) { paints.push_back(record); });

    Gate gate;
    view.setImagesDirtyRect(ci::Image(std::make_shared<GatedNode>(uniform(0.1, 0.8, 0.1, {100, 80}), &gate)),
                            uniform(0.1, 0.1, 0.8, {25, 20}), ci::Image::infiniteRect());
    const std::uint64_t version = view.imageVersion();
    QImage first;
    for (int i = 0; i < 400 && !near(first.pixelColor(50, 40), 26, 26, 204); ++i) {
        QThread::msleep(5);
        finishTurn();
        first = view.grab().toImage();
    }
    EXPECT_TRUE(near(first.pixelColor(50, 40), 26, 26, 204)) << "the stand-in waited for the main image";
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.back().newestShown, version);
    EXPECT_TRUE(paints.back().covered);
    EXPECT_FALSE(paints.back().complete);

    gate.open();
    EXPECT_TRUE(near(shown().pixelColor(50, 40), 26, 204, 26));
    EXPECT_TRUE(paints.back().complete);
    EXPECT_EQ(paints.back().newestShown, version);
    view.setPaintObserver({});
}

// While the picture keeps changing (a slider dragged), a batch of the main image that has arrived
// whole is drawn over the stand-in's newer picture when it is at most a tenth of a second older,
// so the sharp picture keeps coming during the drag; an older one waits for its successor. After
// the series the last picture arrives whole.
TEST_F(SampleCIViewTest, DuringAFastSeriesOfChangesArrivedMainPicturesShowUnlessTooOld)
{
    for (const bool tooOld : {false, true}) {
        SCOPED_TRACE(tooOld ? "older than the lag" : "within the lag");
        Gate first, second;
        view.setImagesDirtyRect(ci::Image(std::make_shared<GatedNode>(uniform(0.1, 0.8, 0.1, {100, 80}), &first)),
                                uniform(0.1, 0.8, 0.5, {25, 20}), ci::Image::infiniteRect());
        if (tooOld)
            QThread::msleep(150);
        view.setImagesDirtyRect(ci::Image(std::make_shared<GatedNode>(uniform(0.8, 0.1, 0.1, {100, 80}), &second)),
                                uniform(0.1, 0.1, 0.8, {25, 20}), ci::Image::infiniteRect());
        QImage screen;
        for (int i = 0; i < 400 && !near(screen.pixelColor(50, 40), 26, 26, 204); ++i) {
            QThread::msleep(5);
            finishTurn();
            screen = view.grab().toImage();
        }
        ASSERT_TRUE(near(screen.pixelColor(50, 40), 26, 26, 204)) << "the newest stand-in";
        first.open();
        for (int i = 0; i < 400 && !near(screen.pixelColor(50, 40), 26, 204, 26); ++i) {
            QThread::msleep(5);
            finishTurn();
            screen = view.grab().toImage();
        }
        EXPECT_EQ(near(screen.pixelColor(50, 40), 26, 204, 26), !tooOld) << "the first main picture, arrived whole";
        second.open();
        EXPECT_TRUE(near(shown().pixelColor(50, 40), 204, 26, 26));
        EXPECT_TRUE(view.isDisplayComplete());
    }
}

// An opaque picture that covers the view is painted over nothing (what lies under the view is
// not painted); a translucent one lets the window show through. The stand-in, scaled up, keeps
// its colour to the very edge.
TEST_F(SampleCIViewTest, AnOpaquePictureCoveringTheViewHidesWhatLiesUnderIt)
{
    std::vector<std::uint8_t> blue;
    for (int i = 0; i < 25 * 20; ++i)
        blue.insert(blue.end(), {26, 26, 204, 255});
    Gate gate;
    view.setImagesDirtyRect(ci::Image(std::make_shared<GatedNode>(uniform(0.8, 0.1, 0.1, {100, 80}), &gate)),
                            ci::Image::imageWithBitmap(Bitmap::make(25, 20, PixelFormat::rgba8(), std::move(blue))),
                            ci::Image::infiniteRect());
    QImage screen;
    for (int i = 0; i < 400 && !near(screen.pixelColor(50, 40), 26, 26, 204); ++i) {
        QThread::msleep(5);
        finishTurn();
        screen = view.grab().toImage();
    }
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 79)})
        EXPECT_TRUE(near(screen.pixelColor(corner), 26, 26, 204, 1) && screen.pixelColor(corner).alpha() == 255)
            << corner.x() << "," << corner.y();
    gate.open();
    EXPECT_TRUE(near(shown().pixelColor(50, 40), 204, 26, 26));
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));

    view.setImage(ci::Image::imageWithColor(0.4, 0.05, 0.05, 0.5).imageByCroppingToRect(Rect(0, 0, 100, 80)));
    shown();
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
}

// Changes coalesce: the batch in flight finishes and its tiles are shown until newer ones
// replace them. Only a new grid (another zoom) drops the tiles still in flight.
TEST_F(SampleCIViewTest, ChangesCoalesceAndOnlyANewGridDropsTheTilesInFlight)
{
    Gate gate;
    view.setImage(ci::Image(std::make_shared<GatedNode>(uniform(0.8, 0.1, 0.1, {100, 80}), &gate)));
    view.setImage(uniform(0.1, 0.8, 0.1, {100, 80}));
    gate.open();
    view.waitForTileRenders();
    Dispatch::drainMainQueue(1);
    EXPECT_TRUE(near(view.grab().toImage().pixelColor(50, 40), 204, 26, 26)) << "the finished tiles were dropped";
    EXPECT_FALSE(view.isDisplayComplete());
    EXPECT_TRUE(near(shown().pixelColor(50, 40), 26, 204, 26));
    EXPECT_TRUE(view.isDisplayComplete());

    Gate zoomGate;
    view.setImage(ci::Image(std::make_shared<GatedNode>(uniform(0.1, 0.1, 0.8, {100, 80}), &zoomGate)));
    view.setFrame(Rect(0, 0, 200, 160)); // twice the zoom: a new grid
    zoomGate.open();
    view.waitForTileRenders();
    Dispatch::drainMainQueue(1);
    EXPECT_FALSE(near(view.grab().toImage().pixelColor(100, 80), 26, 26, 204)) << "a tile of the old grid was drawn";
    EXPECT_TRUE(near(shown().pixelColor(100, 80), 26, 26, 204));
    EXPECT_TRUE(view.isDisplayComplete());
}

// The tiles hold the image's numbers; what is painted is LittleCMS's transform of them into the
// monitor's profile, made again when the monitor's profile changes.
TEST_F(SampleCIViewTest, TilesArePaintedInTheMonitorsColours)
{
    using namespace testprofiles;
    const std::uint8_t patch[3] = {200, 80, 40};
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 100 * 80; ++i)
        pixels.insert(pixels.end(), {patch[0], patch[1], patch[2], 255});
    const auto bitmap =
        Bitmap::make(100, 80, PixelFormat::rgba8(), std::move(pixels), 0, ColorSpace::fromICCProfile(adobeRGB()));
    DisplayProfile::setCurrentForTesting(ColorSpace::fromICCProfile(monitor()));
    view.setImage(ci::Image::imageWithBitmap(bitmap));
    const std::array<int, 3> expected = reference(adobeRGB(), TYPE_RGB_8, patch, monitor());
    QColor c = shown().pixelColor(50, 40);
    EXPECT_TRUE(near(c, expected[0], expected[1], expected[2], 1)) << c.red() << " " << c.green() << " " << c.blue();
    EXPECT_FALSE(near(c, patch[0], patch[1], patch[2], 1));

    DisplayProfile::setCurrentForTesting(ColorSpace::fromICCProfile(adobeRGB()));
    NotificationCenter::defaultCenter().post(kKelvaneDisplayProfileDidChangeNotification);
    c = shown().pixelColor(50, 40);
    EXPECT_TRUE(near(c, patch[0], patch[1], patch[2], 0)) << c.red() << " " << c.green() << " " << c.blue();
    DisplayProfile::setCurrentForTesting(ColorSpace::sRGB());
}

TEST_F(SampleCIViewTest, TheCloneMarkerIsDrawnAtItsRectangle)
{
    view.setImage(uniform(0.5, 0.5, 0.5, {100, 80}));
    view.showCloneCursorAtPoint({30, 50});
    ASSERT_TRUE(view.isCloneCursorShown());
    const Rect marker = view.cloneCursorRect();
    EXPECT_EQ(marker.origin, (Point{15, 35})); // 30 × 30, centred on the point
    const QImage withMarker = shown();
    int differing = 0;
    for (int y = 0; y < withMarker.height(); ++y)
        for (int x = 0; x < withMarker.width(); ++x) {
            if (near(withMarker.pixelColor(x, y), 128, 128, 128))
                continue;
            ++differing;
            // Qt rows run down: the marker's rectangle is y-up in the view.
            EXPECT_TRUE(marker.contains(Point{x + 0.5, 80 - y - 0.5})) << x << "," << y;
        }
    EXPECT_GT(differing, 10);
    view.hideCloneCursor();
    EXPECT_TRUE(near(shown().pixelColor(30, 30), 128, 128, 128));
}

TEST(TKCIDrawingImageViewTest, DrawsTheVisiblePartUprightAndTheStandInWhileFast)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    TKCIDrawingImageView view(Rect(0, 0, 40, 40));
    // Red on the upper half (y up), blue below.
    const ci::Image top = uniform(0.8, 0.1, 0.1, {40, 20}).imageByApplyingTransform(AffineTransform::makeTranslation(0, 20));
    auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
    over->setValueForKey(top.toValue(), "inputImage");
    over->setValueForKey(uniform(0.1, 0.1, 0.8, {40, 40}).toValue(), "inputBackgroundImage");
    view.setImage(over->outputImage());
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(20, 5), 204, 26, 26));
    EXPECT_TRUE(near(shot.pixelColor(20, 35), 26, 26, 204));
    view.setAdditionalSmallImage(uniform(0.1, 0.8, 0.1, {10, 10}));
    view.setNeedFastDraw(true);
    EXPECT_TRUE(near(view.grab().toImage().pixelColor(20, 20), 26, 204, 26));
    EXPECT_FALSE(view.colorSpace());
    view.showCloneCursorAtPoint({20, 20});
    EXPECT_EQ(view.cloneCursorRect().origin, (Point{5, 5}));
}

} // namespace
