#include "canvas/TKImageViewTestSupport.h"

#include "canvas/DisplayImageLevels.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Bitmap.h"

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

// A white 400 x 300 image at scale 1 at (315, 265), crop tool on.
struct DrawingTest : CanvasFixture
{
    DrawingTest()
    {
        view->setImageAnimated(makeImage(400, 300, [](int, int) { return 0xffffffffu; }), false);
        view->setCropToolOn(true);
        view->setCropFrame(Rect(400, 300, 200, 150));
    }
};

TEST_F(DrawingTest, DimsOutsideTheRectangleOnly)
{
    const QImage image = render();
    EXPECT_EQ(qRed(pixelAt(image, 350, 280)), 127); // image, dimmed by half-black
    EXPECT_EQ(pixelAt(image, 450, 320), 0xffffffffu); // image inside the rectangle (off the grid)
}

TEST_F(DrawingTest, DimsAllFourSidesAndDrawsTheOutlineAndThirds)
{
    // The rectangle (400, 300, 200, 150) on the photo (315, 265, 400, 300): dimmed bands on all
    // four sides; the outline on its edges and the thirds (x 466.7 and 533.3, y 350 and 400)
    // inside, somewhere within a pixel of where they fall.
    const QImage image = render();
    struct Case
    {
        const char* name;
        double x, y;
        bool marked;
    };
    const std::vector<Case> dimmed{{"left", 350, 375}, {"right", 650, 375}, {"below", 500, 280}, {"above", 500, 500}};
    for (const Case& test : dimmed) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(qRed(pixelAt(image, test.x, test.y)), 127);
    }
    const std::vector<Case> inside{
        {"open area", 450, 320, false},
        {"first vertical third", 466, 320, true},
        {"second vertical third", 533, 320, true},
        {"first horizontal third", 450, 350, true},
        {"second horizontal third", 450, 400, true},
        {"left edge", 400, 320, true},
        {"right edge", 600, 320, true},
        {"bottom edge", 450, 300, true},
        {"top edge", 450, 450, true},
    };
    for (const Case& test : inside) {
        SCOPED_TRACE(test.name);
        bool marked = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                marked = marked || pixelAt(image, test.x + dx, test.y + dy) != 0xffffffffu;
        EXPECT_EQ(marked, test.marked);
    }
}

TEST_F(DrawingTest, GrabbedCornerIsYellowUntilMouseUp)
{
    down({400, 300});
    QImage image = render();
    const QRgb lt = pixelAt(image, 398, 298);
    EXPECT_EQ(qRed(lt), 255);
    EXPECT_EQ(qGreen(lt), 217);
    EXPECT_EQ(qBlue(lt), 61);
    up({400, 300});
    image = render();
    EXPECT_EQ(qRed(pixelAt(image, 398, 298)), 163);
}

TEST_F(DrawingTest, EdgeHandlesOnlyWithoutAnAspectChoice)
{
    QImage image = render();
    EXPECT_EQ(qRed(pixelAt(image, 397, 375)), 163); // left edge bar, grey
    view->setProportionsConstrain(1);
    const Rect c = view->cropFrame();
    image = render();
    EXPECT_NE(qRed(pixelAt(image, c.minX() - 3, c.midY())), 163);
}

TEST_F(DrawingTest, DrawsANarrowRectangleWithinItsLimitsWithoutChangingIt)
{
    view->setCropSize({20, 100});
    render();
    ASSERT_FALSE(delegate.resolutions.empty());
    // Shown and reported 40 wide about its centre; the stored rectangle is left alone.
    EXPECT_EQ(delegate.resolutions.back(), (std::pair<unsigned long, unsigned long>{40, 100}));
    EXPECT_EQ(view->cropFrame().width(), 20);
    EXPECT_EQ(view->limitedCropFrame().width(), 40);
    EXPECT_EQ(view->limitedCropFrame().midX(), 500);
    // The end of a drag stores it as it was drawn.
    down({700, 100});
    up({700, 100});
    EXPECT_EQ(view->cropFrame(), view->limitedCropFrame());
    EXPECT_EQ(view->cropFrame().width(), 40);
}

TEST_F(DrawingTest, OversizedRectangleShrinksIntoThePhoto)
{
    struct Case
    {
        int choice;
        Size pixels;
        unsigned long width, height;
    };
    // Larger than the 3000 x 2000 photo (and than its diagonal, 3606): no more than the photo is
    // shown, reported or cut, in the chosen shape.
    const Case cases[] = {
        {0, {5000, 4000}, 3000, 2000},
        {7, {5000, 4000}, 3000, 1688},
        {0, {5000, 3000}, 3000, 2000},
    };
    view->setImageAnimated(makeImage(3000, 2000), false);
    const double s = view->scale();
    const Rect photo = view->imageLayer()->frame();
    for (const Case& c : cases) {
        view->setProportionsConstrain(c.choice);
        view->setCropFrame(Rect(200, 200, c.pixels.width * s, c.pixels.height * s));
        render();
        const Rect limited = view->limitedCropFrame();
        EXPECT_EQ((unsigned long)std::round(float(limited.width() / s)), c.width) << c.choice;
        EXPECT_EQ((unsigned long)std::round(float(limited.height() / s)), c.height) << c.choice;
        EXPECT_EQ(delegate.resolutions.back(), (std::pair<unsigned long, unsigned long>{c.width, c.height}));
        EXPECT_NEAR(limited.midX(), photo.midX(), 0.5);
        EXPECT_NEAR(limited.midY(), photo.midY(), 0.5);
    }
}

