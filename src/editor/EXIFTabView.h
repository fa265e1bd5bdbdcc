#pragma once

#include "platform/appkit/View.h"

#include <memory>
#include <vector>

class Button;
class Control;
class EXIFTabView;
class EXIFTabViewItem;

class EXIFTabViewDelegate
{
public:
    virtual ~EXIFTabViewDelegate() = default;
    virtual void tabViewDidSelectTabViewItem(EXIFTabView* tabView, EXIFTabViewItem* item) = 0;
};

// A row of tabs over the selected item's view. The tab view owns its items; the view of every
// item but the selected one is hidden.
class EXIFTabView : public View
{
public:
    static constexpr double kTabBarHeight = 24.0;

    explicit EXIFTabView(const Rect& frame = Rect());
    ~EXIFTabView() override;

    EXIFTabViewDelegate* delegate() const { return delegate_; }
    void setDelegate(EXIFTabViewDelegate* delegate) { delegate_ = delegate; }

    int numberOfTabViewItems() const { return int(items_.size()); }
    EXIFTabViewItem* tabViewItemAtIndex(int index) const;
    void addTabViewItem(std::unique_ptr<EXIFTabViewItem> item);
    // Takes the item out; the caller owns it again (its view leaves the tab view).
    std::unique_ptr<EXIFTabViewItem> removeTabViewItem(EXIFTabViewItem* item);

    EXIFTabViewItem* selectedTabViewItem() const;
    int indexOfSelectedTabViewItem() const { return selected_; }
    // Shows the item's view and tells the delegate; an index out of range is ignored.
    void selectTabViewItemAtIndex(int index);

    // The area under the tab buttons where the selected item's view lies.
    Rect contentRect() const;
    Button* tabButtonAtIndex(int index) const;

    void resizeSubviewsWithOldSize(Size oldSize) override;
    // The tabs in the desktop's style, the selected one raised; the buttons draw their titles.
    void drawRect(const Rect& dirtyRect) override;

private:
    void tabButtonClicked(Control* sender);
    void layoutTabs();

    EXIFTabViewDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<EXIFTabViewItem>> items_;
    std::vector<Button*> buttons_;
    int selected_ = -1;
};
