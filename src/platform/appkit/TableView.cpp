/*
 * Stacks one view per row and maps between row numbers and points. reloadData rebuilds the row
 * views from the data source and the delegate and sets the table's height; the other methods work
 * on that list until the next reload. Each row takes a pitch of row height plus vertical spacing,
 * the unit shared by layout and hit testing.
 */
#include "platform/appkit/TableView.h"

#include "platform/appkit/Event.h"

#include <cmath>

TableView::TableView(const Rect& frame) : Control(frame)
{
}

void TableView::setRowHeight(double height)
{
    rowHeight_ = height;
    layoutRows();
}

void TableView::setIntercellSpacing(Size spacing)
{
    spacing_ = spacing;
    layoutRows();
}

void TableView::setBackgroundColor(const Color& color)
{
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void TableView::reloadData()
{
    for (View* row : rows_) {
        row->removeFromSuperview();
        delete row;
    }
    rows_.clear();
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfRowsInTableView(this)) : 0;
    for (int i = 0; i < count; ++i) {
        View* view = delegate_ ? delegate_->tableViewViewForRow(this, i) : nullptr;
        // A plain view stands in, so that an index in rows_ is still the row number.
        if (!view)
            view = new View;
        rows_.push_back(view);
        addSubview(view);
    }
    // A selection that still fits is kept by number; one past the end is dropped without telling
    // the delegate.
    if (selectedRow_ >= count)
        selectedRow_ = -1;
    const double height = count * (rowHeight_ + spacing_.height);
    setFrameSize({frame().size.width, std::max(height, 0.0)});
    layoutRows();
    setNeedsDisplay(true);
}

Rect TableView::rectOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return Rect();
    const double pitch = rowHeight_ + spacing_.height;
    return Rect(0, row * pitch, bounds().width(), pitch);
}

void TableView::layoutRows()
{
    for (int i = 0; i < numberOfRows(); ++i) {
        // The row's view leaves half the spacing free on each side.
        const Rect r = rectOfRow(i);
        // With the default height 17 and spacing 3 by 2, row 2 spans y 38 to 57 and its view sits
        // at x 1.5, y 39.
        rows_[std::size_t(i)]->setFrame(Rect(r.minX() + spacing_.width / 2, r.minY() + spacing_.height / 2,
                                             std::max(0.0, r.width() - spacing_.width), rowHeight_));
    }
}

View* TableView::viewAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? rows_[std::size_t(row)] : nullptr;
}

int TableView::rowAtPoint(Point point) const
{
    const double pitch = rowHeight_ + spacing_.height;
    if (pitch <= 0.0 || point.x < 0 || point.x >= bounds().width() || point.y < 0)
        return -1;
    // With a pitch of 19, y 40 falls in row 2. The spacing counts as part of the row, so there are
    // no dead gaps.
    const int row = int(std::floor(point.y / pitch));
    return row < numberOfRows() ? row : -1;
}

void TableView::selectRow(int row)
{
    if (row < -1 || row >= numberOfRows() || row == selectedRow_)
        return;
    // Stored before the delegate is told, so it reads the new selection.
    selectedRow_ = row;
    setNeedsDisplay(true);
    if (delegate_)
        delegate_->tableViewSelectionDidChange(this);
}

void TableView::deselectAll()
{
    selectRow(-1);
}

void TableView::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    clickedRow_ = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (clickedRow_ >= 0) {
        // No delegate or no answer means yes. Only clicks ask; selectRow called from code does
        // not.
        const auto allowed = delegate_ ? delegate_->tableViewShouldSelectRow(this, clickedRow_) : std::nullopt;
        if (allowed.value_or(true))
            selectRow(clickedRow_);
    }
    sendAction();
}

void TableView::drawRect(const Rect&)
{
    backgroundColor_.fillRect(bounds());
}
