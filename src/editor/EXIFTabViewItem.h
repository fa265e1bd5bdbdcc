#pragma once

#include "platform/appkit/TableView.h"
#include "platform/appkit/View.h"

#include <QPointer>

#include <string>


// One tab of the metadata panel: a group of the file's properties shown in its own table.
// The item owns its view (and through it the table) wherever the view is placed.
class EXIFTabViewItem
{
public:
    explicit EXIFTabViewItem(const std::string& identifier);
    ~EXIFTabViewItem();
    EXIFTabViewItem(const EXIFTabViewItem&) = delete;
    EXIFTabViewItem& operator=(const EXIFTabViewItem&) = delete;

    const std::string& identifier() const { return identifier_; }
    const std::string& label() const { return label_; }
    void setLabel(const std::string& label) { label_ = label; }

    // The group name the tab shows.
    const std::string& key() const { return key_; }
    void setKey(const std::string& key) { key_ = key; }

    View* view() const { return view_; }
    // Takes ownership of the view; a previous view is deleted.
    void setView(View* view);
    // Hands the view back to the caller; the item no longer owns it.
    View* takeView();

    TableView* tableView() const { return tableView_; }
    void setTableView(TableView* tableView) { tableView_ = tableView; }

private:
    std::string identifier_;
    std::string label_;
    std::string key_;
    QPointer<View> view_;
    QPointer<TableView> tableView_;
};
