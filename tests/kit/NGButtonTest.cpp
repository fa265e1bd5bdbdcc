/*
 * Drives the image button, its cell and the button group through clicks, state changes and clock
 * steps, then checks pictures, titles, frames and states. The fixture reads pictures from a test
 * bundle, makes animations instant and puts the dispatcher on a manual clock. Buttons built with
 * NibLoading are completed by calling awakeFromNib() after their setters, whereas those built
 * without it are completed once the clock advances. The group tests let a controller decide which
 * of several buttons is pushed.
 */
#include "kit/NGButton.h"
#include "kit/NGButtonCell.h"
#include "kit/NGButtonController.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

class ImageButtons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        // Cleared after the bundle is switched, so a picture cached under another bundle is not
        // handed out.
        Picture::clearCache();
        Animator::setInstant(true);
        // Delayed work now waits until a test advances the clock, which makes the moment it runs
        // predictable.
        Dispatch::setManualClock(true);
    }
    void TearDown() override
    {
        Dispatch::setManualClock(false);
        Animator::setInstant(false);
    }

    static QImage pixels(const PicturePtr& picture)
    {
        return picture ? picture->representations().front() : QImage();
    }
};

// Counts forced redraws.
class CountingButton : public NGButton
{
public:
    using NGButton::NGButton;
    void redrawingHack() override
    {
        // Counts first and then forwards, so the button still redraws as usual.
        ++redraws;
        NGButton::redrawingHack();
    }
    int redraws = 0;
};


// Calls the handler directly with a point at the centre of the frame. Press and release are
// separate so that a test can look at the button in between.
void press(NGButton& button)
{
    const Rect f = button.frame();
    button.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, Point(f.midX(), f.midY())));
}

void release(NGButton& button)
{
    const Rect f = button.frame();
    button.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, Point(f.midX(), f.midY())));
}

TEST_F(ImageButtons, CodeMadeButtonsBuildTheirFacesOnTheNextPass)
{
    NGButton plain(Rect(0, 0, 80, 24));
    NGButton named(Rect(0, 0, 80, 26));
    named.setThreePartImageName("toolbar_btn");
    EXPECT_FALSE(plain.isInitialized());
    // One millisecond is enough to run the setup that the constructors put off. The delay leaves
    // room for setters such as the image name above to take effect first.
    Dispatch::advanceClock(std::chrono::milliseconds(1));
    ASSERT_TRUE(plain.isInitialized());
    ASSERT_TRUE(named.isInitialized());

    // No image and no name: the "button_" parts; the face is the button's size.
    ASSERT_TRUE(plain.image());
    EXPECT_EQ(plain.image()->size(), Size(80, 24));
    EXPECT_EQ(plain.defaultImage(), plain.image());
    EXPECT_FALSE(plain.alternateImage());

    // A named set gets its own face and a distinct pressed face from the "_on" parts.
    ASSERT_TRUE(named.image());
    ASSERT_TRUE(named.alternateImage());
    EXPECT_NE(pixels(named.image()), pixels(named.alternateImage()));
    // The two buttons differ in height, so the plain face is scaled to 80 × 26 first. Otherwise
    // the pictures would differ by size alone and the check would prove nothing.
    EXPECT_NE(pixels(named.image()), pixels(plain.image()).scaled(80, 26));
}

TEST_F(ImageButtons, WithoutPressedPartsThePressedFaceIsTheNormalOne)
{
    NGButton button(Rect(0, 0, 100, 31), NGButton::NibLoading{});
    button.setThreePartImageName("btn"); // no "btn_left_on" and so on
    button.awakeFromNib();
    ASSERT_TRUE(button.image());
    // Missing pressed parts must not leave the button without a pressed face; the normal parts are
    // used in their place.
    ASSERT_TRUE(button.alternateImage());
    EXPECT_EQ(pixels(button.image()), pixels(button.alternateImage()));
}

