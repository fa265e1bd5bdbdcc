/*
 * Drives a slider in a real window through mouse events, typed values and direct setters, then
 * checks its value, layout, drawing and the actions it sent. The fixture wires up the buttons,
 * title and value box before awakeFromNib and installs the recording action last. Time stands
 * still until a test advances the manual clock, which makes button repeats and delayed commits
 * exact. Most positions follow from one sum: the knob's left edge is the value's share of the
 * range times 128 points, and a pointer position gives a value after half the knob, 8 points, is
 * taken off.
 */
#include "kit/TKSlider.h"

#include "kit/NGTextView.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKSliderGradientView.h"
#include "kit/TKSliderValueField.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A slider of 200 x 24 at (10, 10) of the window's content view, value box 40 wide, so its bar
// is 144 wide and the 16-point knob runs over 128 points. The minus and plus buttons stand to
// its right in the content view.
struct SliderFixture : ::testing::Test
{
    Window window{Rect(0, 0, 300, 100)};
    TKSlider* slider = new TKSlider(Rect(10, 10, 200, 24));
    ImageView* minus = new ImageView(Rect(215, 10, 10, 24));
    ImageView* plus = new ImageView(Rect(230, 10, 10, 24));
    TKAttributedTextField* title = new TKAttributedTextField(Rect(10, 40, 80, 16));
    // isChangingContinue as each action saw it.
    std::vector<bool> actions;

    // The bundle must be set before images are named, and the manual clock before anything is
    // scheduled. The click count is reset so that clicks from an earlier test cannot join those of
    // this one. The action comes after awakeFromNib, so nothing sent during the set-up reaches the
    // list.
    SliderFixture()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        Animator::setInstant(true);
        Dispatch::setManualClock(true);
        Event::resetClickCount();
        window.contentView()->addSubview(slider);
        window.contentView()->addSubview(minus);
        window.contentView()->addSubview(plus);
        window.contentView()->addSubview(title);
        title->setStringValue("Size");
        title->setTextColor(Color::deviceWhite(0.5));
        slider->setValueTextFieldWidthNumber(40);
        slider->setDecreaseButton(minus);
        slider->setIncreaseButton(plus);
        slider->setDecreaseButtonImageName("slider_thumb");
        slider->setDecreaseButtonImageNameSelected("slider_thumb_on");
        slider->setIncreaseButtonImageName("slider_thumb");
        slider->setIncreaseButtonImageNameSelected("slider_thumb_on");
        slider->setSliderTitle(title);
        slider->awakeFromNib();
        slider->setAction([this](Control*) { actions.push_back(slider->isChangingContinue()); });
    }
    // These two settings are static and outlive the fixture, so they are put back for whichever
    // test runs next in the same process.
    ~SliderFixture() override
    {
        Dispatch::setManualClock(false);
        Animator::setInstant(false);
    }

    // Window coordinates of a point given in the slider's.
    static Point at(double x, double y = 12) { return {10 + x, 10 + y}; }
    // Events go straight to the slider and not through the window's hit test. That holds for
    // points over the minus and plus buttons too, so the slider itself has to work out which part
    // was pressed.
    void down(Point p, int clicks = 1)
    {
        slider->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, p, 0, clicks, &window));
    }
    void drag(Point p) { slider->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, p, 0, 1, &window)); }
    void up(Point p, int clicks = 1)
    {
        slider->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, p, 0, clicks, &window));
    }
    // The knob's left edge in the slider's coordinates, not its centre: 0 at the minimum and 128
    // at the maximum while there is no title column.
    double knobX() const { return slider->knob()->frame().origin.x; }
    // The knob's centre in the slider's coordinates.
    double knobCentre() const { return knobX() + slider->knob()->frame().size.width / 2; }
};

