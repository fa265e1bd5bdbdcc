/*
 * Checks the crop panel against a real image view: quarter turns and straightening, linked size
 * fields, the proportions popover and the angle slider. The fixture puts a grey image, the canvas
 * view and the crop toolbar into one window and records what the panel asks of its delegate.
 * Angles travel both ways: the panel sets the view's rotation, and a notification with the canvas
 * angle sets the slider and the saved turn. Tests that set a control's value in code then call its
 * change handler themselves.
 */
#include "editor/DrawingToolbarCropPanel.h"

#include "canvas/TKImageView.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/NGView.h"
#include "kit/TKSlider.h"
#include "kit/TKPopoverWindow.h"
#include "kit/TKPopoverWindowController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AppImage.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// befores and actionNames grow together, so equal indexes belong to the same change. The state
// kept is the one before the change, which is what an undo step has to bring back.
struct RecordingCropDelegate : DrawingToolbarCropPanelDelegate
{
    std::vector<CropRotationState> befores;
    std::vector<QString> actionNames;
    int validateCropButtonCount = 0;
    int applyCount = 0;

    void cropPanelDidChangeRotation(DrawingToolbarCropPanel*, const CropRotationState& before,
                                    const QString& actionName) override
    {
        befores.push_back(before);
        actionNames.push_back(actionName);
    }
    void validateCropButton() override { ++validateCropButtonCount; }
    void applyCropClick(Control*) override { ++applyCount; }
};

std::shared_ptr<AppImage> greyImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xff808080);
    return AppImage::withBitmap(Picture::bitmapFromQImage(image));
}

class CropPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"}); }

    // The image is set before the crop tool is turned on, and the panel gets its delegate and view
    // before a test touches it. The view comes from new and is not deleted by the fixture; it is
    // handed to the window's content view.
    CropPanelTest()
    {
        view = new TKImageView(Rect(0, 0, 1000, 800));
        window.contentView()->addSubview(view);
        view->setImageAnimated(greyImage(3000, 2000), false);
        view->setCropToolOn(true);
        panel.setDelegate(&delegate);
        panel.setImageView(view);
        window.contentView()->addSubview(panel.cropToolbar());
        window.orderFront();
    }

    // Writes the field and then calls the handler by hand, in place of a user who types a number
    // and confirms it.
    void commitWidth(std::int64_t width)
    {
        panel.cropResolutionX()->setStartIntValue(width);
        panel.cropResolutionWidthFieldDidChange();
    }
    void commitHeight(std::int64_t height)
    {
        panel.cropResolutionY()->setStartIntValue(height);
        panel.cropResolutionHeightFieldDidChange();
    }

    // The panel is declared last and so destroyed first, while the window, the view and the
    // delegate it works with still exist.
    Window window{Rect(0, 0, 1000, 800)};
    TKImageView* view = nullptr;
    RecordingCropDelegate delegate;
    DrawingToolbarCropPanel panel;
};

} // namespace

TEST(CropPanelRules, QuarterTurnTargets)
{
    struct Case
    {
        double from, left, right;
    };
    // A turn goes to the next quarter in its direction: 10 gives 0 to the left and 90 to the
    // right. Angles close to a quarter count as being on it, so 89.6 behaves like 90. Results wrap
    // at the half turn: left from -180 would be -270 and is written as 90.
    const Case cases[] = {
        {0, -90, 90}, {10, 0, 90}, {-180, 90, -90}, {90, 0, -180}, {89.6, 0, -180}, {-100, 180, -90}, {100, 90, -180},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawingToolbarCropPanel::rotateLeftTarget(c.from), c.left) << c.from;
        EXPECT_EQ(DrawingToolbarCropPanel::rotateRightTarget(c.from), c.right) << c.from;
    }
}

