/*
 * Tests windows whose close, miniaturize and zoom buttons are covered by custom ones, and a window
 * that posts a notification for clicks made during text editing. Calling
 * `Window::standardWindowButton` by its qualified name gives the window's own button and the plain
 * call gives the custom one, so both can be compared. Mouse events are built by hand and handed to
 * `handleQtEvent`. Test points count y from the bottom of the frame view, while Qt counts from the
 * top, so each is turned over on the way in.
 */
#include "kit/NGWindow.h"
#include "kit/ResignFirstResponderMonitor.h"
#include "kit/TKCloseWindowButton.h"
#include "kit/TKWindowButton.h"
#include "kit/TKWindowWithCustomButtons.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kWidth = 400, kHeight = 300;
// A window that draws its own frame has buttons of its own for the custom ones to stand over.
constexpr unsigned kOwnFrame = WindowStyleClosable | WindowStyleMiniaturizable | WindowStyleResizable;

// Logs the clicks that reach it.
class ClickLogView : public View
{
public:
    ClickLogView(const Rect& frame, std::vector<std::string>& log) : View(frame), log_(log) {}
    void mouseDown(const Event&) override { log_.push_back("click"); }

private:
    // Held by reference, so the vector has to exist for as long as clicks can reach the view.
    std::vector<std::string>& log_;
};

class CustomButtonWindowsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    static bool shows(const TKWindowButton* button, const char* name)
    {
        const PicturePtr expected = Picture::imageNamed(name);
        return expected && button->image() && button->image()->size() == expected->size()
            && button->image() == expected;
    }

    // Moves the pointer to a point of the window's frame view, as the window system reports it.
    static void moveTo(Window& window, Point point)
    {
        // Switched on before each move, so that a test need not prepare the window for hover
        // events itself.
        window.setAcceptsMouseMovedEvents(true);
        // In a frame view 320 high, a point at y 100 is sent to Qt as 220.
        QMouseEvent move(QEvent::MouseMove, QPointF(point.x, window.frameView()->height() - point.y),
                         QPointF(point.x, window.frameView()->height() - point.y), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        window.handleQtEvent(&move, window.frameView());
    }
};

TEST_F(CustomButtonWindowsTest, ButtonsByTypeHaveTheirImagesAndSize)
{
    const struct
    {
        unsigned type;
        const char* normal;
        const char* hover;
    } cases[] = {{0, "close", "close_on"}, {1, "mini", "mini_on"}, {2, "full", "full_on"}};
    for (const auto& c : cases) {
        TKWindowButton button(c.type);
        EXPECT_EQ(button.frame(), Rect(0, 0, 12, 12));
        EXPECT_EQ(button.buttonType(), c.type);
        EXPECT_FALSE(button.isBordered());
        EXPECT_EQ(button.buttonImage(), Picture::imageNamed(c.normal)) << c.normal;
        EXPECT_EQ(button.buttonAlternateImage(), Picture::imageNamed(c.hover)) << c.hover;
        EXPECT_EQ(button.image(), button.buttonImage());
        button.setIsAlternateState(true);
        EXPECT_EQ(button.image(), button.buttonAlternateImage());
    }
    // A type beyond 2 gets no pictures at all, rather than those of one of the three known kinds.
    TKWindowButton other(7);
    EXPECT_EQ(other.buttonImage(), nullptr);
    EXPECT_EQ(other.buttonAlternateImage(), nullptr);
}

TEST_F(CustomButtonWindowsTest, DirtyCloseButtonShowsItsOwnImageEvenWhileHovered)
{
    TKCloseWindowButton button;
    EXPECT_EQ(button.buttonType(), 0u);
    const PicturePtr dirtyImage = Picture::imageNamed("close_changed_on");
    // Without this check a missing picture would be null, and a button without an image would pass
    // the comparisons below.
    ASSERT_NE(dirtyImage, nullptr);
    button.setDirty(true);
    EXPECT_EQ(button.image(), dirtyImage);
    button.setIsAlternateState(true);
    EXPECT_EQ(button.image(), dirtyImage);
    // The hover state set while the button was dirty is kept underneath, so clearing the dirty
    // state shows the hover image and not the normal one.
    button.setDirty(false);
    EXPECT_EQ(button.image(), button.buttonAlternateImage());
}

