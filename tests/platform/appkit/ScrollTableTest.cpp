/*
 * Drives a table inside a scroll view, and a standalone scroller, with hand-made events and checks
 * the resulting geometry, selection and reported actions. ListFixture nests the table in the
 * scroll view and the scroll view in a window, while Rows serves as both data source and delegate,
 * so a test steers the table by changing the fields of Rows. Events go straight to the handlers,
 * which lets each result be checked on the next line. Mouse points are in window coordinates with
 * y running up, while table coordinates run down from the first row, so many expected values
 * involve a flip.
 */
#include "platform/appkit/Event.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/Scroller.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct Rows : TableViewDataSource, TableViewDelegate
{
    int count = 30;
    std::vector<int> made;
    // Left empty, the delegate gives no verdict and a click still selects; false refuses the
    // selection.
    std::optional<bool> allow;

    int numberOfRowsInTableView(TableView*) override { return count; }
    View* tableViewViewForRow(TableView*, int row) override
    {
        made.push_back(row);
        auto* view = new View;
        // The tag carries the row number, so a test can tell which row a view was made for.
        view->setTag(row);
        return view;
    }
    std::optional<bool> tableViewShouldSelectRow(TableView*, int) override { return allow; }
};

struct ListFixture : ::testing::Test
{
    Window window{Rect(0, 0, 200, 200)};
    Rows rows;
    // The top edge lies at window y 10 + 100 = 110; points inside the table are measured down from
    // there.
    ScrollView* scroll = new ScrollView(Rect(10, 10, 100, 100));
    TableView* table = new TableView(Rect(0, 0, 100, 100));

    ListFixture()
    {
        window.contentView()->addSubview(scroll);
        table->setRowHeight(20);
        // A row takes 20 + 1 = 21 points, so 30 rows are 630 high. With 100 points visible, the
        // furthest scroll offset is 530. Changing either size shifts nearly all the numbers in the
        // fixture's tests.
        table->setIntercellSpacing({1, 1});
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->reloadData();
        scroll->setDocumentView(table);
    }
};

TEST_F(ListFixture, RowsRunTopDownInTheirOwnViews)
{
    EXPECT_EQ(table->numberOfRows(), 30);
    EXPECT_EQ(table->frame().size.height, 30 * 21);
    // The spacing is split evenly around the row: its top is 2 * 21 + 0.5 = 42.5 and its width 100
    // - 1 = 99.
    EXPECT_EQ(table->viewAtRow(2)->frame(), Rect(0.5, 42.5, 99, 20));
    EXPECT_EQ(table->rowAtPoint({50, 43}), 2);
    // One point past the end of the last row gives -1, not the last row.
    EXPECT_EQ(table->rowAtPoint({50, 30 * 21 + 1}), -1);
    EXPECT_EQ(table->viewAtRow(5)->tag(), 5);
}

TEST_F(ListFixture, WheelScrollsTheFlippedDocumentAndStopsAtItsEnds)
{
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    // Two notches down (negative y) move the visible area 20 points further down the list.
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, -2));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 20, 100, 100));
    // Ten notches up ask for 100 points, but only 20 are left, so the offset stops at 0.
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, 10));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, -1000));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 630 - 100, 100, 100));
    // The row under a window point follows the scrolling.
    const Point inTable = table->convertPointFromView({60, 100}, nullptr);
    // Window y 100 is 10 points below the scroll view's top, so the table y is 530 + 10 = 540, and
    // 540 / 21 truncates to row 25.
    EXPECT_EQ(table->rowAtPoint(inTable), int((530 + 10) / 21));

    table->viewAtRow(3)->scrollPoint({0, 20}); // the row view is y-up: its top is at 20
    // Row 3 starts at 3 * 21 + 0.5 = 63.5, and that edge becomes the top of the visible area.
    EXPECT_EQ(scroll->documentVisibleRect().origin, (Point{0, 63.5}));
    EXPECT_EQ(table->enclosingScrollView(), scroll);
}

