/*
 * Exercises TKWindow from outside: title bar layout, buttons, delegate forwarding, event handling,
 * dragging and drawing. Most tests use a 600 x 400 window with a plain content view; tests of
 * other window forms build their own. Events go in through sendEvent() or the local event
 * monitors, and results are read from frames, a recording delegate, notifications or grabbed
 * pixels. Defaults, notifications and the main queue are shared by the process, so tests that
 * alter the global defaults put them back.
 */
#include "FakeEditorServices.h"
#include "kit/ResignFirstResponderMonitor.h"
#include "kit/TKBlockView.h"
#include "kit/TKTitlebarContainer.h"
#include "kit/TKTitlebarView.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/TextView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BezierPath.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 600, kHeight = 400;

class TKWindowTest : public ::testing::Test
{
protected:
    // Runs once, before the first window is built. The temporary store keeps the tests away from
    // the user's own defaults.
    static void SetUpTestSuite()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        UserDefaults::useTemporaryStoreForTesting();
    }

    void SetUp() override
    {
        window = std::make_unique<TKWindow>(Rect(100, 100, kWidth, kHeight));
        // The small starting size is deliberate: tests expect the window's layout to stretch this
        // view over the room below the bar.
        content = new View(Rect(0, 0, 10, 10));
        window->setContentView(content);
    }

    std::unique_ptr<TKWindow> window;
    View* content = nullptr;
};

class RecordingDelegate : public WindowDelegate
{
public:
    // Resizes are counted apart, so the log holds just the order of the other calls.
    void windowDidResize(Window*) override { ++resizes; }
    void windowDidMove(Window*) override { log.push_back("move"); }
    void windowDidBecomeKey(Window*) override { log.push_back("key"); }
    void windowDidBecomeMain(Window*) override { log.push_back("main"); }
    std::optional<bool> windowShouldClose(Window*) override
    {
        log.push_back("shouldClose");
        // Refusing lets the test see that the answer reaches performClose(): the window must stay
        // visible.
        return false;
    }
    std::vector<std::string> log;
    std::optional<Rect> windowWillPositionSheetUsingRect(Window*, Window*, const Rect&) override
    {
        ++sheetQuestions;
        // A position the sheet must not take. The counter shows whether the window passed the
        // question on at all.
        return Rect(0, 0, 10, 0);
    }
    int resizes = 0;
    int sheetQuestions = 0;
};

TEST_F(TKWindowTest, SetUpGivesTheTallBarItsButtonsAndTheContentBelowIt)
{
    EXPECT_DOUBLE_EQ(window->titleBarHeight(), 69);
    EXPECT_DOUBLE_EQ(window->trafficLightButtonsLeftMargin(), 7);
    EXPECT_DOUBLE_EQ(window->fullScreenButtonRightMargin(), 7);
    EXPECT_FALSE(window->showsBaselineSeparator());
    EXPECT_FALSE(window->centerFullScreenButton());
    EXPECT_FALSE(window->centerTrafficLightButtons());
    EXPECT_TRUE(window->hideTitleBarInFullScreen());
    EXPECT_DOUBLE_EQ(window->contentBorderThickness(), 20);

    // The origin is at the bottom left, so the bar starts at 400 - 69 = 331 and the content fills
    // the 331 points under it.
    EXPECT_EQ(window->titleBarContainer()->frame(), Rect(0, kHeight - 69, kWidth, 69));
    ASSERT_NE(dynamic_cast<TKTitlebarView*>(window->titleBarView()), nullptr);
    EXPECT_EQ(window->titleBarView()->frame(), Rect(0, 0, kWidth, 69));
    EXPECT_EQ(content->frame(), Rect(0, 0, kWidth, kHeight - 69));

    ASSERT_NE(window->duplicateTitleName(), nullptr);
    EXPECT_EQ(window->duplicateTitleName()->superview(), window->titleBarView());

    // The window manager draws the frame and its buttons: the bar imitates none of them.
    for (WindowButton kind : {WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom, WindowButton::FullScreen})
        EXPECT_EQ(window->standardWindowButton(kind), nullptr);
    std::vector<View*> views{window->frameView()};
    // Walks the whole view tree breadth first. The list grows during the walk, so it is indexed;
    // iterators would be invalidated by push_back().
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(dynamic_cast<Button*>(views[i]), nullptr);
        for (View* subview : views[i]->subviews())
            views.push_back(subview);
    }
}

