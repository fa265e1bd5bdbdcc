#pragma once

#include "platform/appkit/View.h"

#include <vector>

// Pages stacked in one place, only the selected one shown; there are no tab buttons, the owner
// selects. Pages are subviews of the tab view, filling its bounds. Main thread only.
class TKTabView : public View
{
public:
    explicit TKTabView(const Rect& frame = Rect());

    // Adds an empty page and answers it; the first page added is selected.
    View* addTabViewItem();
    int numberOfTabViewItems() const { return int(pages_.size()); }
    View* tabViewItemAtIndex(int index) const;
    // Ignores an index outside the pages.
    void selectTabViewItemAtIndex(int index);
    int indexOfSelectedTabViewItem() const { return selected_; }

private:
    std::vector<View*> pages_;
    int selected_ = -1;
};
