/*
 * Holds one tab's view through a guarded pointer, so a view already destroyed elsewhere reads as
 * null and is not deleted again.
 */
#include "editor/EXIFTabViewItem.h"

#include "platform/appkit/TableView.h"
#include "platform/appkit/View.h"

EXIFTabViewItem::EXIFTabViewItem(const std::string& identifier) : identifier_(identifier) {}

EXIFTabViewItem::~EXIFTabViewItem()
{
    delete view_.data();
}

void EXIFTabViewItem::setView(View* view)
{
    // Without this check, setting the same view again would delete the view being kept.
    if (view_ == view)
        return;
    delete view_.data();
    view_ = view;
}

View* EXIFTabViewItem::takeView()
{
    View* view = view_;
    // Cleared so that the destructor leaves the view to the caller.
    view_ = nullptr;
    return view;
}
