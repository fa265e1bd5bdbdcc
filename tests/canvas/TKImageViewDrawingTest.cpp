#include "canvas/TKImageViewTestSupport.h"

#include "platform/foundation/Dispatch.h"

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

} // namespace