// Signed percent counts from the middle of the range, so 0.5 of [0, 1] reads 0 and not 50.
TEST_F(SliderFixture, FreshSliderReadsHalfWithSignedPercentAndNotch)
{
    EXPECT_EQ(slider->doubleValue(), 0.5);
    EXPECT_EQ(slider->minValue(), 0.0);
    EXPECT_EQ(slider->maxValue(), 1.0);
    EXPECT_FALSE(slider->hasDefaultValue());
    EXPECT_EQ(slider->valueText(), "0");
    EXPECT_TRUE(slider->isContinuous());

    EXPECT_EQ(slider->sliderBar()->frame(), Rect(0, 0, 144, 24));
    ASSERT_NE(slider->valueLabel(), nullptr);
    // The box starts 4 points after the bar's end: 144 + 4 = 148.
    EXPECT_EQ(slider->valueLabel()->frame(), Rect(148, -1, 40, 24));
    EXPECT_EQ(slider->valueLabel()->delegate(), slider);
    EXPECT_EQ(slider->valueLabel()->valueTextField()->string(), "0");
    // The strip lies inside the bar over the centre tile, under the end caps.
    ASSERT_NE(slider->gradientView(), nullptr);
    EXPECT_EQ(slider->gradientView()->frame(), Rect(1, 10, 142, 3));
    const auto& parts = slider->sliderBar()->subviews();
    // Order matters here, since later subviews lie on top: the strip covers the centre tile and
    // the two caps cover the strip's ends.
    EXPECT_EQ(parts, (std::vector<View*>{slider->sliderCenterTile(), slider->gradientView(), slider->sliderLeftTile(),
                                         slider->sliderRightTile()}));
    // The notch's x is (144 - 3) / 2 = 70.5, rounded up to 71.
    ASSERT_NE(slider->sliderMarker(), nullptr);
    EXPECT_FALSE(slider->sliderMarker()->isHidden());
    // The notch (3 x 11) centred on the bar, a point low.
    EXPECT_EQ(slider->sliderMarker()->frame(), Rect(71, 6, 3, 11));
    // Tiles (4 x 7) a point below the bar's middle; the centre tile fills between the caps.
    EXPECT_EQ(slider->sliderLeftTile()->frame(), Rect(0, 8, 4, 7));
    EXPECT_EQ(slider->sliderRightTile()->frame(), Rect(140, 8, 4, 7));
    EXPECT_EQ(slider->sliderCenterTile()->frame(), Rect(4, 8, 136, 7));
    // 0.5 x 128 = 64, so the knob's centre is at 72. That is why later tests press at 72 to take
    // hold of it.
    EXPECT_EQ(slider->knob()->frame(), Rect(64, 0, 16, 24));
}

