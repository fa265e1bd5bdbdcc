/*
 * Checks which colour values make the canvas build a filter chain. An image passed through
 * colorizeImage or colorizeBackgroundImage must come back as the same image while the values are
 * neutral, and as a different one once a value moves. The two calls serve separate groups of
 * values, and only the first group counts for haveChanges.
 */
#include "PaintCanvasFakes.h"

#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

class PaintCanvasChainsTest : public ::testing::Test
{
protected:
    // Runs once before the first test, so the bundle is in place before a canvas is created.
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        canvas = CIMicroPaintView::create(Rect(0, 0, 50, 50), makeGradient(16, 16));
        ASSERT_TRUE(canvas);
        canvas->setUndoManager(&undo);
    }

    void TearDown() override
    {
        settle(canvas.get());
        canvas.reset();
    }

    // Declared before the canvas, which is given its address, so it is destroyed after the canvas.
    UndoManager undo;
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasChainsTest, NeutralValuesLeaveTheImageUnfiltered)
{
    const ci::Image input = canvas->imageA();
    EXPECT_EQ(canvas->colorizeImage(input), input);
    EXPECT_EQ(canvas->colorizeBackgroundImage(input), input);
}

TEST_F(PaintCanvasChainsTest, EqualValuesChangeNothing)
{
    // Exposure 0 and temperature 6500 are the starting values; setting them again must not count
    // as a change.
    const ci::Image input = canvas->imageA();
    canvas->setExposure(0.0);
    canvas->setTemperature(6500);
    EXPECT_FALSE(canvas->haveChanges());
    EXPECT_EQ(canvas->colorizeImage(input), input);

    canvas->setExposure(0.5);
    EXPECT_TRUE(canvas->haveChanges());
    EXPECT_NE(canvas->colorizeImage(input), input);
}

TEST_F(PaintCanvasChainsTest, EachValueAwayFromNeutralRunsItsStep)
{
    struct Case
    {
        const char* name;
        void (CIMicroPaintView::*setter)(double);
        double value;
        // True for values applied by colorizeImage and reported by haveChanges; false for those
        // applied by colorizeBackgroundImage, which leave haveChanges false.
        bool global;
    };
    const Case cases[] = {
        {"tint alone", &CIMicroPaintView::setTint, 1.05, true},
        {"blur", &CIMicroPaintView::setBlur, 14, true},
        {"noise", &CIMicroPaintView::setNoise, 0.02, true},
        {"red gain", &CIMicroPaintView::setRedBackground, 1.2, false},
        {"darken", &CIMicroPaintView::setDarkenBackground, 0.3, false},
        {"lighten", &CIMicroPaintView::setLightenBackground, 0.3, false},
        {"in-mask tint", &CIMicroPaintView::setTintBackground, 0.9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each case keeps the other values neutral, so a changed output can only
        // come from the setter under test.
        auto fresh = CIMicroPaintView::create(Rect(0, 0, 50, 50), makeGradient(16, 16));
        const ci::Image input = fresh->imageA();
        ((*fresh).*c.setter)(c.value);
        EXPECT_EQ(fresh->haveChanges(), c.global);
        const ci::Image output = c.global ? fresh->colorizeImage(input) : fresh->colorizeBackgroundImage(input);
        EXPECT_NE(output, input);
        EXPECT_FALSE(output.isNull());
        // The canvas is destroyed at the end of this pass, so its background work has to end
        // first.
        fresh->waitForBackgroundWork();
    }
}

} // namespace