TEST_F(DrawingTest, LabelNeedsRoomAboveAndALeftEdgeInside)
{
    EXPECT_TRUE(view->isNeedShowCropFrameSize());
    view->setCropFrame(Rect(400, 600, 200, 206)); // top edge 24 pt below the view's top
    EXPECT_FALSE(view->isNeedShowCropFrameSize());
    view->setCropFrame(Rect(0, 300, 200, 150));
    EXPECT_FALSE(view->isNeedShowCropFrameSize());
}

TEST_F(DrawingTest, WithoutRoomAboveTheLabelGoesInsideTheRectangle)
{
    const auto yellowIn = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                count += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90;
            }
        return count;
    };
    // A tall photo fitted to the view: the whole-photo rectangle reaches 15 pt below its top.
    view->setImageAnimated(makeImage(2000, 3000, [](int, int) { return 0xff303030u; }), false);
    view->setCropToolOn(false);
    view->setCropToolOn(true);
    const Rect c = view->cropFrame();
    ASSERT_FALSE(view->isNeedShowCropFrameSize());
    QImage image = render();
    // Rows from the top.
    const int top = 830 - int(c.maxY());
    EXPECT_GT(yellowIn(image, QRect(int(c.minX()) + 4, top + 4, 90, 24)), 10);
    // With room above, above it as before.
    view->setImageAnimated(makeImage(400, 300, [](int, int) { return 0xffffffffu; }), false);
    view->setCropFrame(Rect(400, 300, 200, 150));
    image = render();
    EXPECT_GT(yellowIn(image, QRect(400, 830 - 470, 90, 20)), 10);
    EXPECT_EQ(yellowIn(image, QRect(402, 830 - 450 + 2, 90, 24)), 0);
}

// Converted in bands of rows, the first picture is the whole bitmap converted at once; each next
// one averages two by two pixels of the one before, an odd last row or column alone.
TEST(DisplayImageLevelsTest, ConvertsInBandsAndHalvesDownToTheSmallestSide)
{
    const auto image = makeImage(1301, 517, [](int x, int y) {
        return 0xff000000u | std::uint32_t((x * 7 + y) & 0xff) << 16 | std::uint32_t((x + y * 3) & 0xff) << 8
            | std::uint32_t((x ^ y) & 0xff);
    });
    const Bitmap& bitmap = *image->bitmap();
    const std::vector<QImage> levels = DisplayImageLevels::levelsOf(bitmap, true);
    EXPECT_EQ(DisplayImageLevels::levelsOf(bitmap), levels);
    ASSERT_EQ(levels.size(), 3u); // 1301, 651, 326 wide
    EXPECT_EQ(levels[0], Picture::displayImageFromBitmap(bitmap));
    EXPECT_EQ(levels[1].size(), QSize(651, 259));
    EXPECT_EQ(levels[2].size(), QSize(326, 130));
    const auto average = [&](int x, int y, int shift) {
        const QImage& l = levels[0];
        const int right = std::min(x + 1, l.width() - 1), below = std::min(y + 1, l.height() - 1);
        const int sum = int((l.pixel(x, y) >> shift & 0xff) + (l.pixel(right, y) >> shift & 0xff)
                            + (l.pixel(x, below) >> shift & 0xff) + (l.pixel(right, below) >> shift & 0xff));
        return (sum + 2) / 4;
    };
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 63), QPoint(650, 258), QPoint(650, 5)})
        for (const int shift : {0, 8, 16})
            EXPECT_EQ(int(levels[1].pixel(p) >> shift & 0xff), average(2 * p.x(), 2 * p.y(), shift))
                << p.x() << "," << p.y();
}

