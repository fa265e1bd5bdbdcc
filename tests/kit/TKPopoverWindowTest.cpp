/*
 * Checks a bubble window with an arrow, the outline view that draws it and the controller that
 * shows and closes it. The first tests use the outline alone: the conversion between frame and
 * content rectangles, the arrow tip's place and the drawn pixels. The others show the popover
 * through the controller, mostly on a parent window, and check that the tip stays at its screen
 * point while measures or position change, what closes the popover, and which position suits the
 * room available. Position numbers 0 to 11 name the arrow's side and place, and the bubble lies on
 * the far side of the tip: position 1 has the arrow on top and hangs below its anchor.
 */
#include "kit/TKPopoverWindowController.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}

// Gives each test a popover with 200 x 100 content, owned by its controller, and a parent window
// to show it on.
struct PopoverFixture : ::testing::Test
{
    PopoverFixture()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        // A process-wide switch that makes animations finish at once, so the result of showing or
        // closing can be checked on the next line. The destructor puts it back to false.
        Animator::setInstant(true);
        auto window = std::make_unique<TKPopoverWindow>(Rect(0, 0, 10, 10));
        // The plain pointer is taken before ownership moves to the controller, and it is valid
        // only as long as the controller lives.
        popover = window.get();
        popover->setContentView(new View(Rect(0, 0, 200, 100)));
        controller = std::make_unique<TKPopoverWindowController>(std::move(window));
        parent.orderFront();
    }
    ~PopoverFixture() override { Animator::setInstant(false); }

    // The anchor in screen coordinates.
    Point anchorOnScreen() const { return popover->frame().origin + popover->popoverWindowFrame()->attachmentPoint(); }

    // The origin (100, 100) is what separates window points from screen points: (200, 150) in this
    // window is (300, 250) on screen.
    Window parent{Rect(100, 100, 400, 300)};
    TKPopoverWindow* popover = nullptr;
    std::unique_ptr<TKPopoverWindowController> controller;
};

TEST(TKPopoverWindowFrame, FrameAndContentRectanglesAreInverseForEveryPosition)
{
    TKPopoverWindowFrame frame;
    frame.setDistance(3);
    const Rect content(10, 20, 200, 100);
    for (int position = 0; position <= 11; ++position) {
        frame.setPopoverPosition(position);
        // With a border of 2 and a margin of 2 the content grows by 4 on each side, to 208 x 108.
        // The arrow's 16 plus the distance of 3 then add 19 on one side, giving 227 x 108 or 208 x
        // 127.
        const Rect outer = frame.frameRectForContentRect(content);
        EXPECT_EQ(frame.contentRectForFrameRect(outer), content) << position;
        // Border 2 and margin 2 round the content, 19 for the arrow on one side.
        EXPECT_EQ(outer.size.width * outer.size.height, TKPopoverWindowFrame::arrowSide(position)
                          == TKPopoverWindowFrame::ArrowSide::Left || TKPopoverWindowFrame::arrowSide(position)
                          == TKPopoverWindowFrame::ArrowSide::Right ? 227.0 * 108 : 208.0 * 127) << position;
    }
    // 12 is beyond the known positions: only border and margin are added, no room for an arrow,
    // and the tip falls back to the origin.
    frame.setPopoverPosition(12);
    EXPECT_EQ(frame.frameRectForContentRect(content), content.insetBy(-4, -4));
    EXPECT_EQ(frame.attachmentPoint(), (Point{0, 0}));
}

TEST(TKPopoverWindowFrame, AnchorsSitAtTheMiddleOrNearTheCorners)
{
    TKPopoverWindowFrame frame;
    const Rect r(0, 0, 100, 60);
    // Near arrows: 2 x border + arrow height / 2 + corner radius = 4 + 8 + 8 from the corner.
    const std::vector<std::pair<int, Point>> cases = {
        {0, {100, 30}}, {1, {50, 60}}, {2, {0, 30}}, {3, {50, 0}}, {4, {100, 20}}, {5, {100, 40}},
        {6, {0, 20}},   {7, {0, 40}},  {8, {80, 0}}, {9, {20, 0}}, {10, {80, 60}}, {11, {20, 60}},
    };
    // For example, position 4 sits on the right edge 20 above the lower corner, and position 5 on
    // the same edge 20 below the upper one, at 60 - 20 = 40.
    for (const auto& [position, anchor] : cases) {
        frame.setPopoverPosition(position);
        EXPECT_EQ(frame.attachmentPointForRect(r), anchor) << position;
    }
    frame.setDrawRoundCornerBesideArrow(false);
    frame.setPopoverPosition(9);
    // Without the round corner beside the arrow its radius of 8 drops out, leaving 4 + 8 = 12.
    EXPECT_EQ(frame.attachmentPointForRect(r), (Point{12, 0}));
}

