/*
 * Shows one metadata item's view at a time beneath a row of buttons that act as tabs. Items and
 * buttons are kept in two lists where the same index means the same tab, so both must change
 * together, and the selected index is -1 while nothing is selected. A click finds its button's
 * index and selects that tab, which shows its view, hides the others, lays the row out again and
 * finally tells the delegate. The tab shapes are painted by this view behind the buttons, at the
 * frames the last layout gave them.
 */
#include "editor/EXIFTabView.h"

#include "editor/EXIFTabViewItem.h"
#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/GraphicsContext.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>

#include <algorithm>

namespace {
constexpr double kTabPadding = 16.0;
constexpr double kTabCharWidth = 7.0;
constexpr double kMaxTabWidth = 160.0;
} // namespace

EXIFTabView::EXIFTabView(const Rect& frame) : View(frame) {}

EXIFTabView::~EXIFTabView()
{
    // The items delete their views while this view can still take them out of its subviews.
    items_.clear();
}

// Null for an index out of range, including the -1 that stands for no selection, which
// selectedTabViewItem relies on.
EXIFTabViewItem* EXIFTabView::tabViewItemAtIndex(int index) const
{
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[std::size_t(index)].get();
}

void EXIFTabView::addTabViewItem(std::unique_ptr<EXIFTabViewItem> item)
{
    if (!item)
        return;
    // The view starts hidden because adding an item does not select it, not even the first one; a
    // tab shows only once selectTabViewItemAtIndex is called.
    if (View* view = item->view()) {
        view->setFrame(contentRect());
        view->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        view->setHidden(true);
        addSubview(view);
    }
    auto* button = new Button();
    button->setTargetAction(this, &EXIFTabView::tabButtonClicked);
    addSubview(button);
    buttons_.push_back(button);
    items_.push_back(std::move(item));
    // The layout reads items_ at each button's index, so it may run only after both lists have
    // grown.
    layoutTabs();
}

std::unique_ptr<EXIFTabViewItem> EXIFTabView::removeTabViewItem(EXIFTabViewItem* item)
{
    auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& held) { return held.get() == item; });
    if (it == items_.end())
        return nullptr;
    // The index is taken before the erase, which invalidates the iterator, and it also locates the
    // matching button.
    const int index = int(it - items_.begin());
    std::unique_ptr<EXIFTabViewItem> removed = std::move(*it);
    items_.erase(it);
    Button* button = buttons_[std::size_t(index)];
    buttons_.erase(buttons_.begin() + index);
    delete button;
    if (View* view = removed->view())
        view->removeFromSuperview();
    // Keeps selected_ on the same item: with tab 2 selected, removing tab 0 makes it 1. Removing
    // the selected tab itself leaves -1; no neighbour is selected and the delegate is not told.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
    layoutTabs();
    return removed;
}

EXIFTabViewItem* EXIFTabView::selectedTabViewItem() const
{
    return tabViewItemAtIndex(selected_);
}

void EXIFTabView::selectTabViewItemAtIndex(int index)
{
    EXIFTabViewItem* item = tabViewItemAtIndex(index);
    if (!item)
        return;
    // Set before the layout below, which picks the bold title by it. Selecting the current tab
    // again runs the whole path and notifies the delegate again.
    selected_ = index;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (View* view = items_[i]->view())
            view->setHidden(int(i) != index);
        buttons_[i]->setState(int(i) == index ? 1 : 0);
    }
    layoutTabs();
    setNeedsDisplay(true);
    if (delegate_)
        delegate_->tabViewDidSelectTabViewItem(this, item);
}

Rect EXIFTabView::contentRect() const
{
    const Rect b = bounds();
    // The tab bar takes its height off the top: a view 300 high leaves 276 for the content, and
    // the tabs start at y 276. A view lower than the bar gets a content height of 0 rather than a
    // negative one.
    return {b.origin.x, b.origin.y, b.size.width, std::max(0.0, b.size.height - kTabBarHeight)};
}

Button* EXIFTabView::tabButtonAtIndex(int index) const
{
    if (index < 0 || index >= int(buttons_.size()))
        return nullptr;
    return buttons_[std::size_t(index)];
}

void EXIFTabView::resizeSubviewsWithOldSize(Size oldSize)
{
    // The base class resizes the subviews first, then the layout sets the final frames of tabs and
    // content views.
    View::resizeSubviewsWithOldSize(oldSize);
    layoutTabs();
}

void EXIFTabView::tabButtonClicked(Control* sender)
{
    auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (it != buttons_.end())
        selectTabViewItemAtIndex(int(it - buttons_.begin()));
}

void EXIFTabView::layoutTabs()
{
    const Rect content = contentRect();
    double x = 0.0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const std::string& label = items_[i]->label();
        // The width is estimated from the label's length in bytes, not measured: 4 bytes give 16 +
        // 4 * 7 = 44, while 21 bytes would give 163 and are held to 160.
        const double width = std::min(kMaxTabWidth, kTabPadding + kTabCharWidth * double(label.size()));
        // The selected tab's title in bold, as well as raised.
        TextAttributes attributes;
        attributes.font = int(i) == selected_ ? Font::boldSystemFontOfSize(12) : Font::systemFontOfSize(12);
        attributes.foregroundColor = Color::fromQColor(palette().color(QPalette::WindowText));
        ParagraphStyle paragraph;
        paragraph.alignment = TextAlignment::Center;
        attributes.paragraphStyle = paragraph;
        buttons_[i]->setTitle(label);
        buttons_[i]->setAttributedTitle(AttributedString(label, attributes));
        buttons_[i]->setAccessibleName(QString::fromStdString(label));
        buttons_[i]->setFrame({x, content.origin.y + content.size.height, width, kTabBarHeight});
        x += width;
        if (View* view = items_[i]->view())
            view->setFrame(content);
    }
}

void EXIFTabView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const bool selected = int(i) == selected_;
        context->drawUpright(buttons_[i]->frame(), [this, selected, i](QPainter& painter, const QRectF& rect) {
            QStyleOptionTab tab;
            tab.initFrom(this);
            tab.rect = rect.toRect();
            tab.shape = QTabBar::RoundedNorth;
            // A lone tab is both first and last, so that case is tested first. Three tabs give
            // Beginning, Middle, End.
            tab.position = buttons_.size() == 1 ? QStyleOptionTab::OnlyOneTab
                : i == 0                        ? QStyleOptionTab::Beginning
                : i + 1 == buttons_.size()      ? QStyleOptionTab::End
                                                : QStyleOptionTab::Middle;
            // Added after initFrom, which sets the state afresh from the widget.
            if (selected)
                tab.state |= QStyle::State_Selected;
            style()->drawControl(QStyle::CE_TabBarTabShape, &tab, &painter, this);
        });
    }
}