TEST_F(TKWindowTest, AWindowDrawingItsOwnFramePlacesItsButtonsInTheBar)
{
    // Without the titled style the window supplies its own buttons, unlike the fixture's window,
    // where standardWindowButton() gives null.
    TKWindow own(Rect(100, 100, kWidth, kHeight), WindowStyleClosable | WindowStyleMiniaturizable | WindowStyleResizable);
    Button* close = own.standardWindowButton(WindowButton::Close);
    Button* mini = own.standardWindowButton(WindowButton::Miniaturize);
    Button* zoom = own.standardWindowButton(WindowButton::Zoom);
    Button* fullScreen = own.standardWindowButton(WindowButton::FullScreen);
    ASSERT_TRUE(close && mini && zoom && fullScreen);
    // The spacing is measured and not fixed, so the test does not depend on the size of the button
    // images.
    const double separation = mini->frame().origin.x - close->frame().origin.x;
    EXPECT_GT(separation, 0);
    // The buttons hang 3 points below the top edge until they are centred.
    const double top = kHeight - close->frame().size.height - 3;
    EXPECT_EQ(close->frame().origin, Point(7, top));
    EXPECT_EQ(zoom->frame().origin, Point(7 + 2 * separation, top));
    EXPECT_DOUBLE_EQ(fullScreen->frame().maxX(), kWidth - 7);
    EXPECT_NE(fullScreen->image(), nullptr);

    own.setFrame(Rect(100, 100, 800, 500));
    EXPECT_DOUBLE_EQ(fullScreen->frame().maxX(), 800 - 7);
    own.setTrafficLightButtonsLeftMargin(20);
    EXPECT_DOUBLE_EQ(close->frame().origin.x, 20);
    own.setCenterTrafficLightButtons(true);
    // The bar now spans 431 to 500, so its middle is at 465.5; the button's origin is that less
    // half its height, rounded to a whole point.
    const Rect container = own.titleBarContainer()->frame();
    EXPECT_DOUBLE_EQ(close->frame().origin.y,
                     std::round(container.origin.y + container.size.height / 2 - close->frame().size.height / 2));
}

TEST_F(TKWindowTest, LayoutFollowsResizesMarginsCentringAndHeight)
{
    window->setFrame(Rect(100, 100, 800, 500));
    EXPECT_EQ(window->titleBarContainer()->frame(), Rect(0, 500 - 69, 800, 69));
    EXPECT_EQ(content->frame(), Rect(0, 0, 800, 500 - 69));

    // Changing the height alone must lay out again: 500 - 40 = 460 is both the bar's origin and
    // the content's height.
    window->setTitleBarHeight(40);
    EXPECT_EQ(window->titleBarContainer()->frame(), Rect(0, 460, 800, 40));
    EXPECT_EQ(content->frame(), Rect(0, 0, 800, 460));
}

TEST_F(TKWindowTest, TheContentIsDrawnAgainOnlyWhenItsPlaceChanges)
{
    // A sheet coming and going makes the window resign and take the key: its content stays.
    content->setNeedsDisplay(false);
    window->resignKeyWindow();
    window->becomeKeyWindow();
    NotificationCenter::defaultCenter().post(WindowDidEndSheetNotification, Value::fromQObject(window.get()));
    EXPECT_FALSE(content->needsDisplay());
    // A shorter bar gives it more room.
    window->setTitleBarHeight(40);
    EXPECT_TRUE(content->needsDisplay());
}