TEST(TKPopoverWindowFrame, OutlineEndsInTheArrowTipOrSkipsIt)
{
    TKPopoverWindowFrame frame(Rect(0, 0, 100, 60));
    frame.setBackgroundColor(Color::redColor());
    frame.setBorderColor(Color::redColor());
    frame.setPopoverPosition(1);
    // Starts from a transparent image on each call, so a pixel with alpha 0 is one the outline did
    // not paint. The frame is captured by reference, so later changes to it are drawn.
    auto render = [&] {
        QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        frame.render(&image);
        return image;
    };
    // Qt rows from the top: the tip region just under the top edge, the body lower down.
    QImage withArrow = render();
    // The arrow takes the upper 16 rows: row 4 is painted in the middle, at the tip, but not at x
    // 20 beside it.
    EXPECT_GT(qAlpha(withArrow.pixel(50, 4)), 200);
    EXPECT_GT(qAlpha(withArrow.pixel(50, 40)), 200);
    EXPECT_EQ(qAlpha(withArrow.pixel(20, 4)), 0);

    frame.setDrawsArrow(false);
    const QImage plain = render();
    EXPECT_EQ(qAlpha(plain.pixel(50, 4)), 0);
    EXPECT_GT(qAlpha(plain.pixel(50, 40)), 200);
    // The arrow's room stays: the body's top edge is where it was.
    for (int y = 0; y < 60; ++y) {
        // The upper 16 rows, where the arrow was, must be empty. Rows 16 to 18, where the arrow
        // joins the body's edge, are not compared.
        if (y < 16) {
            EXPECT_EQ(qAlpha(plain.pixel(50, y)), 0) << y;
        } else if (y > 18) {
            EXPECT_EQ(plain.pixel(50, y), withArrow.pixel(50, y)) << y;
        }
    }
}

TEST_F(PopoverFixture, ContentSitsInsideTheOutline)
{
    // 200 + 8 wide and 100 + 8 + 16 high: border and margin all round, and the arrow on top, the
    // position a new popover starts with.
    EXPECT_EQ(popover->frame(), Rect(0, 0, 208, 124));
    EXPECT_EQ(popover->contentView()->frame(), Rect(4, 4, 200, 100));
    EXPECT_EQ(popover->contentView()->superview(), popover->popoverWindowFrame());
    // The qualified call asks the base class, whose content view is the outline; the popover's own
    // contentView() answers with the view inside it.
    EXPECT_EQ(popover->Window::contentView(), popover->popoverWindowFrame());

    // Setting a new content view deletes the old one at once, and the QPointer shows it by turning
    // null.
    QPointer<View> first = popover->contentView();
    popover->setContentView(new View(Rect(0, 0, 50, 40)));
    EXPECT_TRUE(first.isNull());
    // 50 + 8 and 40 + 8 + 16: the window takes its size from the new content.
    EXPECT_EQ(popover->frame().size, (Size{58, 64}));
}

TEST_F(PopoverFixture, MeasuresKeepTheArrowTipInPlace)
{
    popover->setFrameOrigin({300, 200});
    const Point tip = anchorOnScreen();
    const double top = popover->frame().maxY();

    // A longer arrow (top side) lowers the bottom edge and keeps the top.
    popover->setArrowHeight(20);
    // The arrow grows from 16 to 20, so the height goes from 124 to 128 and the origin from y 200
    // to 196; the top edge stays at 324, where the tip is.
    EXPECT_EQ(popover->frame(), Rect(300, 196, 208, 128));
    EXPECT_EQ(popover->contentView()->frame(), Rect(4, 4, 200, 100));
    EXPECT_EQ(anchorOnScreen(), tip);

    popover->setBorderWidth(4);
    popover->setViewMargin(3);
    EXPECT_EQ(popover->frame().maxY(), top);
    EXPECT_EQ(popover->frame().midX(), tip.x);
    // The content's offset is border 4 plus margin 3. The arrow on top adds nothing to it, as it
    // takes its room from the upper side.
    EXPECT_EQ(popover->contentView()->frame(), Rect(7, 7, 200, 100));

    // A left arrow grows to the right, keeping the tip at the left edge.
    popover->setPopoverPosition(2);
    // The window itself has moved: the tip is now on its left edge, yet at the same screen point
    // as when it was on top.
    const Point leftTip = anchorOnScreen();
    EXPECT_EQ(leftTip, tip);
    popover->setDistance(5);
    EXPECT_EQ(anchorOnScreen(), leftTip);
    // Border and margin, then the arrow's 20, then the distance of 5 lie to the left of the
    // content.
    EXPECT_EQ(popover->contentView()->frame().origin.x, 7 + 20 + 5);
}