TEST_F(SliderFixture, ValueTextFollowsTheDisplayMode)
{
    struct Case
    {
        bool real, negative;
        double min, max;
        unsigned long range;
        double value;
        const char* text;
    };
    // Signed text is the share of the range times maxValueRange, less half of it: 5 in [-20, 20]
    // gives 25 / 40 x 40 - 20 = +5. Zero carries no sign. The unsigned display leaves out the
    // subtraction, and the real display rounds the value itself, so 399.6 reads 400.
    const Case cases[] = {
        {false, true, -20, 20, 40, 5, "+5"},     {false, true, -20, 20, 40, -20, "-20"},
        {false, true, -20, 20, 40, 0, "0"},      {false, true, -20, 20, 40, 20, "+20"},
        {false, false, 0, 1, 100, 0.5, "50"},    {false, false, 0, 1, 100, 0.004, "0"},
        {true, false, 10, 400, 100, 12.4, "12"}, {true, false, 10, 400, 100, 399.6, "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The mode is set first, because leaving the real display resets the maximum and the
        // value. The value is set last, because it is clamped to the limits in force at that
        // moment.
        slider->setShowRealValue(c.real);
        slider->setShowNegativeValue(c.negative);
        slider->setMinValue(c.min);
        slider->setMaxValue(c.max);
        slider->setMaxValueRange(c.range);
        slider->setDoubleValue(c.value);
        slider->validateValueLabel();
        EXPECT_EQ(slider->valueText(), c.text);
    }
}

// With limits 10 and 110, 60 lies 50 points above the minimum, which is 50 percent, and 25 percent
// is 10 + 25 = 35. In signed mode 50 is added first: 25 becomes 75 percent, or 85, and -50 becomes
// 0 percent, or 10.
TEST_F(SliderFixture, PercentConversionsAndClamping)
{
    slider->setShowNegativeValue(false);
    slider->setMinValue(10);
    slider->setMaxValue(110);
    EXPECT_EQ(slider->getValueInPerscentsFromValue(60), 50);
    EXPECT_EQ(slider->getValueFromPerscent(25), 35.0);
    slider->setShowNegativeValue(true);
    EXPECT_EQ(slider->getValueFromPerscent(25), 85.0);
    EXPECT_EQ(slider->getValueFromPerscent(-50), 10.0);

    // Values beyond the limits are pulled back before they are stored, and the knob stops at the
    // matching end of its run.
    slider->setDoubleValue(500);
    EXPECT_EQ(slider->doubleValue(), 110.0);
    EXPECT_EQ(knobX(), 128);
    slider->setDoubleValue(-5);
    EXPECT_EQ(slider->doubleValue(), 10.0);
    EXPECT_EQ(knobX(), 0);
}

TEST_F(SliderFixture, RealDisplayGivesTheBoxTheMinimumAndSignedPercentRebuilds)
{
    slider->setShowRealValue(true);
    slider->setMinValue(10.7);
    // The box holds whole numbers, and the fraction of 10.7 is dropped, not rounded up to 11.
    EXPECT_EQ(slider->valueLabel()->valueTextField()->minIntValue(), 10);
    slider->setMaxValue(400);
    slider->setDoubleValue(200);
    slider->setShowRealValue(false);
    // The text view's own minimum is -100 here, wider than the -50 at which the signed display
    // begins.
    EXPECT_EQ(slider->valueLabel()->valueTextField()->minIntValue(), -100);
    // Leaving the real display resets the model.
    EXPECT_EQ(slider->maxValue(), 1.0);
    EXPECT_EQ(slider->doubleValue(), 0.5);
}

// The knob is pushed to 3 by hand as a mark. Setting the value it already has must leave that mark
// alone, while a new value lays the knob out again at 0.25 x 128 = 32. Code that needs a fresh
// layout therefore cannot get it by setting the same value.
TEST_F(SliderFixture, SettingTheSameValueMovesNothing)
{
    Rect moved = slider->knob()->frame();
    moved.origin.x = 3;
    slider->knob()->setFrame(moved);
    slider->setDoubleValue(0.5);
    EXPECT_EQ(knobX(), 3);
    slider->setDoubleValue(0.25);
    EXPECT_EQ(knobX(), 32);
}

// Four actions arrive: one for the press, one for each of the two drags and one for the release.
// The flag is still false during the first, so a receiver can tell the start of a gesture from its
// continuation. The pointer at 200 would give (200 - 8) / 128 = 1.5, which is clamped to 1.
TEST_F(SliderFixture, KnobGestureReportsFirstActionAsNotContinuing)
{
    down(at(72));
    EXPECT_TRUE(slider->isKnobSelected());
    drag(at(100));
    drag(at(200));
    up(at(200));
    EXPECT_EQ(actions, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(slider->doubleValue(), 1.0);
    EXPECT_EQ(knobX(), 128);
    EXPECT_FALSE(slider->isKnobSelected());
    EXPECT_FALSE(slider->isChangingContinue());
}

// The pointer at 40 puts the knob's left edge at 40 - 8 = 32, hence the value 32 / 128 = 0.25.
TEST_F(SliderFixture, DraggedKnobCentresOnThePointer)
{
    down(at(72));
    drag(at(40));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 32.0 / 128);
    EXPECT_EQ(knobCentre(), 40);
    up(at(40));
}

// Cursor rectangles are switched off during the drag, since the window could otherwise replace the
// cursor as the pointer crosses other views. The release switches them on again and also drops the
// selection cursor, so it has to be set anew before each gesture that should show it.
TEST_F(SliderFixture, SelectionCursorShowsWhileTheKnobIsDraggedAndIsClearedAtUp)
{
    slider->setSelectionCursor(Cursor::resizeLeftRightCursor());
    down(at(72));
    drag(at(90));
    EXPECT_EQ(Cursor::currentCursor(), Cursor::resizeLeftRightCursor());
    EXPECT_FALSE(window.areCursorRectsEnabled());
    up(at(90));
    EXPECT_TRUE(window.areCursorRectsEnabled());
    EXPECT_EQ(slider->selectionCursor(), nullptr);
    EXPECT_EQ(Cursor::currentCursor(), Cursor::arrowCursor());
}

// The range is zero here, so a share of it cannot be worked out by division. The knob must land at
// 0 instead of at an undefined position.
TEST_F(SliderFixture, EqualLimitsLeaveTheKnobAtTheStart)
{
    slider->setMinValue(3);
    slider->setMaxValue(3);
    slider->setDoubleValue(3);
    EXPECT_EQ(knobX(), 0);
}

// The drag still belongs to the gesture but reports nothing, and the release then arrives with the
// flag already true.
TEST_F(SliderFixture, NonContinuousSliderSendsOnlyDownAndUp)
{
    slider->setContinuous(false);
    down(at(72));
    drag(at(100));
    up(at(100));
    EXPECT_EQ(actions, (std::vector<bool>{false, true}));
}

// The 8 is half the knob's width, so these points stand for 32 / 128 and 96 / 128. The first, x =
// 40, is left of the knob, which covers 64 to 80, and so hits the bar. Unlike a knob drag, a bar
// drag changes the value silently even though the slider is continuous.
TEST_F(SliderFixture, BarClickJumpsAndDragSendsNothingUntilUp)
{
    down(at(8 + 32));
    EXPECT_TRUE(slider->isSliderBarSelected());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
    drag(at(8 + 96));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.75);
    up(at(8 + 96));
    EXPECT_EQ(actions, (std::vector<bool>{false, true}));
    EXPECT_FALSE(slider->isSliderBarSelected());
}

