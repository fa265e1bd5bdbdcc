#pragma once

#include "kit/TKPopoverViewCell.h"
#include "kit/TKPopoverViewDataSource.h"
#include "kit/TKPopoverViewDelegate.h"
#include "platform/appkit/TableViewDataSource.h"
#include "platform/appkit/TableViewDelegate.h"
#include "platform/appkit/View.h"

#include <map>
#include <memory>
#include <string_view>

class ScrollView;
class TableView;

// Posted by the editor window controller when the main window resizes; open lists close.
inline constexpr std::string_view kWindowDidResize = "kWindowDidResize";

// A drop-down list drawn inside a window: a transparent view over the owner's view (as a rule
// the whole content view) that shows a dark rounded list of rows at tableViewOrigin, with a
// check mark on the current choice and an orange highlight under the mouse. Content comes
// from the data source, results go to the delegate (neither is owned). A click on a row
// reports it and asks for release; a click or right click outside the list and
// kWindowDidResize ask for release only. The owner makes the view, adds it, calls show()
// once, and removes and releases it when asked. Main thread only.
class TKCustomPopoverView : public View, private TableViewDataSource, private TableViewDelegate
{
public:
    // `frame` is the area that catches outside clicks; `tableViewOrigin` the list's
    // bottom-left corner in the view's coordinates.
    TKCustomPopoverView(const Rect& frame, Point tableViewOrigin);
    // The bare view, without shadow, cells or resize observation.
    explicit TKCustomPopoverView(const Rect& frame);
    ~TKCustomPopoverView() override;

    // Builds and shows the list from the data source.
    void show();

    TKPopoverViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TKPopoverViewDataSource* dataSource) { dataSource_ = dataSource; }
    TKPopoverViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TKPopoverViewDelegate* delegate) { delegate_ = delegate; }
    Point tableViewOrigin() const { return tableViewOrigin_; }
    void setTableViewOrigin(Point origin) { tableViewOrigin_ = origin; }
    TableView* tableView() const { return tableView_; }
    ScrollView* scrollView() const { return scrollView_; }
    long maxPopoverHeight() const { return maxPopoverHeight_; }
    long trackingCellIndex() const { return trackingCellIndex_; }

    // The row's cell, made on first request and kept for the life of the view.
    TKPopoverViewCell* dataCellForRow(int row);
    // The table's action and the answer to kWindowDidResize: asks for release.
    void clickedAction();
    void deselectAllCells();

    bool acceptsFirstResponder() const override { return true; }
    void mouseEntered(const Event& event) override;
    void mouseMoved(const Event& event) override;
    void mouseExited(const Event& event) override;
    void mouseDown(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void mouseDragged(const Event&) override {}
    void mouseUp(const Event&) override {}

private:
    void initialize();
    void delayedRelease();
    void releaseOnOutsidePress(const Event& event);

    int numberOfRowsInTableView(TableView* tableView) override;
    View* tableViewViewForRow(TableView* tableView, int row) override;
    std::optional<bool> tableViewShouldSelectRow(TableView* tableView, int row) override;

    ScrollView* scrollView_ = nullptr;
    TableView* tableView_ = nullptr;
    Point tableViewOrigin_;
    long maxPopoverHeight_ = 0;
    TKPopoverViewDataSource* dataSource_ = nullptr;
    TKPopoverViewDelegate* delegate_ = nullptr;
    std::map<int, std::unique_ptr<TKPopoverViewCell>> cells_;
    long trackingCellIndex_ = -1;
};
