/*
 * Checks window geometry, key state, closing, buttons, sheets, child windows, full screen and
 * drawing through real Qt widgets. Window frames have y growing upward from the bottom of the main
 * screen, whereas Qt geometry counts down from the top, so several expected numbers convert
 * between the two. Tests that check callbacks attach a recording delegate and look at the order or
 * number of its entries. Where the window system answers through events, a test runs processEvents
 * before it reads the outcome.
 */
#include "platform/appkit/Button.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowDelegate.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

class FilledView : public View
{
public:
    FilledView(const Rect& frame, Color color) : View(frame), color_(color) {}
    void drawRect(const Rect&) override { color_.fillRect(bounds()); }

private:
    Color color_;
};

// Logs callbacks by name in arrival order, so a test can compare the whole sequence. The two
// optionals are prepared answers; nullopt means the delegate has no opinion and the window uses
// its default. The sheet positioning call returns its answer without logging, so it never appears
// in a compared list.
struct RecordingDelegate : WindowDelegate
{
    std::vector<std::string> calls;
    std::optional<bool> shouldClose;
    std::optional<Rect> sheetRect;

    std::optional<bool> windowShouldClose(Window*) override
    {
        calls.push_back("shouldClose");
        return shouldClose;
    }
    std::optional<Rect> windowWillPositionSheetUsingRect(Window*, Window*, const Rect&) override { return sheetRect; }
    void windowWillClose(Window*) override { calls.push_back("willClose"); }
    void windowDidResize(Window*) override { calls.push_back("didResize"); }
    void windowDidBecomeKey(Window*) override { calls.push_back("didBecomeKey"); }
    void windowDidResignKey(Window*) override { calls.push_back("didResignKey"); }
    void windowWillEnterFullScreen(Window*) override { calls.push_back("willEnterFullScreen"); }
    void windowDidExitFullScreen(Window*) override { calls.push_back("didExitFullScreen"); }
    void windowDidEndSheet(Window*) override { calls.push_back("didEndSheet"); }
};

TEST(Window, FrameIsInScreenCoordinatesWithYUp)
{
    const double screenHeight = Screen::mainScreenFrame().size.height;
    Window window(Rect(100, 50, 300, 200));
    EXPECT_EQ(window.frame(), Rect(100, 50, 300, 200));
    // The frame's origin is its bottom-left corner, so Qt's top edge lies at screenHeight - (50 +
    // 200) = screenHeight - 250.
    EXPECT_EQ(window.widget()->geometry(), QRect(100, int(screenHeight) - 250, 300, 200));
    EXPECT_EQ(window.contentView()->frame(), Rect(0, 0, 300, 200));
    EXPECT_EQ(window.convertPointToScreen({10, 20}), (Point{110, 70}));
}

TEST(Window, ResizingKeepsContentFilledAndTellsTheDelegate)
{
    Window window(Rect(0, 0, 300, 200));
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    auto* pinnedTop = new View(Rect(10, 150, 50, 40));
    // The margin below the view is the flexible one, so the gap above stays at 200 - (150 + 40) =
    // 10. Growing the height by 60 moves y from 150 to 210 and leaves Qt's top at 10.
    pinnedTop->setAutoresizingMask(ViewMinYMargin);
    window.contentView()->addSubview(pinnedTop);

    window.setContentSize({400, 260});
    EXPECT_EQ(window.contentView()->frame(), Rect(0, 0, 400, 260));
    EXPECT_EQ(pinnedTop->frame(), Rect(10, 210, 50, 40));
    EXPECT_EQ(pinnedTop->geometry().top(), 10);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"didResize"});
}

TEST(Window, AShownWindowTakesANewFrameWholly)
{
    // Moving and resizing at once: the move the window system reports at once must not bring
    // the old size back.
    Window window(Rect(0, 0, 300, 200));
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    window.makeKeyAndOrderFront();
    // Showing the window can cause events of its own; they are drained before the log is cleared,
    // so the count below belongs to setFrame.
    QCoreApplication::processEvents();
    delegate.calls.clear();
    window.setFrame(Rect(40, 30, 360, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frame(), Rect(40, 30, 360, 150));
    EXPECT_EQ(window.widget()->size(), QSize(360, 150));
    EXPECT_EQ(window.contentView()->frame(), Rect(0, 0, 360, 150));
    // Counting one name tolerates other callbacks, yet still catches a resize reported twice, by
    // setFrame and again by the window system's event.
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "didResize"), 1);
}