TEST_F(PopoverFixture, ChangingThePositionOfAShownPopoverKeepsItsAnchor)
{
    controller->displayPopoverInWindow(&parent, {200, 150});
    ASSERT_TRUE(popover->isVisible());
    const Point anchor = anchorOnScreen();
    EXPECT_EQ(anchor, (Point{300, 250}));
    EXPECT_EQ(popover->frame().maxY(), 250); // below the anchor

    popover->setPopoverPosition(3);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(anchorOnScreen(), anchor);
    EXPECT_EQ(popover->frame().minY(), 250); // now above it
    EXPECT_EQ(popover->frame().size, (Size{208, 124}));
    // The arrow now takes its 16 points below the content, so the content starts at 4 + 16 = 20.
    EXPECT_EQ(popover->contentView()->frame(), Rect(4, 20, 200, 100));

    popover->setPopoverPosition(0);
    EXPECT_EQ(anchorOnScreen(), anchor);
    EXPECT_EQ(popover->frame().maxX(), 300);
    // With the arrow on the right its 16 points go into the width, and the height falls back to
    // 108.
    EXPECT_EQ(popover->frame().size, (Size{224, 108}));
}

TEST_F(PopoverFixture, ShowsOnceAsAChildAndClosesOnce)
{
    controller->displayPopoverInWindow(&parent, {50, 200});
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->parentWindow(), &parent);
    EXPECT_EQ(popover->alphaValue(), 1.0);
    const Rect shown = popover->frame();

    // Already visible: neither moved nor repositioned.
    controller->displayPopoverInWindow(&parent, {300, 20}, true);
    // The second call asks for another point, but an open popover ignores it; movePopoverToPoint()
    // below is the way to move one.
    EXPECT_EQ(popover->frame(), shown);

    controller->movePopoverToPoint({60, 190});
    // The parent's origin (100, 100) plus the window point (60, 190).
    EXPECT_EQ(anchorOnScreen(), (Point{160, 290}));

    controller->closePopover();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->parentWindow(), nullptr);
    // Opacity must be back at 1 after closing, or the next showing would start see-through.
    EXPECT_EQ(popover->alphaValue(), 1.0);
    // Closing a popover that is already closed changes nothing.
    controller->closePopover();
    EXPECT_FALSE(popover->isVisible());

    // No window to attach to: nothing is shown.
    controller->displayPopoverInWindow(nullptr, {300, 300});
    EXPECT_FALSE(popover->isVisible());

    controller->setAnimates(false);
    controller->displayPopoverInWindow(&parent, {50, 200});
    EXPECT_TRUE(popover->isVisible());
    controller->closePopover();
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(PopoverFixture, IsAPopupOfItsParentThatAnOutsidePressOrEscapeCloses)
{
    controller->setAnimates(false);
    controller->displayPopoverInWindow(&parent, {50, 200});
    QWidget* widget = popover->widget();
    EXPECT_EQ(widget->windowType(), Qt::Popup);
    // windowHandle() is null until the widget has a native window, so it is checked before the
    // next line uses it.
    ASSERT_TRUE(widget->windowHandle());
    EXPECT_EQ(widget->windowHandle()->transientParent(), parent.widget()->windowHandle());
    ASSERT_EQ(QApplication::activePopupWidget(), widget);

    // A press outside it (the popup has the pointer, so it sees the press) closes it; it leaves
    // its parent and is not released.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(-30, -30));
    // The click was given in the widget's own coordinates, so (-30, -30) lies beyond its upper
    // left corner.
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->parentWindow(), nullptr);
    EXPECT_EQ(widget->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The same popover is shown again, which works because closing hid it without destroying it.
    controller->displayPopoverInWindow(&parent, {50, 200});
    ASSERT_TRUE(popover->isVisible());
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->parentWindow(), nullptr);

    controller->displayPopoverInWindow(&parent, {50, 200});
    EXPECT_TRUE(popover->isVisible());
    controller->closePopover();
}