TEST_F(TKWindowTest, FullScreenOfAnyWindowShortensTheBarAndExitRestoresIt)
{
    // The full screen change belongs to an unrelated window, yet the fixture's bar must react,
    // going from 69 to 50 points and back.
    Window other(Rect(0, 0, 200, 200));
    other.toggleFullScreen();
    EXPECT_DOUBLE_EQ(window->titleBarHeight(), 50);
    EXPECT_EQ(content->frame().size.height, kHeight - 50);
    // Hidden by hand, so that the exit has to show the view again as well as restore the height.
    window->titleBarView()->setHidden(true);
    other.toggleFullScreen();
    EXPECT_DOUBLE_EQ(window->titleBarHeight(), 69);
    EXPECT_FALSE(window->titleBarView()->isHidden());

    window->setHideTitleBarInFullScreen(false);
    other.toggleFullScreen();
    EXPECT_DOUBLE_EQ(window->titleBarHeight(), 69);
    // Leaves full screen again, so the other window does not go away in that state.
    other.toggleFullScreen();
}

TEST_F(TKWindowTest, DelegateGetsEverythingButTheSheetPosition)
{
    RecordingDelegate delegate;
    window->setDelegate(&delegate);
    EXPECT_EQ(window->delegate(), &delegate);
    // The qualified call reads the base class's own slot. It holds something other than this
    // delegate, which is how the window can answer the sheet question itself and forward the rest.
    EXPECT_NE(window->Window::delegate(), &delegate);

    // The width changes and the origin does not: one resize and no move in the log.
    window->setFrame(Rect(100, 100, 700, kHeight));
    EXPECT_EQ(delegate.resizes, 1);
    window->setFrameOrigin(Point(120, 100));
    window->makeKeyAndOrderFront();
    window->performClose();
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"move", "key", "main", "shouldClose"}));
    EXPECT_TRUE(window->isVisible());

    Window sheet(Rect(0, 0, 200, 100));
    window->beginSheet(&sheet);
    EXPECT_EQ(delegate.sheetQuestions, 0);
    // The sheet hangs from the bottom of the bar.
    EXPECT_DOUBLE_EQ(sheet.frame().maxY(), window->frame().maxY() - 69);
    // The sheet is a local declared after the fixture's window, so it is detached before it goes
    // out of scope.
    window->endSheet(&sheet);
}

TEST_F(TKWindowTest, SpaceBarAlsoGoesToTheEditorController)
{
    // Puts recording services in place for this scope; the key events that reach the editor
    // controller collect in them.
    ScopedEditorServices services;
    const auto key = [&](std::string text, std::uint16_t code) {
        return Event::keyEvent(EventType::KeyDown, text, text, code, 0, false, window.get());
    };
    window->sendEvent(key("a", 0));
    EXPECT_TRUE(services->controllerKeyDowns.empty());
    window->sendEvent(key(" ", 49));
    // Exactly one, so the space is not delivered to the controller twice.
    ASSERT_EQ(services->controllerKeyDowns.size(), 1u);
    EXPECT_EQ(services->controllerKeyDowns[0].keyCode(), 49);
}

TEST_F(TKWindowTest, DoubleClickMinimisesOnlyWithTheSystemSetting)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // Ten points below the top edge, inside the bar, which starts at 331.
    const Point inBar(300, kHeight - 10);
    // The case without the setting has to come first: once the window is miniaturised, the check
    // for false could not hold.
    for (bool setting : {false, true}) {
        Dictionary global;
        global.set("AppleMiniaturizeOnDoubleClick", setting);
        defaults.setGlobalDomainForTesting(global);
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, inBar, 0, 2, window.get()));
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, inBar, 0, 2, window.get()));
        EXPECT_EQ(window->isMiniaturized(), setting);
    }
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, inBar, 0, 1, window.get()));
    // The global domain is shared, so the setting is removed for later tests.
    defaults.setGlobalDomainForTesting({});
}

