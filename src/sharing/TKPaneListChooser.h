#pragma once

#include "kit/TKCustomPopoverView.h"
#include "kit/TKPopoverViewDataSource.h"
#include "kit/TKPopoverViewDelegate.h"

#include <QPointer>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NGButton;

// A pane's drop-down list (blogs, albums, visibility): a button that shows the chosen row and
// opens the list below it, and the chosen index kept in the settings under `key`. Rows of 26
// points in Helvetica 13, no separators. Main thread only.
class TKPaneListChooser : public TKPopoverViewDataSource, public TKPopoverViewDelegate
{
public:
    using Rows = std::function<std::vector<std::string>()>;

    // `rows` gives the current titles; `changed` runs after the user chose a row.
    TKPaneListChooser(std::string_view key, Rows rows, std::function<void()> changed);
    ~TKPaneListChooser() override;

    NGButton* button() const { return button_; }
    void setButton(NGButton* button) { button_ = button; }

    // The stored index; a missing one, or one outside the current rows (they may have
    // shrunk), is 0.
    long selectedIndex() const;
    // Shows the chosen row on the button (nothing without rows, which also disables it).
    void update();
    // Opens the list below the button, or closes it when open.
    void toggle();
    void close();
    TKCustomPopoverView* list() const { return list_; }

    long tkPopoverViewTableCellHeight() override { return kRowHeight; }
    long tkPopoverViewTableViewWidth() override;
    std::vector<std::string> tkPopoverViewTableViewCellsArray() override { return rows_(); }
    long tkPopoverViewSelectedCellIndex() override;
    long tkPopoverViewMaxPopoverHeight() override { return 800; }
    Font tkPopoverViewFont() override;
    void tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index) override;
    void tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool release) override;
    bool tkPopoverViewHasBottomSeparatorAtIndex(TKCustomPopoverView*, long) override { return false; }

private:
    static constexpr long kRowHeight = 26;

    std::string key_;
    Rows rows_;
    std::function<void()> changed_;
    NGButton* button_ = nullptr;
    QPointer<TKCustomPopoverView> list_;
};
