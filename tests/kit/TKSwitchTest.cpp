/*
 * Drives a TKSwitch in a Window with synthetic mouse events and checks its titles, marker and knob
 * geometry, value and reported actions. The fixture installs a resource bundle, a fixed screen
 * scale and instant animations, which are process-wide, and its destructor takes the last two
 * back. A test sets the segment count first if it needs another one, then calls wake(), which
 * finishes the control's setup and starts recording. A derived fixture repeats this at a screen
 * scale of 2.
 */
#include "kit/TKSwitch.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A switch of 90 x 30 at (10, 10) of the window's content view; its knob is 15 wide, so the
// knob runs over 75 points.
struct SwitchFixture : ::testing::Test
{
    Window window{Rect(0, 0, 200, 100)};
    // Handed to the content view in the constructor; nothing in the fixture deletes it.
    TKSwitch* control = new TKSwitch(Rect(10, 10, 90, 30));
    // One entry per action sent, holding isChangingContinue() as it was at that moment.
    std::vector<bool> actions;

    // The window and the control are member initialisers, so they exist before this body runs. The
    // bundle and the scale source take effect from here on, in time for awakeFromNib() in wake().
    explicit SwitchFixture(double screenScale = 1.0)
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        ServiceUtils::setScreenScaleFactorsSourceForTesting(
            [screenScale] { return ServiceUtils::ScreenScaleFactors{screenScale, screenScale}; });
        Animator::setInstant(true);
        Event::resetClickCount();
        window.contentView()->addSubview(control);
    }
    ~SwitchFixture() override
    {
        Animator::setInstant(false);
        ServiceUtils::setScreenScaleFactorsSourceForTesting({});
    }
    void wake()
    {
        // The action is attached after the setup, so anything sent while the control wakes is not
        // recorded.
        control->awakeFromNib();
        control->setAction([this](Control*) { actions.push_back(control->isChangingContinue()); });
    }

    // Turns an offset along the switch into window coordinates. The height of 22 lies inside the
    // knob, which covers 15 to 30 of the switch.
    static Point at(double x) { return {10 + x, 10 + 22}; }
    double knobX() const { return control->knob()->frame().origin.x; }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> texts;
        for (TextField* label : control->segmentsTitlesLabels())
            texts.push_back(label->stringValue());
        return texts;
    }
    // True marks the chosen title: it is exactly white, while the others are a grey of 0.74.
    std::vector<bool> whiteTitles() const
    {
        std::vector<bool> white;
        for (TextField* label : control->segmentsTitlesLabels())
            white.push_back(label->textColor() == Color::whiteColor());
        return white;
    }
};