// x = 170 is past the bar's end at 144, over the value box.
TEST_F(SliderFixture, ClickOutsideThePartsDoesNothing)
{
    down(at(170));
    up(at(170));
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(slider->doubleValue(), 0.5);
}

// The press itself makes one step of 1/30. Repeats follow at 100, 200 and 300 ms, so after 350 ms
// the value is 4/30. The steps in between send no action; the press and the release account for
// the two recorded.
TEST_F(SliderFixture, HeldPlusButtonRepeatsEveryTenthOfASecond)
{
    slider->setShowNegativeValue(false);
    slider->setDoubleValue(0);
    down({235, 20});
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 1.0 / 30);
    EXPECT_EQ(plus->image(), Picture::imageNamed("slider_thumb_on"));
    Dispatch::advanceClock(350ms);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 4.0 / 30);
    up({235, 20});
    EXPECT_EQ(plus->image(), Picture::imageNamed("slider_thumb"));
    // A whole second after the release adds nothing, so letting go must end the repeat.
    Dispatch::advanceClock(1s);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 4.0 / 30);
    EXPECT_EQ(actions, (std::vector<bool>{false, true}));
}

// Off the button the pressed image goes away and half a second passes without a step. Coming back
// steps at once, to 0.5 - 2/30, and the next repeat follows 100 ms later. Neither leaving nor
// returning sends an action.
TEST_F(SliderFixture, DraggingOffAButtonPausesAndBackResumesAtOnce)
{
    down({220, 20});
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5 - 1.0 / 30);
    drag({150, 80});
    EXPECT_EQ(minus->image(), Picture::imageNamed("slider_thumb"));
    Dispatch::advanceClock(500ms);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5 - 1.0 / 30);
    drag({220, 20});
    EXPECT_EQ(minus->image(), Picture::imageNamed("slider_thumb_on"));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5 - 2.0 / 30);
    Dispatch::advanceClock(100ms);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5 - 3.0 / 30);
    up({220, 20});
    EXPECT_EQ(actions, (std::vector<bool>{false, true}));
}

// A full step would overshoot: 0.99 + 1/30 is about 1.023 and 0.01 - 1/30 is negative. The value
// stops at the limit, and calling the step methods directly reports nothing.
TEST_F(SliderFixture, StepsStopAtTheLimitsAndSendNoAction)
{
    slider->setDoubleValue(0.99);
    slider->increase();
    EXPECT_EQ(slider->doubleValue(), 1.0);
    slider->setDoubleValue(0.01);
    slider->decrease();
    EXPECT_EQ(slider->doubleValue(), 0.0);
    // The scheduled repeat does nothing while no button is held.
    Dispatch::advanceClock(1s);
    EXPECT_EQ(slider->doubleValue(), 0.0);
    EXPECT_TRUE(actions.empty());
}

