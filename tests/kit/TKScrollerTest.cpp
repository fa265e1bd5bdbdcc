/*
 * Compares a rendered scroller, pixel for pixel, with a reference picture put together from the
 * same named bundle images. The fixture sets the main bundle first, because the reference looks
 * its images up by name. Its render helper paints the scroller into a clear image, while expected
 * draws the slot and then the knob over it with the drawing call under its own painter. The
 * remaining checks cover the thickness of a scroller and the back image, which appears in the
 * tests only after awakeFromNib has run.
 */
#include "kit/TKScroller.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ScrollerFixture : ::testing::Test
{
    ScrollerFixture() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    // Both sides of a comparison start from this image. Sharing the size, pixel format and
    // transparent fill means that a difference can come only from what was drawn.
    static QImage blank(Size size)
    {
        QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    static QImage render(View& view)
    {
        QImage image = blank(view.frame().size);
        view.render(&image);
        return image;
    }
    // What the named three-part slot and knob images give in a flipped view of `size`.
    static QImage expected(Size size, const std::string& suffix, const Rect& knob, bool vertical)
    {
        QImage image = blank(size);
        QPainter painter(&image);
        GraphicsContext::setUpPainter(painter, size.height, true);
        // The drawing call below is handed no painter, so this context has to exist before draw is
        // first used.
        GraphicsContext context(painter);
        auto draw = [&](const Rect& rect, const std::string& base) {
            ImageDrawing::drawThreePartImage(rect, Picture::imageNamed(base + "_left" + suffix),
                                             Picture::imageNamed(base + "_center" + suffix),
                                             Picture::imageNamed(base + "_right" + suffix), vertical);
        };
        draw(Rect(0, 0, size.width, size.height), "scroll_bar");
        // An empty knob rectangle leaves the bare slot, which is what a disabled scroller is
        // compared with.
        if (!knob.isEmpty())
            draw(knob, "scroll_btn");
        return image;
    }
};

TEST_F(ScrollerFixture, DrawsTheImagesOfItsOrientation)
{
    // No orientation is passed to the scroller. It has to follow from the frame: 200 x 13 is
    // horizontal, 13 x 200 vertical.
    struct Case
    {
        Rect frame;
        bool horizontal;
        std::string suffix;
        Rect knob; // inset by one point on each long side
    };
    // Knob of half the slot in the middle: 200 x 0.5 = 100 long, starting 50 in.
    const Case cases[] = {
        {Rect(0, 0, 200, 13), true, "", Rect(50, 1, 100, 11)},
        {Rect(0, 0, 13, 200), false, "_vert", Rect(1, 50, 11, 100)},
    };
    for (const Case& c : cases) {
        TKScroller scroller(c.frame);
        scroller.setKnobProportion(0.5);
        scroller.setDoubleValue(0.5);
        EXPECT_EQ(scroller.isHorizontal(), c.horizontal);
        const QImage drawn = render(scroller);
        EXPECT_EQ(drawn, expected(c.frame.size, c.suffix, c.knob, !c.horizontal)) << c.suffix;
        // The other orientation's images would look different.
        EXPECT_NE(drawn, expected(c.frame.size, c.horizontal ? "_vert" : "", c.knob, c.horizontal)) << c.suffix;
    }
}

// awakeFromNib is not called here, so the scroller keeps its 13 points and has no back image even
// when disabled. The knob proportion of 0.5 is set so that a missing knob can be put down to the
// disabled state.
TEST_F(ScrollerFixture, IsThirteenPointsThickAndMadeInCodeHasNoBackImage)
{
    EXPECT_EQ(TKScroller::scrollerWidth(), 13.0);
    EXPECT_EQ(TKScroller::scrollerWidthForControlSize(1), 13.0);
    TKScroller scroller(Rect(0, 0, 200, 13));
    EXPECT_EQ(scroller.scrollerWidthForInstance(), 13.0);
    scroller.setKnobProportion(0.5);
    scroller.setEnabled(false);
    EXPECT_EQ(scroller.backSubview(), nullptr);
    EXPECT_TRUE(scroller.subviews().empty());
    // Disabled: the slot alone.
    EXPECT_EQ(render(scroller), expected(scroller.frame().size, "", Rect(), false));
}

// Waking widens the short side from 13 to 27 points and leaves the origin and the length alone.
// The back image fills the new bounds, so its frame starts at 0, 0 and not at the scroller's own
// origin.
TEST_F(ScrollerFixture, FromTheDesignerItGrowsAndShowsTheBackImageWhileDisabled)
{
    TKScroller vertical(Rect(10, 20, 13, 200));
    vertical.awakeFromNib();
    EXPECT_EQ(vertical.frame(), Rect(10, 20, 27, 200));
    ImageView* back = vertical.backSubview();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame(), Rect(0, 0, 27, 200));
    EXPECT_EQ(back->imageScaling(), ImageScaling::AxesIndependently);
    EXPECT_EQ(back->image(), Picture::imageNamed("scroll_back"));
    EXPECT_TRUE(back->isHidden());
    vertical.setEnabled(false);
    EXPECT_FALSE(back->isHidden());
    vertical.setEnabled(true);
    EXPECT_TRUE(back->isHidden());

    // For a horizontal scroller the short side is the height, so 300 x 13 becomes 300 x 27.
    TKScroller horizontal(Rect(0, 0, 300, 13));
    horizontal.awakeFromNib();
    EXPECT_EQ(horizontal.frame(), Rect(0, 0, 300, 27));
}

} // namespace
