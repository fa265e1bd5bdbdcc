#pragma once

#include "platform/appkit/Control.h"
#include "platform/appkit/Picture.h"

#include <functional>
#include <string_view>

// A row of page dots, 2 points apart, one image per dot; a click on a dot selects it and sends
// the action. Observers hear "numberOfItems" and "selectedIndex" after each change is stored.
// Main thread only.
class TKPageControl : public Control
{
public:
    using ChangeObserver = std::function<void(std::string_view key, long newValue)>;

    explicit TKPageControl(const Rect& frame = Rect());

    long numberOfItems() const { return numberOfItems_; }
    void setNumberOfItems(long numberOfItems);
    long selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(long selectedIndex);

    // "paging" and "paging_active" unless set.
    const PicturePtr& backgroundImage();
    void setBackgroundImage(PicturePtr image);
    const PicturePtr& selectedBackgroundImage();
    void setSelectedBackgroundImage(PicturePtr image);

    // One observer; an empty function stops observing.
    void setChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }

    Rect rectForItemIndex(long index);
    Size intrinsicContentSize();

    void drawRect(const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;

private:
    Size itemSize();

    long numberOfItems_ = 0;
    long selectedIndex_ = 0;
    PicturePtr backgroundImage_;
    PicturePtr selectedBackgroundImage_;
    ChangeObserver observer_;
};
