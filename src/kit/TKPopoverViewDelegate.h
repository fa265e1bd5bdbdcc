#pragma once

class TKCustomPopoverView;

// Where a drop-down list popover sends its results; every method is required.
class TKPopoverViewDelegate
{
public:
    virtual ~TKPopoverViewDelegate() = default;

    // A row was clicked (before the view asks to be released).
    virtual void tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index) = 0;
    // The list is to close (always with true): the owner removes and releases the view, with
    // View::removeFromSuperviewAndRelease, since this arrives inside the view's own handlers.
    virtual void tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool release) = 0;
    // Asked when a row is made; true draws a separator under that row.
    virtual bool tkPopoverViewHasBottomSeparatorAtIndex(TKCustomPopoverView* view, long index) = 0;
};
