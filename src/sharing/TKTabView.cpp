/*
 * Keeps its pages in a vector and hides all but the one at selected_, so changing pages only flips
 * hidden flags.
 */
#include "sharing/TKTabView.h"

TKTabView::TKTabView(const Rect& frame)
    : View(frame)
{
}

View* TKTabView::addTabViewItem()
{
    auto* page = new View(bounds());
    page->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    addSubview(page);
    pages_.push_back(page);
    if (selected_ < 0)
        selected_ = 0;
    // The new page's index is size - 1: the first gives 0 and shows, a second gives 1 and starts
    // hidden.
    page->setHidden(int(pages_.size()) - 1 != selected_);
    return page;
}

View* TKTabView::tabViewItemAtIndex(int index) const
{
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)] : nullptr;
}

void TKTabView::selectTabViewItemAtIndex(int index)
{
    if (index < 0 || index >= int(pages_.size()))
        return;
    selected_ = index;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setHidden(int(i) != selected_);
}