TEST(Window, KeyStatePassesBetweenWindowsWithNotifications)
{
    Window first(Rect(0, 0, 100, 100));
    Window second(Rect(0, 0, 100, 100));
    RecordingDelegate delegate;
    first.setDelegate(&delegate);
    int resigned = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        WindowDidResignKeyNotification, Value::fromQObject(&first), [&](const Notification&) { ++resigned; });

    // Key and main state are read straight after each call with no event processing, so they must
    // change at once and not wait for the window system.
    first.makeKeyAndOrderFront();
    EXPECT_TRUE(first.isKeyWindow());
    EXPECT_TRUE(first.isMainWindow());
    second.makeKeyAndOrderFront();
    EXPECT_FALSE(first.isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), &second);
    EXPECT_EQ(Window::mainWindow(), &second);
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"didBecomeKey", "didResignKey"}));
}

TEST(Window, PerformCloseAsksTheDelegate)
{
    Window window(Rect(0, 0, 100, 100));
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    window.makeKeyAndOrderFront();
    delegate.shouldClose = false;
    window.performClose();
    EXPECT_TRUE(window.isVisible());
    delegate.shouldClose = std::nullopt;
    window.performClose();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isKeyWindow());
    // Each attempt asks once, and the refused one leaves nothing more in the log. On the real
    // close, willClose comes before didResignKey, so the delegate hears of the closing first.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"didBecomeKey", "shouldClose", "shouldClose", "willClose",
                                                        "didResignKey"}));
}

TEST(Window, ReleasedWhenClosedGoesAwayOnTheNextTurn)
{
    // Made with new because the window deletes itself after closing; a local variable would be
    // destroyed again at the end of its scope.
    auto* window = new Window(Rect(0, 0, 100, 100));
    QPointer<QObject> watch(window);
    window->setReleasedWhenClosed(true);
    auto* view = new View(Rect(0, 0, 10, 10));
    window->contentView()->addSubview(view);
    QPointer<QObject> watchView(view);
    view->removeFromSuperviewAndRelease();
    EXPECT_TRUE(watchView);
    window->close();
    EXPECT_TRUE(watch);
    // No event loop runs here, so the pending deletions are delivered by hand. A QPointer turns
    // null when its object is destroyed, so it can be tested without touching freed memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_FALSE(watchView);
}

TEST(Window, StandardButtonsFollowTheStyleAndAct)
{
    // A titled window's buttons are the window manager's, in the frame it draws: none inside.
    Window titled(Rect(0, 0, 300, 200), WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable
                                            | WindowStyleResizable);
    for (WindowButton kind : {WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom, WindowButton::FullScreen})
        EXPECT_EQ(titled.standardWindowButton(kind), nullptr);
    const Qt::WindowFlags flags = titled.widget()->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowMinimizeButtonHint)
                && flags.testFlag(Qt::WindowMaximizeButtonHint));
    Window fixed(Rect(0, 0, 300, 200), WindowStyleTitled | WindowStyleClosable);
    EXPECT_FALSE(fixed.widget()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // A window without the system's title bar draws its own.
    Window window(Rect(0, 0, 300, 200), WindowStyleClosable | WindowStyleMiniaturizable);
    EXPECT_TRUE(window.widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    window.makeKeyAndOrderFront();
    EXPECT_EQ(window.standardWindowButton(WindowButton::Zoom), nullptr);
    Button* close = window.standardWindowButton(WindowButton::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(window.standardWindowButton(WindowButton::Close), close);
    // The y is 181: the button is 16 high and ends 3 below the window's top edge. The next button
    // starts at 27, which is 7 + 14 plus a gap of 6.
    EXPECT_EQ(close->frame(), Rect(7, 200 - 3 - 16, 14, 16));
    EXPECT_EQ(window.standardWindowButton(WindowButton::Miniaturize)->frame().origin.x, 27);
    close->performClick();
    EXPECT_FALSE(window.isVisible());
    // The click asks the delegate just as performClose does. Entry 0 is didBecomeKey from showing
    // the window, and at() throws if the log is too short, which fails the test.
    EXPECT_EQ(delegate.calls.at(1), "shouldClose");
}

TEST(Window, SheetSitsAtTheTopCentreAndEndsWithItsReturnCode)
{
    Window parent(Rect(100, 100, 400, 300));
    RecordingDelegate delegate;
    parent.setDelegate(&delegate);
    parent.makeKeyAndOrderFront();
    Window sheet(Rect(0, 0, 200, 100));
    int returned = -1;
    parent.beginSheet(&sheet, [&](int code) { returned = code; });

    EXPECT_EQ(parent.attachedSheet(), &sheet);
    EXPECT_TRUE(sheet.isSheet());
    // Centred: x is 100 + (400 - 200) / 2 = 200. The tops meet at 100 + 300 = 400, so the sheet's
    // bottom lies at 400 - 100 = 300.
    EXPECT_EQ(sheet.frame(), Rect(200, 300, 200, 100));
    EXPECT_TRUE(sheet.isKeyWindow());
    EXPECT_EQ(returned, -1); // no modal loop: nothing has ended yet

    parent.endSheet(&sheet, 1000);
    EXPECT_EQ(returned, 1000);
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(parent.isKeyWindow());
    // The parent hears of the end before it becomes key again.
    const std::vector<std::string> tail(delegate.calls.end() - 2, delegate.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"didEndSheet", "didBecomeKey"}));
}

