#pragma once

#include <optional>

class TableView;
class View;

class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    // A new view for the row; the table owns it and sizes it to the row.
    virtual View* tableViewViewForRow(TableView* tableView, int row) = 0;
    virtual std::optional<bool> tableViewShouldSelectRow(TableView*, int) { return std::nullopt; }
    virtual void tableViewSelectionDidChange(TableView*) {}
};