TEST_F(PopoverFixture, ClosesOnResignKeyOrDeactivationOnlyWhenAsked)
{
    // Shows the popover, posts one notification and tells whether the popover is still open. If it
    // is already open the display call does nothing, so the checks below build on one another, and
    // a closed popover is opened again first.
    auto showAndPost = [&](std::string_view name, Value object) {
        controller->displayPopoverInWindow(&parent, {50, 200});
        NotificationCenter::defaultCenter().post(name, object);
        return popover->isVisible();
    };
    const Value popoverObject = Value::fromQObject(popover);
    // Both switches are off at first, so neither notification closes anything.
    EXPECT_TRUE(showAndPost(WindowDidResignKeyNotification, popoverObject));
    EXPECT_TRUE(showAndPost(ApplicationDidResignActiveNotification, Value()));
    controller->setClosesWhenPopoverResignsKey(true);
    // The notification's object decides: another window losing key status leaves the popover open,
    // even with the switch on.
    EXPECT_TRUE(showAndPost(WindowDidResignKeyNotification, Value::fromQObject(&parent)));
    EXPECT_FALSE(showAndPost(WindowDidResignKeyNotification, popoverObject));
    controller->setClosesWhenApplicationBecomesInactive(true);
    EXPECT_FALSE(showAndPost(ApplicationDidResignActiveNotification, Value()));
}

TEST_F(PopoverFixture, BestPositionLooksForRoomOnScreenAndInsideTheParent)
{
    const Rect screen = Screen::mainScreenVisibleFrame();
    // 208 x 124 with a 16-point arrow. Room below in the middle of the screen.
    Point middle{screen.midX(), screen.midY()};
    // Without a window the point is taken as a screen point.
    EXPECT_EQ(controller->bestPositionInWindow(nullptr, middle), 1);
    // Near the bottom: right, else left, else above; a centred bubble would hang below the
    // screen, so the arrow moves near the bottom corner.
    EXPECT_EQ(controller->bestPositionInWindow(nullptr, {screen.minX() + 10, screen.minY() + 20}), 6);
    EXPECT_EQ(controller->bestPositionInWindow(nullptr, {screen.maxX() - 10, screen.minY() + 20}), 4);
    // At 70 above the bottom there is still no room for 124 below, but a centred arrow fits: half
    // of the height 108 is 54. At 20 above the bottom the bubble would reach 34 below the screen,
    // hence the corner positions 6 and 4.
    EXPECT_EQ(controller->bestPositionInWindow(nullptr, {screen.minX() + 10, screen.minY() + 70}), 2);
    // Near the bottom with no room either side: above.
    popover->setContentView(new View(Rect(0, 0, screen.size.width, 100)));
    EXPECT_EQ(controller->bestPositionInWindow(nullptr, {screen.midX(), screen.minY() + 20}), 3);

    // Inside a parent window whose right edge is near the anchor: the bubble reaches leftwards.
    popover->setContentView(new View(Rect(0, 0, 200, 100)));
    // The parent stands 50 from the left and its top 50 below the screen's top, so the anchor has
    // room below on screen and only the parent's sides limit the bubble.
    parent.setFrame(Rect(screen.minX() + 50, screen.maxY() - 350, 300, 300));
    // A centred bubble 208 wide would reach 280 + 104 = 384, past the parent's width of 300. With
    // the arrow 20 from its right corner it spans 92 to 300 and just fits.
    EXPECT_EQ(controller->bestPositionInWindow(&parent, {280, 250}), 10);
    // The mirrored case: with the arrow 20 from the left corner the bubble starts at 0.
    EXPECT_EQ(controller->bestPositionInWindow(&parent, {20, 250}), 11);
    // Centred, the bubble spans 46 to 254 and stays inside the parent, so no corner position is
    // needed.
    EXPECT_EQ(controller->bestPositionInWindow(&parent, {150, 250}), 1);
}

} // namespace