TEST_F(CustomButtonWindowsTest, CustomButtonsTakeThePlacesAndActionsOfTheWindowsOwn)
{
    TKWindowWithCustomButtons window(Rect(100, 100, kWidth, kHeight), kOwnFrame);
    const WindowButton kinds[] = {WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom};
    const unsigned types[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        // The qualified name skips the override and reaches the button that the custom one stands
        // over.
        Button* own = window.Window::standardWindowButton(kinds[i]);
        auto* custom = dynamic_cast<TKWindowButton*>(window.standardWindowButton(kinds[i]));
        ASSERT_TRUE(own && custom);
        EXPECT_EQ(custom->buttonType(), types[i]);
        EXPECT_TRUE(own->isHidden());
        EXPECT_FALSE(custom->isHidden());
        // With the same superview, both frames are in the same coordinates. Only the centres are
        // compared, as the custom button keeps its own 12 by 12 size.
        EXPECT_EQ(custom->superview(), own->superview());
        EXPECT_DOUBLE_EQ(custom->frame().midX(), own->frame().midX());
        EXPECT_DOUBLE_EQ(custom->frame().midY(), own->frame().midY());
    }
    // Kinds without a custom button fall through to the window's own answer.
    EXPECT_EQ(window.standardWindowButton(WindowButton::FullScreen),
              window.Window::standardWindowButton(WindowButton::FullScreen));
    EXPECT_EQ(window.standardWindowButton(WindowButton::Toolbar), nullptr);

    // The buttons stay on the window's own when it resizes.
    window.setFrame(Rect(100, 100, kWidth, kHeight + 50));
    // A taller window moves its own buttons, and the custom ones have to be placed again to match.
    EXPECT_DOUBLE_EQ(window.closeButton()->frame().midY(),
                     window.Window::standardWindowButton(WindowButton::Close)->frame().midY());

    // Shown first, so that the click on the close button has a visible window to hide.
    window.orderFront();
    ASSERT_TRUE(window.isVisible());
    window.standardWindowButton(WindowButton::Close)->performClick();
    EXPECT_FALSE(window.isVisible());
    window.standardWindowButton(WindowButton::Miniaturize)->performClick();
    EXPECT_TRUE(window.isMiniaturized());
}

TEST_F(CustomButtonWindowsTest, HoverOverAnyButtonLightsAllThree)
{
    TKWindowWithCustomButtons window(Rect(100, 100, kWidth, kHeight), kOwnFrame);
    // No tracking before the first frame change.
    EXPECT_EQ(window.trackingRectTag(), 0);
    // The frame change is what installs the tracking rectangle. A window that has never been
    // resized does not yet react to hovering.
    window.setFrame(Rect(100, 100, kWidth, kHeight + 20));
    ASSERT_NE(window.trackingRectTag(), 0);

    // Read after the resize, because that has moved the buttons.
    const Rect mini = window.hideButton()->frame();
    // Starts well away from the buttons, so that the next move crosses into the tracked area and
    // counts as entering it.
    moveTo(window, Point(200, 100));
    moveTo(window, Point(mini.midX(), mini.midY()));
    // The close button has a class of its own; the cast gives the list a single type.
    for (TKWindowButton* button : {static_cast<TKWindowButton*>(window.closeButton()), window.hideButton(),
                                   window.zoomButton()})
        EXPECT_TRUE(button->isAlternateState());
    EXPECT_EQ(window.zoomButton()->image(), window.zoomButton()->buttonAlternateImage());

    // Done while the pointer is still over the buttons, so the dirty image has to replace the
    // hover image at once.
    window.setDocumentEdited(true);
    EXPECT_TRUE(window.closeButton()->isDirty());
    EXPECT_EQ(window.closeButton()->image(), window.closeButton()->dirtyStateImage());

    moveTo(window, Point(200, 100));
    for (TKWindowButton* button : {static_cast<TKWindowButton*>(window.closeButton()), window.hideButton(),
                                   window.zoomButton()})
        EXPECT_FALSE(button->isAlternateState());
    // Leaving ends the hover state only. The document is still edited, so the dirty image stays.
    EXPECT_EQ(window.closeButton()->image(), window.closeButton()->dirtyStateImage());
}