TEST_F(SliderFixture, DoubleClickOnKnobResetsOnlyWithADefault)
{
    // Without a default, the second press counts as an ordinary one. It falls at 100, right of the
    // knob, so the bar click moves the value to (100 - 8) / 128 = 92/128.
    down(at(72));
    up(at(72));
    down(at(100), 2);
    up(at(100), 2);
    const double whereClicked = slider->doubleValue();
    EXPECT_DOUBLE_EQ(whereClicked, 92.0 / 128);

    slider->setDefaultValue(0.25);
    // Pressing at the knob's present centre would leave the value as it is, so the jump to 0.25
    // has to come from the double click.
    down(at(knobCentre()));
    up(at(knobCentre()));
    down(at(knobCentre()), 2);
    up(at(knobCentre()), 2);
    EXPECT_EQ(slider->doubleValue(), 0.25);
}

// While typing goes on, the value follows the text even past the limits, so the model holds 900
// for a time. The shown text is left alone and the knob stops at its end. Finishing the edit
// clamps to 400 and rewrites the text. Both actions report false, as typing is not a continuous
// gesture.
TEST_F(SliderFixture, TypedValuesAreTakenUnclampedAndCommittedValuesClamped)
{
    slider->setShowRealValue(true);
    slider->setMinValue(10);
    slider->setMaxValue(400);
    slider->setDoubleValue(100);
    const std::string shown = slider->valueText();

    slider->textFieldValueWasChangedTo(900);
    EXPECT_EQ(slider->doubleValue(), 900.0);
    EXPECT_EQ(slider->valueText(), shown);
    EXPECT_EQ(knobX(), 128);
    slider->textFieldValueChangingWasFinished(900);
    EXPECT_EQ(slider->doubleValue(), 400.0);
    EXPECT_EQ(slider->valueText(), "400");
    EXPECT_EQ(actions, (std::vector<bool>{false, false}));

    // Leaving the real display brings back the [0, 1] range with signed percent, so 25 means (25 +
    // 50) / 100 = 0.75.
    slider->setShowRealValue(false);
    slider->textFieldValueChangingWasFinished(25);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.75);
}

// The event goes to the title field, which passes the double click on to its delegate. The fixture
// never sets that delegate, so the slider must have made itself the delegate while being set up. A
// double click from another field is refused, and so is one that comes before a default exists.
TEST_F(SliderFixture, TitleDoubleClickResetsToTheDefault)
{
    const auto doubleClickTitle = [&] {
        title->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {20, 48}, 0, 2, &window));
    };
    EXPECT_EQ(title->textFieldDelegate(), slider);
    doubleClickTitle();
    EXPECT_TRUE(actions.empty());
    slider->setDefaultValue(0.1);
    TKAttributedTextField other;
    EXPECT_FALSE(slider->doubleClickFromTextField(&other));
    EXPECT_TRUE(actions.empty());
    doubleClickTitle();
    EXPECT_EQ(slider->doubleValue(), 0.1);
    EXPECT_EQ(actions, (std::vector<bool>{false}));
}

// The title column takes its 30 points from the bar's left, so the bar's right end stays at 30 +
// 114 = 144. The name label exists with its frame but is in no view, hence the missing superview.
TEST_F(SliderFixture, TitleWidthMakesAHiddenNameLabelAndShiftsTheBar)
{
    slider->setNameTextFieldWidthNumber(30);
    slider->validateSlider();
    ASSERT_NE(slider->nameLabel(), nullptr);
    EXPECT_EQ(slider->nameLabel()->frame(), Rect(0, 0, 30, 24));
    EXPECT_EQ(slider->nameLabel()->superview(), nullptr);
    EXPECT_EQ(slider->sliderBar()->frame(), Rect(30, 0, 114, 24));
    // The knob runs from the title column over 114 - 16 points.
    slider->setDoubleValue(1.0);
    EXPECT_EQ(slider->knob()->frame().origin.x, 30 + 98);
}

// The language counts when awakeFromNib runs, so it is called a second time under German. Both
// widths grow by 17: 30 to 47 and 80 to 97. The usual bundle is back before the checks, which
// shows that the widened sizes were stored and are not worked out on reading.
TEST_F(SliderFixture, GermanWidensTheTitleColumnAndTheTitle)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("de")});
    slider->setNameTextFieldWidthNumber(30);
    slider->awakeFromNib();
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    EXPECT_EQ(slider->nameTextFieldWidthNumber(), 47.0);
    EXPECT_EQ(slider->sliderBar()->frame().origin.x, 47);
    EXPECT_EQ(title->frame().size.width, 97);
}