TEST(Window, DelegateCanMoveTheSheetAnchor)
{
    Window parent(Rect(100, 100, 400, 300));
    RecordingDelegate delegate;
    // The rectangle is in the parent's own coordinates, and the sheet hangs from its y: 300 - 69 =
    // 231, which is 331 on the screen. Less the sheet's height of 100 that is 231 again, equal
    // only because the parent's y is also 100.
    delegate.sheetRect = Rect(0, 231, 400, 0); // below a custom title bar of 69
    parent.setDelegate(&delegate);
    Window sheet(Rect(0, 0, 200, 100));
    parent.beginSheet(&sheet);
    EXPECT_EQ(sheet.frame(), Rect(200, 231, 200, 100));
    parent.endSheet(&sheet);
}

TEST(Window, ChildWindowsMoveWithTheirParent)
{
    Window parent(Rect(100, 100, 400, 300));
    Window child(Rect(150, 150, 50, 50));
    parent.addChildWindowOrdered(&child, WindowOrderingMode::Above);
    EXPECT_EQ(child.parentWindow(), &parent);
    // The parent moves by (20, -10) and the child takes the same offset: 150 + 20 = 170 and 150 -
    // 10 = 140.
    parent.setFrameOrigin({120, 90});
    EXPECT_EQ(child.frame().origin, (Point{170, 140}));
    parent.removeChildWindow(&child);
    EXPECT_TRUE(parent.childWindows().empty());
}

TEST(Window, FullScreenFillsTheScreenAndComesBack)
{
    Window window(Rect(10, 10, 300, 200));
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    window.toggleFullScreen();
    EXPECT_TRUE(window.isFullScreen());
    // The full-screen flag changes at once, but the window system's resizes arrive as events, so
    // sizes are read only after processing them.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frame().size, Screen::mainScreenFrame().size);
    EXPECT_EQ(window.contentView()->frame().size, Screen::mainScreenFrame().size);
    window.toggleFullScreen();
    EXPECT_FALSE(window.isFullScreen());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frame(), Rect(10, 10, 300, 200));
    EXPECT_EQ(delegate.calls.front(), "willEnterFullScreen");
    // The window system's resizes come as they come; the exit is told once.
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "didExitFullScreen"), 1);
}

TEST(Window, GrabShowsViewsWhereTheirFramesSay)
{
    Window window(Rect(0, 0, 120, 80));
    window.contentView()->addSubview(new FilledView(Rect(0, 0, 120, 80), Color::deviceWhite(0.2)));
    // Bottom-left red square, and a flipped-free top-right orange bar.
    window.contentView()->addSubview(new FilledView(Rect(10, 10, 20, 20), Color::deviceRGB(1, 0, 0)));
    auto* bar = new FilledView(Rect(60, 60, 50, 10), Color::deviceRGB(1, 0.5, 0));
    window.contentView()->addSubview(bar);
    auto* faded = new FilledView(Rect(60, 10, 20, 20), Color::deviceRGB(0, 0, 1));
    faded->setAlphaValue(0.5);
    window.contentView()->addSubview(faded);
    window.makeKeyAndOrderFront();

    const QImage image = window.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTemporaryDir dir;
    ASSERT_TRUE(image.save(dir.filePath("window.png")));
    const QImage reread(dir.filePath("window.png"));
    ASSERT_EQ(reread.size(), QSize(120, 80));
    // Turns a y-up coordinate into an image row counted from the top: y 15 is row 79 - 15 = 64 of
    // 80.
    auto at = [&](int x, int yUp) { return QColor(reread.pixel(x, 79 - yUp)); };
    EXPECT_EQ(at(15, 15), QColor(255, 0, 0));
    EXPECT_EQ(at(9, 15), QColor(51, 51, 51));
    EXPECT_EQ(at(100, 65), QColor(255, 128, 0));
    EXPECT_EQ(at(100, 59), QColor(51, 51, 51));
    // Blue is 0.5 * 255 + 0.5 * 51 = 153 and red is 0.5 * 51 = 25.5; the tolerance of 2 absorbs
    // rounding.
    const QColor blend = at(70, 20);
    EXPECT_NEAR(blend.blue(), 153, 2); // half blue over dark grey
    EXPECT_NEAR(blend.red(), 25, 2);
}

} // namespace
