#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Control.h"
#include "platform/appkit/TableViewDataSource.h"
#include "platform/appkit/TableViewDelegate.h"

#include <optional>
#include <vector>

// One column of rows, top to bottom (the view is flipped), each row a view from the delegate.
// A click selects the row when the delegate allows it and sends the action; clickedRow tells
// the action which row was clicked.
class TableView : public Control
{
public:
    explicit TableView(const Rect& frame = Rect());

    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    Size intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(Size spacing);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color);

    // Asks the data source and the delegate again; the height becomes that of all rows.
    void reloadData();
    int numberOfRows() const { return int(rows_.size()); }
    View* viewAtRow(int row) const;
    Rect rectOfRow(int row) const;
    // -1 outside every row.
    int rowAtPoint(Point point) const;

    int selectedRow() const { return selectedRow_; }
    void selectRow(int row);
    void deselectAll();
    int clickedRow() const { return clickedRow_; }

    bool isFlipped() const override { return true; }
    void mouseDown(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

private:
    void layoutRows();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 17.0;
    Size spacing_{3.0, 2.0};
    Color backgroundColor_ = Color::whiteColor();
    std::vector<View*> rows_;
    int selectedRow_ = -1;
    int clickedRow_ = -1;
};
