/*
 * Tests the small number box beside a slider on its own, with a fake delegate in the slider's
 * place, and then the gradient strip. The box asks its delegate for the limits and display mode,
 * and reports back through two calls: one while text is being typed and one when the edit is
 * finished. The tests focus the inner text view, run the deferred selection by advancing the
 * manual clock, and then insert characters. The strip is checked by sampling pixels at its two
 * ends.
 */
#include "kit/NGTextView.h"
#include "kit/TKSliderGradientView.h"
#include "kit/TKSliderValueField.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Stands in for the slider: it answers the box's questions from plain fields and records the
// reported numbers in order. The default fields describe signed percent over [0, 1], which the box
// shows as -50 to 50.
struct FakeSlider : TKSliderValueFieldDelegate
{
    double min = 0, max = 1, current = 0.5;
    bool negative = true, real = false;
    unsigned long range = 100;
    std::vector<int> typed, finished;

    void textFieldValueWasChangedTo(int value) override { typed.push_back(value); }
    void textFieldValueChangingWasFinished(int value) override { finished.push_back(value); }
    double minValue() const override { return min; }
    double maxValue() const override { return max; }
    bool isShowNegativeValue() const override { return negative; }
    bool isShowRealValue() const override { return real; }
    double curentValue() const override { return current; }
    unsigned long maxValueRange() const override { return range; }
};

class SliderValueFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        Dispatch::setManualClock(true);
    }
    void TearDown() override { Dispatch::setManualClock(false); }

    // The box gets the address of the fake, not a copy, so changing the fake's fields later
    // changes what the box is told.
    TKSliderValueField* addBox(FakeSlider& slider, double x)
    {
        auto* box = new TKSliderValueField(Rect(x, 10, 40, 20));
        box->setDelegate(&slider);
        window.contentView()->addSubview(box);
        return box;
    }
    // Focusing selects the old text only once the clock runs, so that has to happen before the
    // first character. The characters go in one at a time, as from a keyboard, which lets the box
    // react to each intermediate number.
    void edit(TKSliderValueField* box, const std::string& typed)
    {
        ASSERT_TRUE(window.makeFirstResponder(box->valueTextField()));
        Dispatch::advanceClock(0s); // whole text selected
        for (char c : typed)
            box->valueTextField()->insertText(std::string(1, c));
    }

    Window window{Rect(0, 0, 300, 60)};
};

TEST_F(SliderValueFieldTest, BoxIsASliderValueTextViewCentredInIt)
{
    FakeSlider slider;
    TKSliderValueField* box = addBox(slider, 10);
    NGTextView* text = box->valueTextField();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(box->subviews(), std::vector<View*>{text});
    // The text view is 3 points wider than the box on either side: 40 + 6 = 46, starting at -3.
    EXPECT_EQ(text->frame(), Rect(-3, 4, 46, 15)); // (20 - 13) / 2 rounds half away from zero
    EXPECT_EQ(text->style(), NGTextView::SliderValue);
    EXPECT_EQ(text->minIntValue(), -100);
    EXPECT_EQ(text->maxIntValue(), 20000);
    EXPECT_EQ(text->textDelegate(), box);
    EXPECT_EQ(text->editor()->document()->defaultTextOption().alignment(), Qt::AlignRight);

    // Writing and reading are not symmetrical: the string set here goes to the text view, while
    // the box's own stringValue still answers 500. To learn what is shown, ask the text view.
    box->setStringValue("+12");
    EXPECT_EQ(text->string(), "+12");
    EXPECT_EQ(box->stringValue(), "500"); // the text view's start value
    box->setTextColor(Color::whiteColor());
    EXPECT_EQ(box->textColor(), Color::whiteColor());
}