TEST(CropPanelRules, FoldAndLinkedSides)
{
    // Whole quarter turns are taken out and the small rest remains: 95 - 90 = 5, and -87 + 90 = 3.
    EXPECT_EQ(DrawingToolbarCropPanel::foldAngle(95), 5);
    EXPECT_EQ(DrawingToolbarCropPanel::foldAngle(-87), 3);
    EXPECT_EQ(DrawingToolbarCropPanel::foldAngle(180), 0);
    // With the width given the height is 1600 * 9 / 16 = 900. With the height given the width is
    // 1001 * 3 / 2 = 1501.5, and the fraction is dropped.
    EXPECT_EQ(DrawingToolbarCropPanel::linkedCropSide(1600, true, Point(16, 9)), 900);
    EXPECT_EQ(DrawingToolbarCropPanel::linkedCropSide(1001, false, Point(3, 2)), 1501);
}

TEST_F(CropPanelTest, CanvasAngleSplitsIntoSliderAndSavedQuarterTurns)
{
    // In every row slider plus saved gives the canvas angle. In the last one the slider holds -20
    // and the other -20 goes to the saved part, so that part is not bound to be a multiple of 90.
    const struct
    {
        double canvas, slider, saved;
    } cases[] = {{95, 5, 90}, {-87, 3, -90}, {12, 12, 0}, {-40, -20, -20}};
    for (const auto& c : cases) {
        NotificationCenter::defaultCenter().post("kAngleDegreesChanged", Value(float(c.canvas)));
        EXPECT_EQ(panel.cropAngleSlider()->doubleValue(), c.slider) << c.canvas;
        EXPECT_EQ(panel.savedAngle90(), c.saved) << c.canvas;
    }
}

TEST_F(CropPanelTest, TurnsDropTheStraighteningAndAskForOneUndoStepEach)
{
    panel.cropAngleSlider()->setDoubleValue(10);
    panel.angleCropSliderValueDidChange(panel.cropAngleSlider());
    EXPECT_NEAR(view->rotationAngle(), 10, 1e-4);
    EXPECT_TRUE(delegate.befores.empty()) << "straightening is no undo step";

    // The first turn from 10 degrees just drops the straightening and lands on 0; the second one
    // makes the real quarter turn to -90.
    panel.rotateLeftButtonClick(nullptr);
    EXPECT_NEAR(view->rotationAngle(), 0, 1e-4);
    panel.rotateLeftButtonClick(nullptr);
    EXPECT_NEAR(view->rotationAngle(), -90, 1e-4);
    EXPECT_EQ(panel.cropAngleSlider()->doubleValue(), 0);
    EXPECT_EQ(panel.savedAngle90(), -90);
    // The slider then straightens on top of the quarter turn.
    panel.cropAngleSlider()->setDoubleValue(-7);
    panel.angleCropSliderValueDidChange(panel.cropAngleSlider());
    // The saved turn and the slider add up: -90 + -7 = -97.
    EXPECT_NEAR(view->rotationAngle(), -97, 1e-4);

    panel.flipHorizontalClick(nullptr);
    EXPECT_TRUE(view->isFlippedHorizontal());
    // Two turns and one flip make three requests; the straightening to -7 in between asked for
    // none, but it shows in the state saved before the flip.
    ASSERT_EQ(delegate.befores.size(), 3u);
    EXPECT_NEAR(delegate.befores[0].angle, 10, 1e-4);
    EXPECT_NEAR(delegate.befores[1].angle, 0, 1e-4);
    EXPECT_FALSE(delegate.befores[2].flippedHorizontal);
    EXPECT_NEAR(delegate.befores[2].angle, -97, 1e-4);

    // Bringing a state back sets the canvas and the slider alike.
    panel.setRotationState(delegate.befores[0], false);
    EXPECT_NEAR(view->rotationAngle(), 10, 1e-4);
    EXPECT_FALSE(view->isFlippedHorizontal());
    EXPECT_EQ(panel.cropAngleSlider()->doubleValue(), 10);
    EXPECT_EQ(panel.savedAngle90(), 0);
}