// The fixture gave a grey of 0.5 to the title alone, yet the box must end on the same grey when
// the pointer leaves.
TEST_F(SliderFixture, HoverWhitensTitleAndBoxAndRestoresThem)
{
    slider->mouseEntered(Event::mouseEvent(EventType::MouseEntered, at(5), 0, 0, &window));
    EXPECT_EQ(title->textColor(), Color::whiteColor());
    EXPECT_EQ(slider->valueLabel()->textColor(), Color::whiteColor());
    slider->mouseExited(Event::mouseEvent(EventType::MouseExited, at(5), 0, 0, &window));
    EXPECT_EQ(title->textColor(), Color::deviceWhite(0.5));
    EXPECT_EQ(slider->valueLabel()->textColor(), Color::deviceWhite(0.5));
}

// The strip is fetched again after each validateSlider, so the test does not depend on the same
// view surviving it. Reversing turns the angle to 180 and leaves the start and end colours in
// their places. The hue gradient uses a list of seven colours in place of the pair and keeps the
// angle at 0 although reversing is still on.
TEST_F(SliderFixture, GradientStripFollowsTheChoices)
{
    TKSliderGradientView* strip = slider->gradientView();
    EXPECT_EQ(strip->startColor(), Color::deviceWhite(0.16));
    EXPECT_EQ(strip->endColor(), Color::deviceWhite(0.32));
    EXPECT_EQ(strip->angle(), 0.0);

    slider->setSliderReverseGradientColors(true);
    slider->setGradientStartColor(Color::redColor());
    slider->setGradientEndColor(Color::blueColor());
    slider->validateSlider();
    strip = slider->gradientView();
    EXPECT_EQ(strip->startColor(), Color::redColor());
    EXPECT_EQ(strip->endColor(), Color::blueColor());
    EXPECT_EQ(strip->angle(), 180.0);

    slider->setHasHueGradient(true);
    slider->validateSlider();
    strip = slider->gradientView();
    EXPECT_EQ(strip->colorsArray().size(), 7u);
    EXPECT_EQ(strip->colorsArray().front(), Color::deviceRGB(0.6, 0.16, 0.16));
    EXPECT_FALSE(strip->startColor());
    EXPECT_EQ(strip->angle(), 0.0);
}

TEST_F(SliderFixture, TypingIntoTheBoxMovesTheSliderAndTheCommitClamps)
{
    NGTextView* text = slider->valueLabel()->valueTextField();
    ASSERT_TRUE(window.makeFirstResponder(text));
    // Selecting the text on focus is deferred, so the clock has to run once, even by 0 s.
    // Otherwise the 7 would be added to the old text instead of replacing it.
    Dispatch::advanceClock(0s); // whole text selected
    // Signed percent of [0, 1]: +7 is 0.57.
    text->insertText("7");
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.57);
    // +79 is beyond +50: the box clamps the text and commits +50 a moment later.
    text->insertText("9");
    Dispatch::advanceClock(100ms);
    EXPECT_EQ(slider->doubleValue(), 1.0);
    EXPECT_FALSE(actions.empty());
    // The number of actions is left open; what counts is that none of them claims to be part of a
    // continuous gesture.
    for (bool continuing : actions)
        EXPECT_FALSE(continuing);
}

TEST_F(SliderFixture, KnobIsDrawnWhereTheValuePutsIt)
{
    // Both pictures are converted to the same format so that pixel values can be compared
    // directly. The sample must not be fully transparent, or a match would not show that the knob
    // was drawn.
    const QImage thumb = Picture::imageNamed("slider_thumb")->representationForScale(1.0).convertToFormat(QImage::Format_ARGB32);
    const QRgb face = thumb.pixel(8, 8);
    ASSERT_GT(qAlpha(face), 0);

    slider->setDoubleValue(1.0);
    QImage image = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Knob centre: x 128 + 8; y 12 from the top of the 24-point slider.
    EXPECT_EQ(image.pixel(136, 12), face);
    // 72 is the knob's centre at the starting value of 0.5, so this shows that the knob has left
    // its old place.
    EXPECT_NE(image.pixel(72, 12), face);

    slider->setDoubleValue(0.0);
    image = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(8, 12), face);
    EXPECT_NE(image.pixel(136, 12), face);
}

} // namespace
