/*
 * Feeds made-up pointer events straight into a button's handlers and checks what comes out:
 * actions, pushed state, pointer callbacks, the image shown and redraw requests. The Clicks helper
 * owns a 40 by 30 button and records its callbacks, so a test is a sequence of presses, releases,
 * enters and exits followed by a look at the record. The last test covers the text field that
 * shows a translated string.
 */
#include "platform/services/TKAbstractButton.h"
#include "platform/services/TKLocalizedTextField.h"

#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

PicturePtr solid(Qt::GlobalColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return Picture::fromQImage(image);
}

// The callbacks capture this, so an instance has to stay where it was built; a copy's button would
// still report to the original.
struct Clicks
{
    TKAbstractButton button{Rect(0, 0, 40, 30)};
    int actions = 0;
    std::vector<std::string> pointer;

    Clicks()
    {
        button.setAction([this](Control*) { ++actions; });
        button.setMouseEnteredCallback([this](TKAbstractButton*) { pointer.push_back("entered"); });
        button.setMouseExitedCallback([this](TKAbstractButton*) { pointer.push_back("exited"); });
    }
    void press(Point at) { button.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at)); }
    void release(Point at) { button.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at)); }
    // The default point is the centre of the 40 by 30 button.
    void click(Point at = {20, 15})
    {
        press(at);
        release(at);
    }
    void enter() { button.mouseEntered(Event::mouseEvent(EventType::MouseEntered, {20, 15})); }
    void exit() { button.mouseExited(Event::mouseEvent(EventType::MouseExited, {20, 15})); }
};

} // namespace

TEST(TKAbstractButton, PushBehaviourSendsOneActionPerClickInside)
{
    Clicks c;
    c.button.setBehavior(TKAbstractButton::TKButtonBehaviorPush);
    c.click();
    c.click();
    EXPECT_EQ(c.actions, 2);
    EXPECT_FALSE(c.button.pushed());

    c.press({20, 15});
    // x = 80 lies beyond the width of 40, so the press is dropped. It also ends there: the later
    // release inside finds no press to complete.
    c.release({80, 15}); // released outside
    EXPECT_EQ(c.actions, 2);

    c.release({20, 15}); // a release without a press
    EXPECT_EQ(c.actions, 2);
}

TEST(TKAbstractButton, ToggleBehaviourFlipsPushedBeforeTheAction)
{
    Clicks c;
    c.button.setBehavior(TKAbstractButton::TKButtonBehaviorToggle);
    std::vector<bool> seen;
    // Replaces the counting action of Clicks. It reads pushed() during the action, so {true,
    // false} proves the flip comes first.
    c.button.setAction([&](Control*) { seen.push_back(c.button.pushed()); });
    c.click();
    c.click();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(TKAbstractButton, DisabledButtonSendsNothingAndIgnoresThePointer)
{
    Clicks c;
    c.button.setEnabled(false);
    c.enter();
    c.click();
    c.exit();
    EXPECT_EQ(c.actions, 0);
    EXPECT_TRUE(c.pointer.empty());
}

TEST(TKAbstractButton, IsDrawnAgainOnlyWhenItsEnabledStateChanges)
{
    // The crop tool sets its Apply button on every pointer step.
    Clicks c;
    // The steps build on each other from a new button, which is enabled. Thus the first {true,
    // false} changes nothing, and the second false in a row asks for no redraw.
    const struct
    {
        bool enabled;
        bool redrawn;
    } steps[] = {{true, false}, {false, true}, {false, false}, {true, true}};
    for (const auto& step : steps) {
        // Clears what construction or the previous step left, so a raised flag can come from
        // setEnabled alone.
        c.button.setNeedsDisplay(false);
        c.button.setEnabled(step.enabled);
        EXPECT_EQ(c.button.isEnabled(), step.enabled);
        EXPECT_EQ(c.button.needsDisplay(), step.redrawn) << step.enabled;
    }
}

TEST(TKAbstractButton, PointerCallbacksComeInPairs)
{
    Clicks c;
    // A repeated enter while inside and a repeated exit while outside are dropped, so four events
    // give two callbacks.
    c.enter();
    c.enter();
    c.exit();
    c.exit();
    EXPECT_EQ(c.pointer, (std::vector<std::string>{"entered", "exited"}));
}

TEST(TKAbstractButton, ShownImageFollowsTheState)
{
    // Three separate pictures, so comparing the pointers tells which one is shown.
    const PicturePtr normal = solid(Qt::red), pushed = solid(Qt::green), over = solid(Qt::blue);
    Clicks c;
    c.button.setNormalStateImage(normal);
    EXPECT_EQ(c.button.currentImage(), normal);
    c.enter();
    EXPECT_EQ(c.button.currentImage(), normal) << "no pointer-over image: the normal one";

    // The pointer is still inside from enter() above, so the new pointer-over image applies at
    // once. While the button is held, the pushed image wins over it.
    c.button.setPushedStateImage(pushed);
    c.button.setMouseOverImage(over);
    EXPECT_EQ(c.button.currentImage(), over);
    c.press({20, 15});
    EXPECT_EQ(c.button.currentImage(), pushed) << "while held";
    c.release({20, 15});
    EXPECT_EQ(c.button.currentImage(), over);
    c.exit();
    EXPECT_EQ(c.button.currentImage(), normal);
    c.button.setPushed(true);
    EXPECT_EQ(c.button.currentImage(), pushed);
}

TEST(TKAbstractButton, RepresentedObjectIsKept)
{
    TKAbstractButton button;
    button.setRepresentedObject(Value("flickr"));
    EXPECT_EQ(button.representedObject().string(), QStringLiteral("flickr"));
}

TEST(TKAbstractButton, TheLaunchsTextOffsetIsEveryNewButtonsStart)
{
    // Made before the default changes, to show that existing buttons keep their offset.
    TKAbstractButton before;
    TKAbstractButton::setDefaultTextOffset(Size{0.0, 2.0});
    TKAbstractButton after;
    // Puts the shared default back for later tests, and shows that a button already made keeps its
    // 2.0.
    TKAbstractButton::setDefaultTextOffset(Size{0.0, 0.0});
    EXPECT_EQ(before.defaultTextOffset(), 0.0);
    EXPECT_EQ(after.defaultTextOffset(), 2.0);
    after.setDefaultTextOffset(5.0);
    EXPECT_EQ(after.defaultTextOffset(), 5.0);
}

TEST(TKLocalizedTextField, ShowsTheTranslationOrTheKey)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_RESOURCES_DIR), {QStringLiteral("en")});
    TKLocalizedTextField field;
    // The key "Ok" has the translation "OK", so the differing case proves a lookup took place. A
    // key without an entry is shown as it is.
    field.setStringValue("Ok");
    EXPECT_EQ(field.stringValue(), "OK");
    field.setStringValue("No such key here");
    EXPECT_EQ(field.stringValue(), "No such key here");
}