TEST_F(CropPanelTest, SizeFieldsFollowTheAspect)
{
    panel.setCropProportionsButtonTitleForSelectedPropportion(7);
    EXPECT_EQ(panel.cropProportionsButton()->title(), "16x9");
    // Index 7 is 16x9, so the height follows as 1600 * 9 / 16 = 900.
    commitWidth(1600);
    EXPECT_EQ(panel.cropResolutionY()->startIntValue(), 900);

    panel.setCropProportionsButtonTitleForSelectedPropportion(3);
    commitHeight(1001);
    // 1001 * 3 / 2 is 1501.5 and the field takes 1501, the same rounding down as in
    // linkedCropSide.
    EXPECT_EQ(panel.cropResolutionX()->startIntValue(), 1501);

    // Free: the other field is left alone; the canvas takes the typed size.
    panel.setCropProportionsButtonTitleForSelectedPropportion(0);
    commitWidth(1200);
    // 1001 is the height typed in the linked case above, untouched by the new width.
    EXPECT_EQ(panel.cropResolutionY()->startIntValue(), 1001);
    // The crop frame is in view units, so dividing by the scale gives image pixels; half a pixel
    // of tolerance allows for the conversion.
    EXPECT_NEAR(view->cropFrame().width() / view->scale(), 1200, 0.5);
    // One request per committed size, three in all; changing the proportion added none.
    EXPECT_EQ(delegate.validateCropButtonCount, 3);
}

TEST_F(CropPanelTest, OriginalOfAnEmptyImageLeavesTheOtherSideAlone)
{
    // Without an image there are no original sides to take a ratio from. The width typed below
    // must therefore leave the 500 in the height field.
    view->setImageAnimated(nullptr, false);
    panel.setCropProportionsButtonTitleForSelectedPropportion(8);
    ASSERT_EQ(view->proportionsConstrain(), 8);
    panel.cropResolutionY()->setStartIntValue(500);
    commitWidth(700);
    EXPECT_EQ(panel.cropResolutionY()->startIntValue(), 500);
}

TEST_F(CropPanelTest, ApplyResetsTheAngleTextAndAsksTheDelegate)
{
    panel.rotateRightButtonClick(nullptr);
    EXPECT_EQ(panel.rotationDegrees()->string(), "90°");
    panel.applyCropClick(nullptr);
    // Applying takes the turn as done: text and saved turn start from zero again, and the cropping
    // itself is asked of the delegate.
    EXPECT_EQ(panel.rotationDegrees()->string(), "0°");
    EXPECT_EQ(panel.savedAngle90(), 0);
    EXPECT_EQ(delegate.applyCount, 1);
}

TEST_F(CropPanelTest, TheBarShowsOneProportionsControl)
{
    // However the proportion is chosen, the bar shows one control naming it.
    const QStringList titles = panel.cropProportionsArray();
    for (long index : {0L, 7L}) {
        panel.setCropProportionsButtonTitleForSelectedPropportion(index);
        int shown = 0;
        // Counts the visible buttons directly in the bar whose title is one of the proportion
        // names, so a second control showing the same choice would give 2.
        for (View* child : panel.cropToolbar()->subviews())
            if (auto* button = dynamic_cast<Button*>(child); button && !button->isHidden())
                shown += titles.contains(QString::fromStdString(button->title())) ? 1 : 0;
        EXPECT_EQ(shown, 1) << "index " << index;
    }
}

