#include "canvas/TKImageViewTestSupport.h"

#include "platform/foundation/Dispatch.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

// A 3000 x 2000 image fitted at a third (1000 x 667 points), crop tool on.
struct CropTest : CanvasFixture
{
    CropTest()
    {
        view->setImageAnimated(makeImage(3000, 2000), false);
        view->setCropToolOn(true);
    }
};

TEST_F(CropTest, PixelSizeIsRoundedPointsOverScale)
{
    view->setScale(0.5);
    view->setCropFrame(Rect(10, 10, 100, 100));
    EXPECT_EQ(view->cropWidthInPixels(), 200u);
    view->setScale(0.3);
    EXPECT_EQ(view->cropWidthInPixels(), 333u);
    EXPECT_EQ(view->ltCornerPosition(), (Point{10, 10}));
    EXPECT_EQ(view->rbCornerPosition(), (Point{110, 110}));
}

TEST_F(CropTest, AspectChoices)
{
    view->setProportionsConstrain(8);
    EXPECT_EQ(view->proportionsConstrainAspect(), (Point{3000, 2000}));
    EXPECT_EQ(view->proportionsConstrainText(), QStringLiteral("Image Size"));
    view->setCropFrame(Rect(100, 100, 300, 200));
    view->setProportionsConstrain(7);
    const Rect c = view->cropFrame();
    EXPECT_NEAR(c.width() / c.height(), 16.0 / 9.0, 1e-9);
    EXPECT_NEAR(c.width() * c.height(), 300.0 * 200.0, 1e-6);
    EXPECT_NEAR(c.midX(), view->imageLayer()->frame().midX(), 1e-9);
    view->setProportionsConstrain(0);
    EXPECT_EQ(view->proportionsConstrainAspect(), (Point{16, 9}));
    EXPECT_EQ(view->proportionsConstrainText(), QStringLiteral("?:?"));
    EXPECT_EQ(view->cropFrame().size, c.size);
}

TEST_F(CropTest, ConstrainedSizeWidthOrHeightLeads)
{
    view->setProportionsConstrain(7);
    EXPECT_EQ(view->calcConstrainedSize(Rect(0, 0, 160, 10)).height, 160 / double(float(16.0 / 9.0)));
    view->setProportionsConstrain(6);
    EXPECT_EQ(view->calcConstrainedSize(Rect(0, 0, 10, 160)).width, double(float(9.0 / 16.0)) * 160);
    view->setProportionsConstrain(0);
    const double scale = view->scale();
    const Size s = view->calcConstrainedSize(Rect(0, 0, 5000 * scale, 100));
    EXPECT_EQ(s.width, 3606 * scale);
    EXPECT_EQ(s.height, 100);
}

TEST_F(CropTest, CropButtonStates)
{
    const Rect image = view->imageLayer()->frame();
    delegate.cropButtonStates.clear();
    view->setCropFrame(image);
    view->validateCropButton();
    EXPECT_FALSE(delegate.cropButtonStates.back());

    view->rotateImageForCropToAngle(1);
    Dispatch::advanceClock(0.2s);
    EXPECT_TRUE(delegate.cropButtonStates.back());

    view->setCropFrame(Rect(image.maxX() + 10, image.minY(), 10, 10));
    view->validateCropButton();
    EXPECT_FALSE(delegate.cropButtonStates.back());

    view->rotateImageForCropToAngle(0);
    view->setCropFrame(image.insetBy(10, 10));
    view->validateCropButton();
    EXPECT_TRUE(delegate.cropButtonStates.back());
    EXPECT_FALSE(view->haveChanges());
}

TEST_F(CropTest, SetCropSizeKeepsTheCentreUnclamped)
{
    const Rect before = view->cropFrame();
    view->setCropSize({5000, 100});
    const Rect after = view->cropFrame();
    EXPECT_NEAR(after.midX(), before.midX(), 1e-9);
    EXPECT_NEAR(after.midY(), before.midY(), 1e-9);
    EXPECT_NEAR(after.width(), 5000 * view->scale(), 1e-9);
}

} // namespace