TEST_F(ImageButtons, DisabledLookAndClicks)
{
    int actions = 0;
    NGButton withImage(Rect(0, 0, 13, 15), NGButton::NibLoading{});
    withImage.setImage(Picture::imageNamed("close_dialog"));
    withImage.setDisabledImageName("close_dialog_on");
    withImage.setAction([&](Control*) { ++actions; });
    withImage.awakeFromNib();

    // With a disabled picture the button keeps the disabled state to itself: the base still
    // reports enabled, the picture changes, and the button's own handlers have to swallow the
    // click.
    withImage.setEnabled(false);
    EXPECT_FALSE(withImage.isEnabled());
    EXPECT_TRUE(withImage.Control::isEnabled()); // the base stays enabled
    EXPECT_EQ(withImage.image(), Picture::imageNamed("close_dialog_on"));
    press(withImage);
    release(withImage);
    EXPECT_EQ(actions, 0);

    withImage.setEnabled(true);
    EXPECT_EQ(withImage.image(), Picture::imageNamed("close_dialog"));
    press(withImage);
    release(withImage);
    // A full click fires once, so the press and the release must not both send the action. The
    // count also shows that the earlier click was dropped and not merely delayed.
    EXPECT_EQ(actions, 1);

    NGButton without(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    without.awakeFromNib();
    without.setEnabled(false);
    // Without a disabled picture the state is passed on to the base control instead.
    EXPECT_FALSE(without.Control::isEnabled());
}

TEST_F(ImageButtons, ADisabledImageShowsAtFullStrengthAndAMissingOneDims)
{
    // Draws the button into a picture and reads the opacity of its middle pixel, which measures
    // dimming without depending on colours.
    const auto centreAlpha = [](NGButton& button) {
        const QImage image = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return qAlpha(image.pixel(image.width() / 2, image.height() / 2));
    };
    NGButton withImage(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    withImage.setDisabledImageName("button_center_on");
    withImage.awakeFromNib();
    NGButton without(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    without.awakeFromNib();
    const int enabledAlpha = centreAlpha(without);
    ASSERT_GT(enabledAlpha, 200);

    withImage.setEnabled(false);
    without.setEnabled(false);
    EXPECT_GT(centreAlpha(withImage), 200);
    // The dimmed button is drawn at about half strength. An enabled alpha of 255 gives 127 by
    // integer division, and 3 steps of leeway absorb rounding in the drawing.
    EXPECT_NEAR(centreAlpha(without), enabledAlpha / 2, 3);
}

TEST_F(ImageButtons, SettingTheCurrentEnabledFlagDoesNothing)
{
    CountingButton button(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    button.awakeFromNib();
    // Completing the button may already have forced redraws, so counting starts here.
    button.redraws = 0;
    button.setEnabled(true);
    EXPECT_EQ(button.redraws, 0);
    button.setEnabled(false);
    EXPECT_GT(button.redraws, 0);
}

TEST_F(ImageButtons, HighlightNeedsItsImage)
{
    NGButton button(Rect(0, 0, 13, 15), NGButton::NibLoading{});
    button.setImage(Picture::imageNamed("close_dialog"));
    button.setHighlightedImageName("close_dialog_over");
    button.awakeFromNib();
    button.highlightOnMouse(true);
    EXPECT_TRUE(button.isMouseHighlighted());
    EXPECT_EQ(button.image(), Picture::imageNamed("close_dialog_over"));
    button.highlightOnMouse(false);
    EXPECT_EQ(button.image(), Picture::imageNamed("close_dialog"));

    button.setHighlightedImageName("no_such_image");
    button.highlightOnMouse(true);
    // A name that leads to no picture must not leave the button marked as highlighted, and its
    // normal picture has to stay.
    EXPECT_FALSE(button.isMouseHighlighted());
    EXPECT_EQ(button.image(), Picture::imageNamed("close_dialog"));
}

TEST_F(ImageButtons, MomentaryActionTogglesAndFiresOnMouseDown)
{
    int actions = 0;
    NGButton button(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    button.setMomentaryAction(true);
    button.setAction([&](Control*) { ++actions; });
    button.awakeFromNib();
    // The state flips on the way down: on, off, on. The checks after each release show that
    // letting go neither flips it back nor fires a second time.
    const int expectedStates[] = {OnState, OffState, OnState};
    for (int i = 0; i < 3; ++i) {
        press(button);
        EXPECT_EQ(button.state(), expectedStates[i]);
        EXPECT_EQ(actions, i + 1);
        release(button);
        EXPECT_EQ(button.state(), expectedStates[i]);
        EXPECT_EQ(actions, i + 1);
    }
}

TEST_F(ImageButtons, MomentaryStyleIsOnOnlyWhilePressed)
{
    int actions = 0;
    NGButton button(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    button.setHasMomentaryStyle(true);
    button.setAction([&](Control*) { ++actions; });
    button.awakeFromNib();
    press(button);
    EXPECT_TRUE(button.pushed());
    release(button);
    EXPECT_FALSE(button.pushed());
    // In this style a click leaves no lasting state and sends no action, even though one is set.
    EXPECT_EQ(actions, 0);
}

TEST_F(ImageButtons, PushedAnswersForStateOneOnly)
{
    NGButton button(Rect(0, 0, 60, 24), NGButton::NibLoading{});
    button.awakeFromNib();
    button.setPushed(true);
    EXPECT_TRUE(button.pushed());
    EXPECT_EQ(button.state(), OnState);
    button.setState(MixedState);
    // The mixed state is not off, yet it does not count as pushed: the answer is a comparison with
    // the on state, not a test for anything but off.
    EXPECT_FALSE(button.pushed());
    button.setPushed(false);
    EXPECT_EQ(button.state(), OffState);
}

TEST_F(ImageButtons, ACentredTitleAndItsIconFormOneGroup)
{
    NGButton button(Rect(0, 0, 200, 30), NGButton::NibLoading{});
    button.setIconImageName("close_dialog"); // 13 x 15
    button.setTitle("Share");
    button.awakeFromNib();
    ImageView* icon = button.iconImageView();
    ASSERT_NE(icon, nullptr);
    TextAttributes plain;
    plain.font = button.font();
    const float textWidth = float(AttributedString(std::string("Share"), plain).size().width);
    // x = ceil(200 / 2 - t / 2 - floor(13 / 2)) + 1, y = round(30 / 2 - 15 / 2) - 2
    EXPECT_DOUBLE_EQ(icon->frame().minX(), std::ceil(100.0f - textWidth / 2 - 6) + 1);
    // round(7.5) is 8, so the icon sits at y = 6.
    EXPECT_DOUBLE_EQ(icon->frame().minY(), std::round(7.5f) - 2);
    const TextAttributes attributes = button.attributedTitle().attributesAtIndex(0);
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->alignment, TextAlignment::Left);
    // The title is set to the left and moved by an indent, which makes room for the icon. With a
    // text width of 40 the indent is 6 + 80 + 2 = 88, exactly where the 13-wide icon starting at
    // 75 ends.
    EXPECT_DOUBLE_EQ(attributes.paragraphStyle->firstLineHeadIndent, 6 + std::round((200 - textWidth) / 2) + 2);

    struct Case
    {
        std::string title;
        TextAlignment alignment;
    };
    // The icon is moved next to the title just when there is a title and it is centred. Each case
    // here breaks one of the two conditions, so the icon stays at the origin.
    for (const Case& c : {Case{"", TextAlignment::Center}, Case{"Share", TextAlignment::Left}}) {
        NGButton other(Rect(0, 0, 200, 30), NGButton::NibLoading{});
        other.setIconImageName("close_dialog");
        other.setAlignment(c.alignment);
        other.setTitle(c.title);
        other.awakeFromNib();
        ASSERT_NE(other.iconImageView(), nullptr);
        EXPECT_EQ(other.iconImageView()->frame().origin, Point(0, 0)) << c.title;
    }
}

TEST_F(ImageButtons, TitlesAreShadowedAndColoured)
{
    NGButton button(Rect(0, 0, 80, 24), NGButton::NibLoading{});
    button.setSelectedButtonFontColor(Color::orangeColor());
    button.setUnderlineText(true);
    button.setTitle("Cancel");
    button.awakeFromNib();
    const TextAttributes title = button.attributedTitle().attributesAtIndex(0);
    // Both attributes are optional and are read below, so the test stops here if one is missing.
    ASSERT_TRUE(title.foregroundColor && title.shadow);
    EXPECT_EQ(*title.foregroundColor, Color::calibratedWhite(0.95, 1.0));
    EXPECT_EQ(title.shadow->offset, Size(1, -1));
    EXPECT_EQ(title.underlineStyle, UnderlineStyleSingle);
    // The alternate title is the title, in the selected colour.
    EXPECT_EQ(button.attributedAlternateTitle().string(), button.attributedTitle().string());
    EXPECT_EQ(*button.attributedAlternateTitle().attributesAtIndex(0).foregroundColor, Color::orangeColor());
}

// --- Button group ---------------------------------------------------------------------------

class ButtonGroup : public ImageButtons
{
protected:
    // Completes the button at once through awakeFromNib(), so the group tests need no clock step.
    // The tag is set beforehand because the controller files buttons by it.
    NGButton* make(int tag)
    {
        auto* button = new NGButton(Rect(0, 0, 40, 20), NGButton::NibLoading{});
        button->setTag(tag);
        button->awakeFromNib();
        owner_.addSubview(button);
        return button;
    }
    View owner_{Rect(0, 0, 200, 50)};
};

TEST_F(ButtonGroup, AddingSelectsTheLastTagAndTouchesNoState)
{
    NGButtonController group;
    // An empty group reports tag -1 and no button.
    EXPECT_EQ(group.selectedButtonTag(), -1);
    EXPECT_EQ(group.selectedButton(), nullptr);
    NGButton* a = make(5);
    NGButton* b = make(7);
    NGButton* c = make(9);
    a->setPushed(true);
    group.addButtons({a, b, c});
    // Adding moves the selection to the last button but pushes nothing and releases nothing: the
    // first one stays pushed although the third is now selected. The two agree again after the
    // first explicit selection.
    EXPECT_EQ(group.selectedButtonTag(), 9);
    EXPECT_EQ(group.selectedButton(), c);
    EXPECT_TRUE(a->pushed());
    EXPECT_FALSE(c->pushed());

    group.selectButtonWithTag(7);
    EXPECT_FALSE(a->pushed());
    EXPECT_TRUE(b->pushed());
    EXPECT_FALSE(c->pushed());
    EXPECT_EQ(group.selectedButtonTag(), 7);

    // An unknown key leaves both the selection and the pushed button untouched.
    group.selectButtonWithTag(42); // no button under that key
    EXPECT_TRUE(b->pushed());
    EXPECT_EQ(group.selectedButtonTag(), 7);
}

TEST_F(ButtonGroup, ATakenTagGoesUnderTheSmallestFreeKey)
{
    NGButtonController group;
    NGButton* first = make(0);
    NGButton* second = make(0);
    group.addButtons({first, second});
    EXPECT_EQ(group.buttonsDictionary().size(), 2u);
    // Key 0 is taken by the first button, so the second one, also tagged 0, is stored under 1.
    EXPECT_EQ(group.buttonsDictionary().at(1), second);
    // The selection follows the tag of the last button added, which is 0, and not the key 1 it was
    // stored under. Looking up 0 therefore finds the first button.
    EXPECT_EQ(group.selectedButtonTag(), 0);
    EXPECT_EQ(group.selectedButton(), first);
    // Selection goes by the stored key, so 1 reaches the second button even though its own tag is
    // 0.
    group.selectButtonWithTag(1);
    EXPECT_EQ(group.selectedButtonTag(), 1);
    EXPECT_TRUE(second->pushed());
    EXPECT_FALSE(first->pushed());
}

TEST_F(ButtonGroup, OutsideButtonTurnsTheGroupOff)
{
    NGButtonController group;
    NGButton* a = make(1);
    NGButton* outside = make(2);
    group.addButton(a);
    group.selectButton(a);
    group.selectButton(outside);
    EXPECT_FALSE(a->pushed());
    // The selected tag is kept although its button has just been released, so a selected tag does
    // not prove that a button is pushed.
    EXPECT_EQ(group.selectedButtonTag(), 1);
    group.selectButton(nullptr);
    EXPECT_EQ(group.selectedButtonTag(), 1);
}

TEST_F(ButtonGroup, DisablingDimsEveryButton)
{
    NGButtonController group;
    NGButton* a = make(1);
    NGButton* b = make(2);
    group.addButtons({a, b});
    group.setEnabled(false);
    for (NGButton* button : {a, b}) {
        EXPECT_FALSE(button->isEnabled());
        // Disabling through the group also lowers each button to 0.6 opacity. 0.6 has no exact
        // binary form, hence the tolerance; 1.0 below can be compared closely.
        EXPECT_NEAR(button->alphaValue(), 0.6, 1e-6);
    }
    group.setEnabled(true);
    for (NGButton* button : {a, b}) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_DOUBLE_EQ(button->alphaValue(), 1.0);
    }
}

} // namespace

namespace {

TEST_F(ImageButtons, CellTitlesAreGreyAndTheAlternateOrange)
{
    NGButtonCell cell(Rect(0, 0, 80, 24));
    cell.setTitle("Done");
    cell.awakeFromNib(); // no alternate title: the title, in orange
    const AttributedString& alternate = cell.attributedAlternateTitle();
    EXPECT_EQ(alternate.string(), cell.attributedTitle().string());
    EXPECT_EQ(*cell.attributedTitle().attributesAtIndex(0).foregroundColor, Color::calibratedWhite(0.95, 1.0));
    EXPECT_EQ(*alternate.attributesAtIndex(0).foregroundColor, Color::calibratedRGB(1.0, 0.82, 0.0, 1.0));
    EXPECT_EQ(alternate.attributesAtIndex(0).shadow->offset, Size(1, -1));

    cell.setAlternateTitle("Cancel");
    // Styles the titles again after the change. A given alternate title now has to win over the
    // copy of the main title that was used before.
    cell.initialize();
    EXPECT_EQ(cell.attributedAlternateTitle().string(), "Cancel");
}

} // namespace