TEST_F(CropPanelTest, ProportionsPopoverOpensChoosesAndClosesOnAnyOutsidePress)
{
    ASSERT_FALSE(panel.isCropProportionsPopoverShown());
    panel.showCropProportionsPane(panel.cropProportionsButton());
    ASSERT_TRUE(panel.isCropProportionsPopoverShown());
    // Nine choices with the indexes 0 to 8; the first is on because no proportion has been chosen
    // yet.
    ASSERT_EQ(panel.cropProportionsMatrix().size(), 9u);
    EXPECT_EQ(panel.cropProportionsMatrix()[0]->state(), OnState);

    // A choice closes it and constrains the canvas.
    panel.cropProportionSelected(panel.cropProportionsMatrix()[5]);
    EXPECT_FALSE(panel.isCropProportionsPopoverShown());
    EXPECT_EQ(view->proportionsConstrain(), 5);
    EXPECT_EQ(panel.cropProportionsButton()->title(), "4x3");

    // A press in the popover itself keeps it; one in the main window or another window closes it.
    Window other{Rect(0, 0, 50, 50)};
    // The popover is opened anew for each window, since the outside press of the pass before has
    // closed it. The events go straight to the local monitors, so no real mouse input is needed.
    for (Window* elsewhere : {&window, &other}) {
        panel.showCropProportionsPane(panel.cropProportionsButton());
        ASSERT_TRUE(panel.isCropProportionsPopoverShown());
        EXPECT_EQ(panel.cropProportionsMatrix()[5]->state(), OnState);
        Window* popover = panel.cropProportionsPopoverController()->popoverWindow();
        EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::LeftMouseDown, Point(5, 5), 0, 1, popover));
        EXPECT_TRUE(panel.isCropProportionsPopoverShown());
        EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::LeftMouseDown, Point(400, 400), 0, 1, elsewhere));
        EXPECT_FALSE(panel.isCropProportionsPopoverShown());
    }

    // The button itself toggles it; leaving the application closes it.
    panel.showCropProportionsPane(panel.cropProportionsButton());
    // The second call with the same button finds the popover open and closes it.
    panel.showCropProportionsPane(panel.cropProportionsButton());
    EXPECT_FALSE(panel.isCropProportionsPopoverShown());
    panel.showCropProportionsPane(panel.cropProportionsButton());
    NotificationCenter::defaultCenter().post(ApplicationDidResignActiveNotification, Value());
    EXPECT_FALSE(panel.isCropProportionsPopoverShown());
    // No monitor is left behind: a later press changes nothing.
    EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::LeftMouseDown, Point(1, 1), 0, 1, &window));
    EXPECT_FALSE(panel.isCropProportionsPopoverShown());
}

TEST_F(CropPanelTest, TheStraightenSliderTurnsByTenthsOfADegree)
{
    TKSlider* slider = panel.cropAngleSlider();
    // Takes a point in the slider's own coordinates and converts it to window coordinates, which
    // is what a mouse event carries.
    const auto press = [&](Point inSlider) {
        const Point p = slider->convertPointToView(inSlider, nullptr);
        slider->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, p, 0, 1, &window));
        slider->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, p, 0, 1, &window));
    };
    const double w = slider->frame().size.width;
    // The plus at the right end twice, the minus at the left end once: one tenth each.
    press({w - 6, 12});
    press({w - 6, 12});
    press({6, 12});
    // Two steps up and one down: 0.1 + 0.1 - 0.1 = 0.1, and the canvas and the text follow.
    EXPECT_NEAR(slider->doubleValue(), 0.1, 1e-9);
    EXPECT_NEAR(view->rotationAngle(), 0.1, 1e-5);
    EXPECT_EQ(panel.rotationDegrees()->string(), "0.1°");
    // A press on the bar lands on a whole tenth too.
    press({w * 0.37, 12});
    // A value on a whole tenth becomes a whole number when multiplied by ten; the small tolerance
    // absorbs floating-point error.
    const double tenths = slider->doubleValue() * 10;
    EXPECT_NEAR(tenths, std::round(tenths), 1e-6);
    // Shows that the press moved the slider; the old 0.1 would have passed the check for whole
    // tenths too.
    EXPECT_NE(slider->doubleValue(), 0.1);
    NotificationCenter::defaultCenter().post("kAngleDegreesChanged", Value(float(-2.5)));
    EXPECT_EQ(panel.rotationDegrees()->string(), "-2.5°");
    NotificationCenter::defaultCenter().post("kAngleDegreesChanged", Value(float(12)));
    // Whole degrees are written without a decimal part, so 12 gives "12°" where -2.5 keeps its
    // digit.
    EXPECT_EQ(panel.rotationDegrees()->string(), "12°");
}