// A large bitmap's stand-in, made at once from its 8-bit pixels, shows the colours its pictures
// will: whatever the order of the components and the kind of alpha.
TEST(DisplayImageLevelsTest, TheStandInReadsEveryEightBitLayoutAsTheConverterDoes)
{
    struct Case
    {
        AlphaLayout alpha;
        std::vector<std::uint8_t> pixel;
    };
    const Case cases[] = {
        {AlphaLayout::None, {10, 120, 230}},
        {AlphaLayout::NoneSkipFirst, {7, 10, 120, 230}},
        {AlphaLayout::Last, {200, 100, 50, 128}},
        {AlphaLayout::PremultipliedFirst, {128, 100, 50, 25}},
    };
    for (const Case& c : cases) {
        const PixelFormat format{ComponentType::UInt8, c.alpha};
        const auto one = Bitmap::makeCopy(1, 1, format, c.pixel.data(), c.pixel.size());
        ASSERT_TRUE(one);
        const QRgb expected = Picture::displayImageFromBitmap(*one).pixel(0, 0);
        // Just above the size made at once.
        const int width = 2100, height = 2000;
        std::vector<std::uint8_t> pixels;
        pixels.reserve(std::size_t(width) * height * c.pixel.size());
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        DisplayImageLevels levels([] {});
        levels.setBitmap(Bitmap::make(width, height, format, std::move(pixels)));
        ASSERT_FALSE(levels.isComplete());
        const QImage* standIn = levels.pictureFor(100);
        ASSERT_TRUE(standIn);
        for (const QPoint p : {QPoint(0, 0), QPoint(standIn->width() - 1, standIn->height() - 1)})
            for (const int shift : {0, 8, 16, 24})
                EXPECT_NEAR(int(standIn->pixel(p) >> shift & 0xff), int(expected >> shift & 0xff), 1)
                    << int(c.alpha) << " shift " << shift;
    }
    Dispatch::waitForGlobalQueues();
    Dispatch::drainMainQueue();
}

// A photo too large to convert while painting: 2400 x 1800, its left half a checkerboard of
// single black and white pixels, its right half red.
struct LargePhotoTest : CanvasFixture
{
    LargePhotoTest()
    {
        view->setImageAnimated(makeImage(2400, 1800,
                                         [](int x, int y) {
                                             if (x >= 1200)
                                                 return 0xffff0000u;
                                             return (x + y) % 2 ? 0xffffffffu : 0xff000000u;
                                         }),
                               false);
    }

    // The view point of a photo pixel (rows from the top).
    Point at(double x, double y)
    {
        const Rect f = view->imageLayer()->frame();
        return {f.minX() + x * view->scale(), f.maxY() - y * view->scale()};
    }

    static void finishWorkers()
    {
        Dispatch::waitForGlobalQueues();
        Dispatch::drainMainQueue();
    }
};

TEST_F(LargePhotoTest, ShowsAStandInFirstThenHalvedPicturesAndTheExactPixelsAt100Percent)
{
    ASSERT_LT(view->scale(), 0.5);
    // At once: a coarse stand-in, already the photo's colours.
    QImage image = render();
    EXPECT_FALSE(view->isPictureComplete());
    Point p = at(1800, 900);
    EXPECT_EQ(pixelAt(image, p.x, p.y), 0xffff0000u);

    // Fitted, from the halved pictures, then from one made at the view's size: the checkerboard
    // averages to grey everywhere (sampling it would show black, white or stripes).
    for (const char* stage : {"halved pictures", "picture at the view's size"}) {
        finishWorkers();
        image = render();
        EXPECT_TRUE(view->isPictureComplete()) << stage;
        for (const Point q : {Point{200, 300}, Point{201, 300}, Point{600, 1201}, Point{1000, 77}}) {
            p = at(q.x, q.y);
            const QRgb c = pixelAt(image, p.x, p.y);
            EXPECT_NEAR(qRed(c), 128, 3) << stage << " at " << q.x << "," << q.y;
            EXPECT_EQ(qRed(c), qBlue(c)) << stage;
        }
        p = at(1800, 900);
        EXPECT_EQ(pixelAt(image, p.x, p.y), 0xffff0000u) << stage;
    }

    // At 100 %: the photo's own pixels, black and white alternating, never blurred.
    view->zoomToActualSizeAnimated(false);
    ASSERT_EQ(view->scale(), 1.0);
    image = render();
    finishWorkers();
    image = render();
    // The photo pixel at the view's point (100, 100), in the checkerboard.
    const Rect f = view->imageLayer()->frame();
    const Point q{100 - f.minX(), f.maxY() - 100};
    ASSERT_TRUE(q.x >= 0 && q.x < 1190 && q.y >= 8 && q.y < 1800) << q.x << "," << q.y;
    p = {100, 100};
    int black = 0, white = 0;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            const QRgb c = pixelAt(image, p.x + dx, p.y + dy);
            const QRgb right = pixelAt(image, p.x + dx + 1, p.y + dy);
            const QRgb above = pixelAt(image, p.x + dx, p.y + dy + 1);
            black += c == 0xff000000u;
            white += c == 0xffffffffu;
            EXPECT_NE(c, right) << dx << "," << dy;
            EXPECT_NE(c, above) << dx << "," << dy;
        }
    EXPECT_EQ(black + white, 64);
    EXPECT_EQ(black, 32);
}

} // namespace
