/*
 * Drives a popover list inside a window and checks its layout, its checkmark, highlight and
 * separators, and the calls it makes on its delegate. A fake plays data source and delegate and
 * logs delegate calls as strings, so a test can compare a whole sequence in order. The fixture
 * opens the view over the full window. Clicks go through the window, while mouse moves and exits
 * are handed straight to the view. A view needs its data source and delegate before it is shown,
 * and here that source must outlive it.
 */
#include "kit/NGView.h"
#include "kit/TKCustomPopoverView.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakeList : TKPopoverViewDataSource, TKPopoverViewDelegate
{
    std::vector<std::string> titles;
    long selected = 0;
    // Cap on the list's height. With the default, 8 rows fit whole (8 x 20 + 24 = 184), while 50
    // rows are cut to 800 and scroll.
    long maximum = 800;
    // Row indexes that get a separator strip. They are searched one by one, so order and
    // duplicates make no difference.
    std::vector<long> separators;
    std::vector<std::string> calls;
    // Off by default, so the view survives a release request and a test can send it more events.
    // When on, the view is removed from within its own callback.
    bool releaseOnRequest = false;

    long tkPopoverViewTableCellHeight() override { return 20; }
    long tkPopoverViewTableViewWidth() override { return 200; }
    std::vector<std::string> tkPopoverViewTableViewCellsArray() override { return titles; }
    long tkPopoverViewSelectedCellIndex() override { return selected; }
    long tkPopoverViewMaxPopoverHeight() override { return maximum; }
    Font tkPopoverViewFont() override { return Font::fontWithNameSize("Myriad Pro", 13); }

    void tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView*, long index) override
    {
        calls.push_back("select " + std::to_string(index));
    }
    void tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool release) override
    {
        // Logged before the view is touched, so the entry is there even when the next step
        // releases the view.
        calls.push_back(release ? "release" : "keep");
        if (releaseOnRequest)
            view->removeFromSuperviewAndRelease();
    }
    bool tkPopoverViewHasBottomSeparatorAtIndex(TKCustomPopoverView*, long index) override
    {
        return std::find(separators.begin(), separators.end(), index) != separators.end();
    }
};

std::vector<std::string> titles(int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back("Item " + std::to_string(i));
    return list;
}

struct PopoverViewFixture : ::testing::Test
{
    // Set before a view is built, since the tests compare row images with pictures looked up by
    // name.
    PopoverViewFixture() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    // Puts the titles into the list before the view is created, and connects source and delegate
    // before show(). The result is a plain pointer: a test whose list dies early must delete the
    // view itself.
    TKCustomPopoverView* open(FakeList& list, int rows, Point origin = {20, 100})
    {
        list.titles = titles(rows);
        // The view spans the whole window and only the list inside it starts at the origin point,
        // which is why clicks beside the list still reach the view.
        auto* view = new TKCustomPopoverView(Rect(0, 0, 400, 1000), origin);
        view->setDataSource(&list);
        view->setDelegate(&list);
        window.contentView()->addSubview(view);
        view->show();
        return view;
    }
    // The middle of a row in window coordinates.
    static Point rowPoint(TKCustomPopoverView* view, int row)
    {
        const Rect r = view->tableView()->rectOfRow(row);
        return view->tableView()->convertPointToView({r.midX(), r.midY()}, nullptr);
    }
    void press(Point p, EventType type = EventType::LeftMouseDown)
    {
        window.sendEvent(Event::mouseEvent(type, p, 0, 1, &window));
        // Pairs the press with the release of the same button; a type other than RightMouseDown
        // gets a left release.
        const EventType up = type == EventType::RightMouseDown ? EventType::RightMouseUp : EventType::LeftMouseUp;
        window.sendEvent(Event::mouseEvent(up, p, 0, 1, &window));
    }

    Window window{Rect(0, 0, 400, 1000)};
    FakeList list;
};