TEST_F(TKWindowTest, DraggingTheBarMovesTheWindow)
{
    const Rect before = window->frame();
    // The pointer on the screen; events carry it in the window's coordinates at that moment.
    Point screen = window->convertPointToScreen(Point(300, kHeight - 10));
    const auto send = [&](EventType type) {
        // Converted afresh for each event, because the window moves under the pointer. After
        // following a step of (15, -5) the pointer is at (300, 390) of the window again, and a
        // drag that ignored this would count steps twice.
        window->sendEvent(Event::mouseEvent(type, window->convertPointFromScreen(screen), 0, 1, window.get()));
    };
    send(EventType::LeftMouseDown);
    // A drag without movement: it must not shift the window.
    send(EventType::LeftMouseDragged);
    screen = Point(screen.x + 15, screen.y - 5);
    send(EventType::LeftMouseDragged);
    screen = Point(screen.x + 5, screen.y);
    send(EventType::LeftMouseDragged);
    send(EventType::LeftMouseUp);
    // The steps (15, -5) and (5, 0) add up to (20, -5).
    EXPECT_EQ(window->frame().origin, Point(before.origin.x + 20, before.origin.y - 5));
    // A new drag starts from where the window now is.
    send(EventType::LeftMouseDown);
    send(EventType::LeftMouseDragged);
    send(EventType::LeftMouseUp);
    EXPECT_EQ(window->frame().origin, Point(before.origin.x + 20, before.origin.y - 5));
}

TEST_F(TKWindowTest, TitleBarViewIsReplacedOnlyByAnotherView)
{
    View* original = window->titleBarView();
    // Null and the view already in place are both ignored.
    window->setTitleBarView(nullptr);
    window->setTitleBarView(original);
    EXPECT_EQ(window->titleBarView(), original);

    auto* replacement = new TKBlockView(Rect(0, 0, 1, 1));
    window->setTitleBarView(replacement);
    EXPECT_EQ(window->titleBarView(), replacement);
    EXPECT_EQ(replacement->superview(), window->titleBarContainer());
    // The 1 x 1 replacement is stretched over the container at once, and it follows later resizes
    // as the first view did.
    EXPECT_EQ(replacement->frame(), window->titleBarContainer()->bounds());
    EXPECT_EQ(original->superview(), nullptr);
    window->setFrame(Rect(100, 100, 700, kHeight));
    EXPECT_EQ(replacement->frame(), Rect(0, 0, 700, 69));
}

TEST_F(TKWindowTest, MouseDownWhileEditingTextPostsTheResignNotificationOnce)
{
    int posted = 0;
    std::shared_ptr<Event> object;
    // Declared after the counter and the event its block captures by reference, so the token is
    // destroyed before them.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kResignFirstResponderFromNotification, {}, [&](const Notification& n) {
            ++posted;
            object = std::const_pointer_cast<Event>(n.object.object<const Event>());
        });
    const Event click = Event::mouseEvent(EventType::LeftMouseDown, Point(5, 5), 0, 1, window.get());

    // Nothing is being edited yet, so the click passes and posts nothing.
    ASSERT_TRUE(EventMonitor::runLocalMonitors(click));
    EXPECT_EQ(posted, 0);

    auto* text = new TextView(Rect(0, 0, 100, 20));
    content->addSubview(text);
    ASSERT_TRUE(window->makeFirstResponder(text));
    // The monitor only observes: the click has to come back unchanged for normal delivery, and the
    // notification carries the event itself.
    const auto passed = EventMonitor::runLocalMonitors(click);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->type(), EventType::LeftMouseDown);
    EXPECT_EQ(posted, 1);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->locationInWindow(), Point(5, 5));
    EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::RightMouseDown, Point(5, 5), 0, 1, window.get()));
    EXPECT_EQ(posted, 1);

    // The plain form has no monitor (and no content border).
    window.reset();
    TKWindow plain(Rect(0, 0, 300, 200), WindowStyleTitled, TKWindow::Plain{});
    EXPECT_DOUBLE_EQ(plain.contentBorderThickness(), 0);
    auto* plainText = new TextView(Rect(0, 0, 100, 20));
    plain.contentView()->addSubview(plainText);
    plain.makeFirstResponder(plainText);
    EventMonitor::runLocalMonitors(Event::mouseEvent(EventType::LeftMouseDown, Point(5, 5), 0, 1, &plain));
    EXPECT_EQ(posted, 1);
}