TEST_F(CustomButtonWindowsTest, ButtonsHideInFullScreen)
{
    TKWindowWithCustomButtons window(Rect(100, 100, kWidth, kHeight), kOwnFrame);
    window.toggleFullScreen();
    EXPECT_TRUE(window.closeButton()->isHidden());
    EXPECT_TRUE(window.zoomButton()->isHidden());
    EXPECT_TRUE(window.hideButton()->isHidden());
    // Leaving full screen has to bring the buttons back, as the window keeps the same ones
    // throughout.
    window.toggleFullScreen();
    EXPECT_FALSE(window.closeButton()->isHidden());
    EXPECT_FALSE(window.hideButton()->isHidden());
}

TEST_F(CustomButtonWindowsTest, WindowWithoutButtonsKeepsUnplacedOnes)
{
    // Borderless, or titled (the window manager's frame holds the real buttons): nothing to stand
    // over, so nothing is shown.
    for (const unsigned style : {unsigned(WindowStyleBorderless),
                                 unsigned(WindowStyleTitled) | kOwnFrame}) {
        TKWindowWithCustomButtons window(Rect(0, 0, 200, 100), style);
        // The buttons are made even when there is no place for them. `setDocumentEdited` can
        // therefore mark the close button without asking whether it is shown.
        ASSERT_NE(window.closeButton(), nullptr);
        EXPECT_EQ(window.closeButton()->superview(), nullptr);
        EXPECT_EQ(window.zoomButton()->superview(), nullptr);
        window.setDocumentEdited(true);
        EXPECT_TRUE(window.closeButton()->isDirty());
    }
}

TEST_F(CustomButtonWindowsTest, ClickWhileEditingPostsBeforeTheClickIsHandled)
{
    NGWindow window(Rect(100, 100, kWidth, kHeight));
    EXPECT_DOUBLE_EQ(window.contentBorderThickness(), 20);
    auto* field = new TextField(Rect(10, 10, 200, 22));
    field->setEditable(true);
    window.contentView()->addSubview(field);
    window.makeKeyAndOrderFront();
    // The field becomes first responder here, yet the first click below posts nothing: what counts
    // is `isEditing()`, not the focus.
    ASSERT_TRUE(window.makeFirstResponder(field));

    std::vector<std::string> log;
    window.contentView()->addSubview(new ClickLogView(Rect(250, 200, 100, 100), log));
    auto token = NotificationCenter::defaultCenter().addObserver(
        kResignFirstResponderFromNotification, {},
        [&](const Notification&) { log.push_back(field->isEditing() ? "posted while editing" : "posted"); });

    const auto click = [&](Point at) {
        const double top = window.frameView()->height() - at.y;
        // Qt's `buttons()` gives the state after the event: the left button is down in the press
        // and none is down in the release.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at.x, top), QPointF(at.x, top), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        window.handleQtEvent(&press, window.frameView());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at.x, top), QPointF(at.x, top), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        window.handleQtEvent(&release, window.frameView());
        // Without the reset, two clicks on the same point could be counted as a double click.
        Event::resetClickCount();
    };
    // The point lies inside the logging view, which reaches from 250 to 350 across and from 200 to
    // 300 up.
    click(Point(300, 250));
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    log.clear();

    field->beginEditing();
    ASSERT_TRUE(field->isEditing());
    click(Point(300, 250));
    click(Point(300, 250));
    // The second click posts again, so a post does not end the editing by itself, and each one
    // comes before its click.
    EXPECT_EQ(log, (std::vector<std::string>{"posted while editing", "click", "posted while editing", "click"}));
}

} // namespace
