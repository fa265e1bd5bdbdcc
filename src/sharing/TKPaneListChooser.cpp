/*
 * Keeps a button's title, a stored index and a popover list in step. toggle() creates the popover
 * with this object as its delegate and data source, so the popover asks back here for rows, sizes
 * and font. A choice is stored, shown on the button and then announced through the changed
 * callback. The rows are fetched afresh at each use, so an index is checked against the current
 * count first.
 */
#include "sharing/TKPaneListChooser.h"

#include "kit/NGButton.h"
#include "kit/Preferences.h"
#include "kit/TKCustomPopoverView.h"

TKPaneListChooser::TKPaneListChooser(std::string_view key, Rows rows, std::function<void()> changed)
    : key_(key), rows_(std::move(rows)), changed_(std::move(changed))
{
}

TKPaneListChooser::~TKPaneListChooser()
{
    close();
}

long TKPaneListChooser::selectedIndex() const
{
    // With three rows a stored 2 is returned as it is, while 3 and -1 both give 0.
    const std::int64_t index = Preferences::listIndex(key_).value_or(0);
    return index >= 0 && std::uint64_t(index) < rows_().size() ? long(index) : 0;
}

void TKPaneListChooser::update()
{
    if (!button_)
        return;
    const std::vector<std::string> rows = rows_();
    button_->setTitle(rows.empty() ? std::string() : rows[std::size_t(selectedIndex())]);
    button_->setEnabled(!rows.empty());
}

void TKPaneListChooser::toggle()
{
    if (list_ || !button_ || !button_->superview())
        return close();
    const std::size_t count = rows_().size();
    if (count == 0)
        return;
    // The list hangs below the button, in the view that holds it, above its other views.
    View* host = button_->superview();
    Point origin = button_->frame().origin;
    // Lowers the origin by the whole list plus 10 points: three rows give 3 * 26 + 10 = 88.
    origin.y -= double(count) * kRowHeight + 10;
    auto* list = new TKCustomPopoverView(host->frame(), origin);
    list->setDelegate(this);
    list->setDataSource(this);
    list_ = list;
    const auto& subviews = host->subviews();
    host->addSubviewPositioned(list, WindowOrderingMode::Above, subviews.empty() ? nullptr : subviews.back());
    list->show();
}

void TKPaneListChooser::close()
{
    // Both links are cut before the release so that the popover cannot call back into a chooser
    // that is being destroyed.
    if (TKCustomPopoverView* open = list_) {
        open->setDelegate(nullptr);
        open->setDataSource(nullptr);
        open->removeFromSuperviewAndRelease();
    }
    list_ = nullptr;
}

long TKPaneListChooser::tkPopoverViewTableViewWidth()
{
    return button_ ? long(button_->frame().width()) : 0;
}

long TKPaneListChooser::tkPopoverViewSelectedCellIndex()
{
    return list_ ? selectedIndex() : 0;
}

Font TKPaneListChooser::tkPopoverViewFont()
{
    return Font::fontWithNameSize("Helvetica", 13);
}

void TKPaneListChooser::tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index)
{
    // Only a choice from this chooser's own open list counts.
    if (!view || view != list_ || index < 0 || std::size_t(index) >= rows_().size())
        return;
    // Stored first, because update() reads the index back from the settings to find the title.
    Preferences::setListIndex(key_, index);
    update();
    if (changed_)
        changed_();
}

void TKPaneListChooser::tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool)
{
    // A popover other than the open one is released alone, and list_ keeps its value.
    if (view && view == list_)
        close();
    else if (view)
        view->removeFromSuperviewAndRelease();
}