// Renders the view off screen and reads one pixel. Rows count from the top, unlike the view's own
// coordinates, and pixels equal points only at a device pixel ratio of 1.
QColor pixelAt(View* view, int x, int yFromTop)
{
    return view->grab().toImage().pixelColor(x, yFromTop);
}

TEST_F(TKWindowTest, DefaultDrawingIsAGreyGradientWithSeparatorAndRoundedCorners)
{
    window->setShowsBaselineSeparator(true);
    View* bar = window->titleBarView();
    // Inactive (not the main window): bottom 0.878, top 0.976.
    const QColor topPixel = pixelAt(bar, 300, 2);
    const QColor lowPixel = pixelAt(bar, 300, 66);
    EXPECT_NEAR(topPixel.redF(), 0.976, 0.02);
    EXPECT_NEAR(lowPixel.redF(), 0.878, 0.02);
    EXPECT_NEAR(pixelAt(bar, 300, 68).redF(), 0.655, 0.01);
    // Outside the rounded corner nothing is painted by the bar.
    EXPECT_LT(pixelAt(bar, 0, 0).alphaF(), 0.5);
    // The corners mirror each other, so both must be left equally unpainted.
    EXPECT_EQ(pixelAt(bar, 0, 0), pixelAt(bar, kWidth - 1, 0));
}

TEST_F(TKWindowTest, DrawingBlockReplacesTheDrawingAndLayoutFollows)
{
    int calls = 0;
    Rect seenBounds;
    // Starts as true so that the false expected below must have come from the block's argument.
    bool seenActive = true;
    window->setTitleBarDrawingBlock([&](bool active, const Rect& bounds, const BezierPath& clip) {
        ++calls;
        seenActive = active;
        seenBounds = bounds;
        EXPECT_FALSE(clip.isEmpty());
    });
    window->titleBarView()->grab();
    // One grab may paint more than once, so the exact count is left open.
    EXPECT_GE(calls, 1);
    EXPECT_FALSE(seenActive);
    EXPECT_EQ(seenBounds, Rect(0, 0, kWidth, 69));
    // The layout asked for by the drawing runs on a later turn.
    Dispatch::drainMainQueue();
    EXPECT_EQ(content->frame(), Rect(0, 0, kWidth, kHeight - 69));
}

TEST_F(TKWindowTest, NoiseTextureIsFixedBySeed)
{
    // Fetched before srand() below, so building the image cannot use up numbers from the test's
    // own sequence.
    const QImage& noise = TKTitlebarView::noiseImage();
    ASSERT_EQ(noise.size(), QSize(124, 124));
    EXPECT_EQ(noise.format(), QImage::Format_Grayscale8);
    // The expected bytes come from the same seed at run time, because the numbers rand() gives
    // differ between C libraries. With one byte per pixel, the first two draws are the first two
    // pixels of the top row.
    std::srand(120);
    const int first = std::rand() & 0xff, second = std::rand() & 0xff;
    EXPECT_EQ(noise.constScanLine(0)[0], first);
    EXPECT_EQ(noise.constScanLine(0)[1], second);
}

TEST_F(TKWindowTest, ControlsInTheBarAreEnabledOnlyWhileActive)
{
    auto* control = new Button(Rect(0, 0, 10, 10));
    window->titleBarView()->addSubview(control);
    window->setShowsBaselineSeparator(true); // any update
    EXPECT_FALSE(control->isEnabled());
    window->makeKeyAndOrderFront();
    // A test run may not get the focus, so the control is compared with the application's actual
    // state.
    EXPECT_EQ(control->isEnabled(), Application::shared().isActive());
    window->orderOut();
    EXPECT_FALSE(control->isEnabled());
}

} // namespace
