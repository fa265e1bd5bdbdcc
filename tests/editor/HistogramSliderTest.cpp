/*
 * Drives the histogram slider with synthetic mouse events and checks where its three knobs land
 * and what values they report. A press picks the knob under the pointer, later drags move that
 * knob, and the release lets go of it, so a drag counts only between the two. Each test builds its
 * own slider, so no state carries over.
 */
#include "editor/HistogramSlider.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"

#include <gtest/gtest.h>

namespace {

// The default y of 10 lies inside the knobs' 0 to 72 height, so x alone decides which knob is hit.
void press(HistogramSlider& slider, double x, double y = 10)
{
    slider.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {x, y}));
}

void drag(HistogramSlider& slider, double x, double y = 10)
{
    slider.mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, {x, y}));
}

TEST(HistogramSlider, KnobsStartAtBothEndsAndTheMiddle)
{
    HistogramSlider slider(Rect(0, 0, 300, 72));
    EXPECT_EQ(slider.leftKnob()->frame(), Rect(0, 0, 22, 72));
    EXPECT_EQ(slider.rightKnob()->frame(), Rect(278, 0, 22, 72));
    // Centred by its width: (300 - 22) / 2 = 139.
    EXPECT_EQ(slider.centerKnob()->frame(), Rect(139, 0, 22, 72));
    EXPECT_EQ(slider.leftKnobValue(), 0.0);
    EXPECT_EQ(slider.rightKnobValue(), 1.0);
    EXPECT_EQ(slider.centerKnobValue(), 0.5);
}

TEST(HistogramSlider, LeftKnobStopsOneKnobWidthLeftOfTheRightKnob)
{
    HistogramSlider slider(Rect(0, 0, 300, 72));
    press(slider, 5);
    ASSERT_EQ(slider.selectedKnob(), slider.leftKnob());
    drag(slider, 1000);
    const Rect left = slider.leftKnob()->frame();
    // With the right knob still at 278, the left knob's centre stops at 278 - 22 = 256.
    EXPECT_DOUBLE_EQ(left.origin.x + left.size.width / 2, slider.rightKnob()->frame().origin.x - 22);
    slider.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {1000, 10}));
    EXPECT_EQ(slider.selectedKnob(), nullptr);
    // Released: dragging moves nothing.
    const double value = slider.leftKnobValue();
    drag(slider, 0);
    EXPECT_EQ(slider.leftKnobValue(), value);
}

TEST(HistogramSlider, CenterValueStaysWithinTenthAndNineTenths)
{
    HistogramSlider slider(Rect(0, 0, 300, 72));
    press(slider, 150);
    ASSERT_EQ(slider.selectedKnob(), slider.centerKnob());
    // One press serves all five drags, including positions beyond both ends of the slider.
    for (double x : {-500.0, 0.0, 150.0, 299.0, 900.0}) {
        drag(slider, x);
        EXPECT_GE(slider.centerKnobValue(), 0.1) << x;
        EXPECT_LE(slider.centerKnobValue(), 0.9) << x;
    }
}

TEST(HistogramSlider, AClickOnNoKnobSelectsNothing)
{
    HistogramSlider slider(Rect(0, 0, 300, 72));
    // 60 falls in the gap between the left knob, ending at 22, and the centre knob, starting at
    // 139.
    press(slider, 60);
    EXPECT_EQ(slider.selectedKnob(), nullptr);
    EXPECT_EQ(slider.leftKnobValue(), 0.0);
}

TEST(HistogramView, HoldsTheSliderAlongItsBottomThird)
{
    HistogramView view(Rect(0, 0, 256, 100));
    ASSERT_NE(view.histogramSlider(), nullptr);
    // A third of 100 is expected as the whole number 33.
    EXPECT_EQ(view.histogramSlider()->frame(), Rect(0, 0, 256, 33));
}

} // namespace