TEST_F(PopoverViewFixture, ListHeightFollowsRowsAndMaximum)
{
    struct Case
    {
        int rows;
        long maximum;
        Point origin;
        Rect list;
        double tableHeight; // rows of 20 with 1 point between them
    };
    // In the two last cases rows and origin are equal and only the maximum differs: at 600 the
    // list drops from y 300 to y 100, at 670 it stays. For 8 rows the table is 182 high, more than
    // the 168 its rows need.
    const Case cases[] = {
        {8, 800, {20, 100}, Rect(20, 100, 200, 184), 182},        // 160 + 24; the table fills the list
        {50, 800, {20, 100}, Rect(20, 100, 200, 800), 50 * 21},   // no +24, scrolls
        {8, 600, {20, 300}, Rect(20, 100, 200, 184), 182},        // hung 200 lower
        {8, 670, {20, 300}, Rect(20, 300, 200, 184), 182},
    };
    for (const Case& c : cases) {
        FakeList source;
        source.maximum = c.maximum;
        TKCustomPopoverView* view = open(source, c.rows, c.origin);
        EXPECT_EQ(view->scrollView()->frame(), c.list) << c.rows << " " << c.maximum;
        EXPECT_EQ(view->tableView()->frame().size.height, c.tableHeight) << c.rows;
        EXPECT_EQ(view->tableView()->numberOfRows(), c.rows);
        EXPECT_EQ(view->maxPopoverHeight(), c.maximum);
        const Scroller* vertical = view->scrollView()->verticalScroller();
        // Holds for the 50-row list too: it scrolls without showing a scroller. Either no scroller
        // or a hidden one will do.
        EXPECT_TRUE(!vertical || vertical->isHidden());
        // The view still points to this pass's source, so it has to go before the source leaves
        // scope.
        delete view;
    }
}

TEST_F(PopoverViewFixture, CheckedRowShowsItsMarkAndTheRowUnderTheMouseTurnsOrange)
{
    list.selected = 2;
    list.separators = {1};
    TKCustomPopoverView* view = open(list, 5);
    TKPopoverViewCell* checked = view->dataCellForRow(2);
    EXPECT_TRUE(checked->checked());
    // The mark has two pictures, check_b at rest and check_y under the highlight. Rows that are
    // not checked have none.
    EXPECT_EQ(checked->imageView()->image(), Picture::imageNamed("check_b"));
    EXPECT_EQ(view->dataCellForRow(0)->imageView()->image(), nullptr);
    EXPECT_EQ(view->tableView()->selectedRow(), 2);
    // The highlight follows moved events, so showing the list turns them on; the exit at the end
    // of this test turns them off again.
    EXPECT_TRUE(window.acceptsMouseMovedEvents());
    EXPECT_EQ(window.firstResponder(), view);

    // The separator strip of row 1 holds the stretched stroke image.
    ASSERT_EQ(view->dataCellForRow(1)->bottomSeparator()->subviews().size(), 1u);
    const View* stroke = view->dataCellForRow(1)->bottomSeparator()->subviews()[0];
    EXPECT_EQ(stroke->frame(), Rect(0, 0, 200, Picture::imageNamed("title_stroke")->size().height));
    EXPECT_TRUE(view->dataCellForRow(0)->bottomSeparator()->subviews().empty());

    view->mouseMoved(Event::mouseEvent(EventType::MouseMoved, rowPoint(view, 2)));
    EXPECT_EQ(view->trackingCellIndex(), 2);
    EXPECT_TRUE(checked->selected());
    EXPECT_EQ(checked->imageView()->image(), Picture::imageNamed("check_y"));
    EXPECT_EQ(checked->categoryNameTextField()->attributedStringValue().attributesAtIndex(0).foregroundColor,
              Color::blackColor());

    // The orange row as drawn.
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    checked->contentView()->render(&image);
    const QColor corner = QColor::fromRgba(image.pixel(190, 3));
    EXPECT_EQ(corner.red(), 255);
    // A difference of 1 is allowed for rounding in the colour conversion.
    EXPECT_NEAR(corner.green(), 186, 1);
    EXPECT_NEAR(corner.blue(), 31, 1);

    view->mouseMoved(Event::mouseEvent(EventType::MouseMoved, rowPoint(view, 0)));
    EXPECT_FALSE(checked->selected());
    EXPECT_EQ(checked->imageView()->image(), Picture::imageNamed("check_b"));
    EXPECT_TRUE(view->dataCellForRow(0)->selected());
    // Outside the rows the last highlight stays; leaving the list clears it.
    view->mouseMoved(Event::mouseEvent(EventType::MouseMoved, {350, 900}));
    // -1 stands for no row. The tracked index and the drawn highlight are separate state and
    // differ at this point.
    EXPECT_EQ(view->trackingCellIndex(), -1);
    EXPECT_TRUE(view->dataCellForRow(0)->selected());
    view->mouseExited(Event::mouseEvent(EventType::MouseExited, {350, 900}));
    EXPECT_FALSE(view->dataCellForRow(0)->selected());
    EXPECT_FALSE(window.acceptsMouseMovedEvents());
}