TEST_F(SwitchFixture, FreshSwitchShowsThreeTitlesWithTheFirstChosen)
{
    wake();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Normal", "High", "Highest"}));
    EXPECT_EQ(whiteTitles(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(control->segmentsTitlesLabels()[1]->textColor(), Color::deviceWhite(0.74));
    EXPECT_EQ(control->selectedSegment(), 0u);
    EXPECT_EQ(control->doubleValue(), 0.0);
    EXPECT_EQ(control->maxValue(), 2.0);
    EXPECT_EQ(control->segmentsCountNumber(), 3u);
    EXPECT_FALSE(control->hasDefaultValue());
    EXPECT_EQ(control->sliderMarker(), nullptr);

    // Markers at 30, 60 and 90 less half the knob, a point above the 7-point tiles.
    ASSERT_EQ(control->segmentsMarkers().size(), 3u);
    // The half points round up: 30 - 7.5 = 22.5 gives 23, and likewise 52.5 gives 53 and 82.5
    // gives 83.
    const double xs[] = {23, 53, 83};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(control->segmentsMarkers()[i]->frame(), Rect(xs[i], 8, 3, 4));
    EXPECT_EQ(control->segmentsTitlesLabels()[0]->frame(), Rect(6, -1, 35, 16));
    EXPECT_EQ(control->segmentsTitlesLabels()[0]->font().pointSize(), 8);

    // Bar, tiles and knob hang from the top.
    EXPECT_EQ(control->sliderBar()->frame(), Rect(0, 0, 90, 30));
    EXPECT_EQ(control->sliderLeftTile()->frame(), Rect(0, 23, 5, 7));
    EXPECT_EQ(control->sliderRightTile()->frame(), Rect(85, 23, 5, 7));
    EXPECT_EQ(control->sliderCenterTile()->frame(), Rect(5, 23, 80, 7));
    EXPECT_EQ(control->knob()->frame(), Rect(0, 15, 15, 15));
}

TEST_F(SwitchFixture, SelectingASegmentMovesTheKnobAndLightsItsTitle)
{
    wake();
    control->setSelectedSegment(1);
    EXPECT_EQ(control->doubleValue(), 1.0);
    // Position 1 of 0 to 2 is half of the 75-point run, 37.5, and the knob lands on a whole point,
    // 38.
    EXPECT_EQ(knobX(), 38);
    EXPECT_EQ(whiteTitles(), (std::vector<bool>{false, true, false}));
    control->setSelectedSegment(2);
    EXPECT_EQ(knobX(), 75);
}

TEST_F(SwitchFixture, ReleasingSnapsToTheNearestPositionHalvesToEven)
{
    wake();
    struct Case
    {
        // The value follows the pointer itself and not the point where the knob was grabbed:
        // (63.75 - 7.5) / 37.5 is exactly 1.5 although the press was at 8.
        double x; // pointer position in the switch
        double value;
        unsigned long segment;
    };
    // The knob centre runs from 7.5 to 82.5: a position per 37.5 points.
    const Case cases[] = {{7.5 + 56.25, 1.5, 2}, {7.5 + 18.75, 0.5, 0}, {7.5 + 50, 4.0 / 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Puts the knob back under the press at 8. The actions are cleared afterwards so that this
        // reset cannot count among them.
        control->setSelectedSegment(0);
        actions.clear();
        control->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at(8), 0, 1, &window));
        control->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, at(c.x), 0, 1, &window));
        EXPECT_DOUBLE_EQ(control->doubleValue(), c.value);
        // While the drag lasts, the value is fractional but the selected segment stays; it changes
        // on release, when the value snaps too.
        EXPECT_EQ(control->selectedSegment(), 0u);
        control->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at(c.x), 0, 1, &window));
        EXPECT_EQ(control->selectedSegment(), c.segment);
        EXPECT_EQ(control->doubleValue(), double(c.segment));
        // Down, drag, the switch's own report and the slider's closing one.
        EXPECT_EQ(actions, (std::vector<bool>{false, true, true, true}));
        EXPECT_FALSE(control->isKnobSelected());
    }
}

TEST_F(SwitchFixture, FourPositionsHaveFourMarkersAndThreeLabels)
{
    // The count goes in before wake(), which builds the markers. The labels stay at three because
    // the built-in titles are three, and the maximum is the count less one.
    control->setSegmentsCountNumber(4);
    wake();
    EXPECT_EQ(control->segmentsMarkers().size(), 4u);
    EXPECT_EQ(control->segmentsTitlesLabels().size(), 3u);
    EXPECT_EQ(control->maxValue(), 3.0);
}

TEST_F(SwitchFixture, OnePositionKeepsTheKnobAtTheStart)
{
    // One position makes the maximum 0, so the knob's place cannot come from value over maximum;
    // it has to stay at 0.
    control->setSegmentsCountNumber(1);
    wake();
    EXPECT_EQ(control->maxValue(), 0.0);
    EXPECT_EQ(knobX(), 0);
    EXPECT_EQ(control->selectedSegment(), 0u);
}

TEST_F(SwitchFixture, LayoutKeepsTheValueAndReplacesTitles)
{
    wake();
    control->setSelectedSegment(2);
    // After both calls the built-in titles stand, not A and B. Three markers, and not six, show
    // that a new layout replaces the old ones.
    control->setSegmentsTitles({"A", "B"});
    control->setShowRealValue(false);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Normal", "High", "Highest"}));
    EXPECT_EQ(control->selectedSegment(), 2u);
    EXPECT_EQ(control->segmentsMarkers().size(), 3u);
}

TEST_F(SwitchFixture, KnobKeepsItsImageWhileHeld)
{
    wake();
    const PicturePtr image = control->knob()->image();
    control->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at(8), 0, 1, &window));
    EXPECT_TRUE(control->isKnobSelected());
    EXPECT_EQ(control->knob()->image(), image);
    // Ends the press, so the control is not left in the middle of a drag when the fixture is
    // destroyed.
    control->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at(8), 0, 1, &window));
}

// The scale must reach the base constructor, since that is where the scale source is installed.
struct RetinaSwitchFixture : SwitchFixture
{
    RetinaSwitchFixture()
        : SwitchFixture(2.0)
    {
    }
};

TEST_F(RetinaSwitchFixture, RetinaTitlesAreLargerAndLower)
{
    wake();
    EXPECT_EQ(control->segmentsTitlesLabels()[0]->frame(), Rect(6, -6, 35, 16));
    EXPECT_EQ(control->segmentsTitlesLabels()[0]->font().pointSize(), 9);
}

} // namespace
