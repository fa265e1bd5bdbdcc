/*
 * Tells a table, on each reload, how many rows to build.
 */
#pragma once

class TableView;

class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView* tableView) = 0;
};