TEST_F(ListFixture, ClickSelectsWhenAllowedAndAlwaysSendsTheAction)
{
    std::vector<int> clicked;
    table->setAction([&](Control* sender) { clicked.push_back(static_cast<TableView*>(sender)->clickedRow()); });
    // Window point of row 1's middle: the table's top is at window y 110.
    const Point row1 = {50, 110 - 31};
    // 31 points below the top falls in row 1, which spans 21 to 42.
    table->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, row1));
    EXPECT_EQ(table->selectedRow(), 1);
    rows.allow = false;
    // 52 points down lies in row 2, spanning 42 to 63. The refusal leaves row 1 selected, yet the
    // action runs and clickedRow gives 2, so an action must not take the clicked row for the
    // selected one.
    table->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {50, 110 - 52}));
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(clicked, (std::vector<int>{1, 2}));
}

TEST(Scroller, KnobFollowsValueAndDragging)
{
    Window window(Rect(0, 0, 300, 100));
    auto* scroller = new Scroller(Rect(0, 0, 200, 15)); // horizontal
    window.contentView()->addSubview(scroller);
    scroller->setKnobProportion(0.25);
    scroller->setDoubleValue(0.5);
    EXPECT_TRUE(scroller->isHorizontal());
    EXPECT_EQ(scroller->usableParts(), UsableScrollerParts::AllScrollerParts);
    // The knob is 200 * 0.25 = 50 long, which leaves 150 to travel; half of that puts its start at
    // 75.
    EXPECT_EQ(scroller->rectForPart(ScrollerPart::Knob), Rect(75, 0, 50, 15));
    EXPECT_EQ(scroller->rectForPart(ScrollerPart::DecrementPage), Rect(0, 0, 75, 15));

    std::vector<std::pair<ScrollerPart, double>> actions;
    scroller->setAction([&](Control* sender) {
        auto* s = static_cast<Scroller*>(sender);
        // Both are read during the call, because hitPart falls back to NoPart once the mouse is
        // released.
        actions.emplace_back(s->hitPart(), s->doubleValue());
    });
    // Grab the knob 10 points in and drag it 30 points right: value (75 + 30) / 150.
    scroller->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {85, 7}));
    scroller->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, {115, 7}));
    // Keeping the grab offset of 10 would put the knob's start at 390; it is held at 150, the end
    // of its travel, which gives the value 1.
    scroller->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, {400, 7}));
    scroller->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {400, 7}));
    // Only the two drags report. Pressing on the knob and releasing it send no action.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].first, ScrollerPart::Knob);
    EXPECT_DOUBLE_EQ(actions[0].second, 105.0 / 150.0);
    EXPECT_DOUBLE_EQ(actions[1].second, 1.0);
    EXPECT_EQ(scroller->hitPart(), ScrollerPart::NoPart);

    // After the drag the knob covers 150 to 200, so x 10 hits the track before it.
    scroller->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {10, 7}));
    EXPECT_EQ(actions.back().first, ScrollerPart::DecrementPage);
    scroller->setKnobProportion(1.0);
    EXPECT_EQ(scroller->usableParts(), UsableScrollerParts::NoScrollerParts);
}

TEST_F(ListFixture, ScrollersReflectAndMoveTheDocument)
{
    scroll->setHasVerticalScroller(true);
    Scroller* vertical = scroll->verticalScroller();
    ASSERT_NE(vertical, nullptr);
    // The scroller takes its 15 points from the content width, leaving 85.
    EXPECT_EQ(vertical->frame(), Rect(85, 0, 15, 100));
    EXPECT_EQ(scroll->contentSize(), (Size{85, 100}));
    EXPECT_DOUBLE_EQ(vertical->knobProportion(), 100.0 / 630.0);
    EXPECT_DOUBLE_EQ(vertical->doubleValue(), 0.0);

    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, -2));
    EXPECT_DOUBLE_EQ(vertical->doubleValue(), 20.0 / 530.0);

    // A page click below the knob moves one page less a line.
    const Rect knob = vertical->rectForPart(ScrollerPart::Knob);
    // The knob rectangle is in the scroller's own coordinates, but the event needs a window point.
    const Point below = vertical->convertPointToView({7, knob.maxY() + 5}, nullptr);
    vertical->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, below));
    EXPECT_EQ(scroll->documentVisibleRect().origin.y, 20 + 90);

    // Autohidden while the document fits.
    scroll->setAutohidesScrollers(true);
    EXPECT_FALSE(vertical->isHidden());
    // Three rows need only 63 of the 100 visible points. The reload makes the table ask for the
    // count again, after which the scroller hides and the content gets its 15 points back.
    rows.count = 3;
    table->reloadData();
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_EQ(scroll->contentSize(), (Size{100, 100}));
}

} // namespace
