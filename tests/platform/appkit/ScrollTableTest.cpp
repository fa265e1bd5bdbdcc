#include "platform/appkit/Event.h"
#include "platform/appkit/ScrollView.h"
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
    std::optional<bool> allow;

    int numberOfRowsInTableView(TableView*) override { return count; }
    View* tableViewViewForRow(TableView*, int row) override
    {
        made.push_back(row);
        auto* view = new View;
        view->setTag(row);
        return view;
    }
    std::optional<bool> tableViewShouldSelectRow(TableView*, int) override { return allow; }
};

struct ListFixture : ::testing::Test
{
    Window window{Rect(0, 0, 200, 200)};
    Rows rows;
    ScrollView* scroll = new ScrollView(Rect(10, 10, 100, 100));
    TableView* table = new TableView(Rect(0, 0, 100, 100));

    ListFixture()
    {
        window.contentView()->addSubview(scroll);
        table->setRowHeight(20);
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
    EXPECT_EQ(table->viewAtRow(2)->frame(), Rect(0.5, 42.5, 99, 20));
    EXPECT_EQ(table->rowAtPoint({50, 43}), 2);
    EXPECT_EQ(table->rowAtPoint({50, 30 * 21 + 1}), -1);
    EXPECT_EQ(table->viewAtRow(5)->tag(), 5);
}

TEST_F(ListFixture, WheelScrollsTheFlippedDocumentAndStopsAtItsEnds)
{
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    // Two notches down (negative y) move the visible area 20 points further down the list.
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, -2));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 20, 100, 100));
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, 10));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    scroll->scrollWheel(Event::scrollEvent({50, 50}, 0, -1000));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 630 - 100, 100, 100));
    // The row under a window point follows the scrolling.
    const Point inTable = table->convertPointFromView({60, 100}, nullptr);
    EXPECT_EQ(table->rowAtPoint(inTable), int((530 + 10) / 21));

    table->viewAtRow(3)->scrollPoint({0, 20}); // the row view is y-up: its top is at 20
    EXPECT_EQ(scroll->documentVisibleRect().origin, (Point{0, 63.5}));
    EXPECT_EQ(table->enclosingScrollView(), scroll);
}

TEST_F(ListFixture, ClickSelectsWhenAllowedAndAlwaysSendsTheAction)
{
    std::vector<int> clicked;
    table->setAction([&](Control* sender) { clicked.push_back(static_cast<TableView*>(sender)->clickedRow()); });
    // Window point of row 1's middle: the table's top is at window y 110.
    const Point row1 = {50, 110 - 31};
    table->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, row1));
    EXPECT_EQ(table->selectedRow(), 1);
    rows.allow = false;
    table->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {50, 110 - 52}));
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(clicked, (std::vector<int>{1, 2}));
}

} // namespace
