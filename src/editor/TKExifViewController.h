#pragma once

#include "editor/EXIFTabView.h"
#include "platform/appkit/TableViewDataSource.h"
#include "platform/appkit/TableViewDelegate.h"
#include "platform/foundation/Dictionary.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class EXIFTabViewItem;
class TableView;
class View;
class Window;

// Shows the properties the opened file carried, unedited: a "General" tab for the top-level
// values and one tab per metadata group, each a table of names and values. One controller per
// opened file; the information bar reads the same properties from it.
class TKExifViewController : public TableViewDataSource, public TableViewDelegate, public EXIFTabViewDelegate
{
public:
    static constexpr const char* kGeneralTab = "General";
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kValueColumn = "value";
    static constexpr double kRowHeight = 17.0;

    explicit TKExifViewController(const Dictionary& exifDictionary);
    ~TKExifViewController() override;
    TKExifViewController(const TKExifViewController&) = delete;
    TKExifViewController& operator=(const TKExifViewController&) = delete;

    const Dictionary& exifDictionary() const { return exifDictionary_; }

    // Shows the panel above `parent`, the window of the photo (none: a window of its own).
    void showEXIFInfo(Window* parent = nullptr);
    void hidePanel();
    bool isPanelShown() const;
    // The Show Info command: shows the panel, or hides it when it is shown.
    void togglePanel(Window* parent = nullptr);

    Window* exifPanel() const { return exifPanel_.get(); }
    EXIFTabView* tabView() const { return tabView_; }
    // Tab names in tab order: "General" first, then the groups in string order.
    const std::vector<std::string>& sortedKeys() const { return sortedKeys_; }
    Dictionary groupNamed(const std::string& name) const { return groups_.dictionary(name); }

    static bool checkForPermittedKeys(const std::string& name);
    // The first table among the view's subviews, depth first in subview order.
    static TableView* getTableViewFrom(View* view);
    // A file value as a cell shows it: lists joined by ".", long and deeply nested values cut short.
    static QString displayString(const Value& value);

    // The text of a cell: the value for the "value" column, the key for any other.
    QString tableViewObjectValue(TableView* tableView, const std::string& columnIdentifier, int row) const;
    double tableViewHeightOfRow(TableView* tableView, int row) const;

    int numberOfRowsInTableView(TableView* tableView) override;
    View* tableViewViewForRow(TableView* tableView, int row) override;
    void tabViewDidSelectTabViewItem(EXIFTabView* tabView, EXIFTabViewItem* item) override;

private:
    void parceDictionary();
    void createPanel();
    void createView();
    // The group of the selected tab when the table is that tab's, else nullptr.
    std::optional<Dictionary> groupForTable(TableView* tableView) const;
    static View* makeTabContentView(const Rect& frame);
    static View* copyTabContentView(const View* model);

    Dictionary exifDictionary_;
    Dictionary groups_;
    std::vector<std::string> sortedKeys_;
    std::unique_ptr<Window> exifPanel_;
    EXIFTabView* tabView_ = nullptr;
    std::unique_ptr<EXIFTabViewItem> modelTab_;
};