TEST_F(SliderValueFieldTest, LimitsFollowTheSlidersDisplay)
{
    struct Case
    {
        const char* name;
        bool real, negative;
        double min, max;
        unsigned long range;
        double expectedMin, expectedMax;
    };
    // In signed mode the limits are plus and minus half the range, so 100 gives 50 and 40 gives
    // 20. Unsigned percent runs from 0 to the range, and the real display takes the slider's own
    // minimum and maximum.
    const Case cases[] = {
        {"signed percent", false, true, 0, 1, 100, -50, 50},
        {"straighten angle", false, true, -20, 20, 40, -20, 20},
        {"unsigned percent", false, false, 0, 1, 100, 0, 100},
        {"brush size", true, false, 10, 400, 100, 10, 400},
    };
    for (const Case& c : cases) {
        FakeSlider slider;
        slider.real = c.real;
        slider.negative = c.negative;
        slider.min = c.min;
        slider.max = c.max;
        slider.range = c.range;
        TKSliderValueField* box = addBox(slider, 10);
        // The parameters are read after the text view has taken the focus, when the delegate's
        // fields have their final values for this case.
        ASSERT_TRUE(window.makeFirstResponder(box->valueTextField()));
        const Dictionary& params = box->valueTextField()->paramsForSliderString();
        EXPECT_EQ(params.number("kMinValue"), c.expectedMin) << c.name;
        EXPECT_EQ(params.number("kMaxValue"), c.expectedMax) << c.name;
        EXPECT_EQ(params.boolean("kShowNegativeValue"), c.negative) << c.name;
        // The edit is ended and the box deleted while its delegate still exists, since the fake
        // lives for one turn of the loop.
        ASSERT_TRUE(window.makeFirstResponder(nullptr));
        delete box;
    }
}

TEST_F(SliderValueFieldTest, EachBoxReportsOnlyItsOwnTextView)
{
    FakeSlider first, second;
    TKSliderValueField* firstBox = addBox(first, 10);
    addBox(second, 100);

    // 7 is within -50 to 50, so it is reported as typed at once. The 9 makes 79: the text turns to
    // 50 straight away, but the finished report needs the clock to move on.
    edit(firstBox, "7");
    EXPECT_EQ(first.typed, std::vector<int>{7});
    firstBox->valueTextField()->insertText("9"); // 79 is above 50: clamped, announced later
    EXPECT_EQ(firstBox->valueTextField()->string(), "50");
    Dispatch::advanceClock(100ms);
    EXPECT_EQ(first.finished, std::vector<int>{50});
    EXPECT_TRUE(second.typed.empty());
    EXPECT_TRUE(second.finished.empty());
}

TEST_F(SliderValueFieldTest, ACommitWithinTheStartValuesLimitsIsReported)
{
    FakeSlider slider;
    slider.real = true;
    slider.negative = false;
    slider.min = 10;
    slider.max = 1000;
    TKSliderValueField* box = addBox(slider, 10);
    // The limit is passed at the fourth character, when 200 becomes 2000 and the text is cut to
    // 1000. The clock is not advanced after that, so the single report comes from giving up the
    // focus.
    edit(box, "2000");
    EXPECT_EQ(box->valueTextField()->string(), "1000");
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(slider.finished, std::vector<int>{1000});
}

// Pixels the strip does not paint stay transparent, so an alpha of 0 shows that nothing was drawn
// there.
QImage renderStrip(TKSliderGradientView& strip)
{
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    strip.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// A start colour alone gives no gradient. With both, red is on the left and blue on the right, and
// an angle of 180 swaps them.
TEST(SliderGradientView, DrawsOnlyWithACompleteSetOfColours)
{
    TKSliderGradientView strip(Rect(0, 0, 20, 3));
    strip.setStartColor(Color::redColor());
    EXPECT_EQ(qAlpha(renderStrip(strip).pixel(10, 1)), 0);
    EXPECT_FALSE(strip.gradient().has_value());

    strip.setEndColor(Color::blueColor());
    QImage image = renderStrip(strip);
    EXPECT_GT(qRed(image.pixel(0, 1)), 200);
    EXPECT_GT(qBlue(image.pixel(19, 1)), 200);

    strip.setAngle(180); // the end colour on the left
    image = renderStrip(strip);
    EXPECT_GT(qBlue(image.pixel(0, 1)), 200);
    EXPECT_GT(qRed(image.pixel(19, 1)), 200);

    strip.setAngle(0);
    // A colour list replaces the start and end pair, which is cleared. Two equal greens are enough
    // to draw, and both ends must then be green with no trace of the earlier red and blue.
    strip.setColors({Color::greenColor(), Color::greenColor()});
    EXPECT_FALSE(strip.startColor().has_value());
    EXPECT_FALSE(strip.endColor().has_value());
    image = renderStrip(strip);
    EXPECT_GT(qGreen(image.pixel(0, 1)), 200);
    EXPECT_GT(qGreen(image.pixel(19, 1)), 200);
}

} // namespace