TEST_F(PopoverViewFixture, ClickingARowChoosesItThenAsksForRelease)
{
    list.releaseOnRequest = true;
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<TKCustomPopoverView> view = open(list, 8);
    press(rowPoint(view, 3));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"select 3", "release"}));
    // No event loop runs in the test, so deferred deletions have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST_F(PopoverViewFixture, OutsideClicksAndRightClicksOnlyAskForRelease)
{
    TKCustomPopoverView* view = open(list, 8);
    // The list covers x 20 to 220 and y 100 to 284, so this point and the next both miss it.
    press({350, 900});
    press({5, 5}, EventType::RightMouseDown);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"release", "release"}));
    // Inside the list but below the rows: no choice, the table's action asks for release.
    list.calls.clear();
    // The 8 rows need 168 of the table's 182 points, which leaves an empty strip at the bottom; y
    // 5 falls into it.
    press(view->scrollView()->convertPointToView({100, 5}, nullptr));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"release"}));
}

TEST_F(PopoverViewFixture, WindowResizeClosesEveryOpenList)
{
    FakeList other;
    open(list, 3);
    TKCustomPopoverView* second = open(other, 4, {220, 100});
    NotificationCenter::defaultCenter().post(kWindowDidResize);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"release"}));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"release"}));
    // Deleting the view must also end its observation: the second post may not add to the one call
    // already logged for it.
    delete second;
    NotificationCenter::defaultCenter().post(kWindowDidResize);
    EXPECT_EQ(other.calls.size(), 1u);
}

TEST(TKPopoverViewCell, CopiesKeepTitleAttributesAndSize)
{
    TextAttributes attributes;
    attributes.font = Font::fontWithNameSize("Myriad Pro", 13);
    attributes.foregroundColor = Color::whiteColor();
    TKPopoverViewCell cell("Square", attributes, {150, 20});
    const auto copy = cell.copy();
    EXPECT_EQ(copy->contentView()->frame(), Rect(0, 0, 150, 20));
    EXPECT_EQ(copy->categoryNameTextField()->attributedStringValue().string(), "Square");
    EXPECT_EQ(copy->cellAttributes().font, attributes.font);
    // Without a font in the attributes the highlighted title falls back to Helvetica 13.
    TKPopoverViewCell bare("Wide", TextAttributes{}, {150, 20});
    // Highlighting builds new title attributes, and that is where the missing font is filled in.
    bare.select();
    EXPECT_EQ(bare.categoryNameTextField()->attributedStringValue().attributesAtIndex(0).font,
              Font::fontWithNameSize("Helvetica", 13));
}

} // namespace
