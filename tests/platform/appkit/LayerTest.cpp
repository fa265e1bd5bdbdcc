/*
 * Renders layer trees into an image and checks single pixels, along with the contents that an
 * animation picks for a given time. The animation clock is set by hand through setAnimationTime(),
 * so no test waits for real time.
 */
#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

PicturePtr solid(QColor color)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return Picture::fromQImage(image);
}

// The image has to be cleared first, since rendering leaves uncovered pixels alone. Rows count
// from the top: with height 20, yUp 10 is row 20 - 1 - 10 = 9.
QColor pixelOf(View& view, int x, int yUp)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    return QColor::fromRgba(image.pixel(x, view.height() - 1 - yUp));
}

TEST(Layer, ContentsAnimationStepsThroughItsFrames)
{
    View view(Rect(0, 0, 40, 20));
    view.setWantsLayer(true);
    ASSERT_NE(view.layer(), nullptr);
    EXPECT_EQ(view.layer()->frame(), Rect(0, 0, 40, 20));
    auto spinner = std::make_unique<Layer>();
    spinner->setFrame(Rect(15, 5, 10, 10));
    Layer* layer = view.layer()->addSublayer(std::move(spinner));
    const std::vector<PicturePtr> frames = {solid(Qt::red), solid(Qt::green), solid(Qt::blue)};
    layer->addContentsAnimation(frames, 1.0);
    EXPECT_TRUE(layer->isAnimating());

    // Three frames share one second, so 0.5 s gives 0.5 × 3 = 1.5, which is index 1.
    layer->setAnimationTime(0.5);
    EXPECT_EQ(layer->presentationContents(), frames[1]);
    EXPECT_EQ(pixelOf(view, 20, 10), QColor(Qt::green));
    EXPECT_EQ(pixelOf(view, 5, 10).alpha(), 0);
    layer->setAnimationTime(2.9); // repeating: 0.9 s into the third turn
    EXPECT_EQ(layer->presentationContents(), frames[2]);

    layer->removeAllAnimations();
    // No contents were set besides the animation, so nothing remains.
    EXPECT_EQ(layer->presentationContents(), nullptr);
}

TEST(Layer, HigherZPositionDrawsOnTop)
{
    View view(Rect(0, 0, 20, 20));
    view.setWantsLayer(true);
    auto front = std::make_unique<Layer>();
    front->setFrame(Rect(0, 0, 20, 20));
    front->setBackgroundColor(Color::redColor());
    front->setZPosition(2);
    auto back = std::make_unique<Layer>();
    back->setFrame(Rect(0, 0, 20, 20));
    back->setBackgroundColor(Color::blueColor());
    back->setZPosition(1);
    // Added first, so by insertion order alone the blue layer would cover it.
    view.layer()->addSublayer(std::move(front));
    Layer* added = view.layer()->addSublayer(std::move(back));
    EXPECT_EQ(pixelOf(view, 10, 10), QColor(Qt::red));
    // Ownership comes back to the caller here.
    auto taken = added->removeFromSuperlayer();
    EXPECT_EQ(view.layer()->sublayers().size(), 1u);
    EXPECT_EQ(taken->superlayer(), nullptr);
}

} // namespace
