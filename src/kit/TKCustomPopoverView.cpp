/*
 * Shows a pop-up list of titles from a data source and reports choices and dismissal to a
 * delegate. show() sizes and builds a scroll view with a table, which then asks this object for
 * its rows; each row's cell is made on demand and kept in a map. Mouse movement highlights the row
 * under the pointer. A row click, a press outside the list or a window resize asks the delegate to
 * release the popover, which does not remove itself.
 */
#include "kit/TKCustomPopoverView.h"

#include "kit/NGView.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"

#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace {

// The list's dark grey, given in single precision.
Color listGrey()
{
    return Color::deviceWhite(double(0.19f));
}

// Shared by every list: left-aligned, truncated at the tail, room for the check mark.
const ParagraphStyle& rowParagraphStyle()
{
    // Built once by the lambda on first use and shared from then on.
    static const ParagraphStyle style = [] {
        ParagraphStyle s;
        s.alignment = TextAlignment::Left;
        s.lineBreakMode = LineBreakMode::TruncatingTail;
        s.firstLineHeadIndent = 20;
        return s;
    }();
    return style;
}

} // namespace

TKCustomPopoverView::TKCustomPopoverView(const Rect& frame, Point tableViewOrigin)
    : View(frame), tableViewOrigin_(tableViewOrigin)
{
    initialize();
}

TKCustomPopoverView::TKCustomPopoverView(const Rect& frame) : View(frame)
{
}

TKCustomPopoverView::~TKCustomPopoverView()
{
    // The observer's callback captures this object, so it must not remain registered after
    // destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TKCustomPopoverView::initialize()
{
    setWantsLayer(true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    shadow->setOffset(2, 0);
    shadow->setBlurRadius(2);
    setGraphicsEffect(shadow);
    cells_.clear();
    // A resized window dismisses the list, through the same path as a click on a row.
    NotificationCenter::defaultCenter().addObserver(this, kWindowDidResize,
                                                    [this](const Notification&) { clickedAction(); });
}

void TKCustomPopoverView::show()
{
    // The scroll view doubles as the "already shown" mark, so a second call does nothing. Without
    // a data source nothing is built, and a later call can still succeed.
    if (!dataSource_ || scrollView_)
        return;
    const long count = long(dataSource_->tkPopoverViewTableViewCellsArray().size());
    const long rowHeight = dataSource_->tkPopoverViewTableCellHeight();
    const long width = dataSource_->tkPopoverViewTableViewWidth();
    const long maximum = dataSource_->tkPopoverViewMaxPopoverHeight();

    maxPopoverHeight_ = maximum;
    // Lower maximums hang the list lower, as though it were 800 high.
    if (maximum <= 669)
        tableViewOrigin_.y -= double(800 - maximum);
    // Short lists get 24 points extra: 5 rows of 30 with a maximum of 400 give 150 + 24 = 174,
    // while 20 such rows are held to 400.
    double height = double(std::min(count * rowHeight, maximum));
    if (count <= 9)
        height += 24;

    scrollView_ = new ScrollView(Rect(tableViewOrigin_.x, tableViewOrigin_.y, double(width), height));
    scrollView_->setHasVerticalScroller(false);
    scrollView_->setHasHorizontalScroller(false);
    scrollView_->setAutohidesScrollers(true);
    scrollView_->setBorderType(BorderType::LineBorder);
    scrollView_->setBackgroundColor(listGrey());

    Rect tableFrame = scrollView_->contentView()->bounds();
    // Rows beyond the maximum make the table taller than the scroll view, which is what gives it
    // something to scroll.
    if (count * rowHeight > maximum)
        tableFrame.size.height = double(count * rowHeight);
    tableView_ = new TableView(tableFrame);
    tableView_->setAction([this](Control*) { clickedAction(); });
    tableView_->setBackgroundColor(listGrey());
    tableView_->setIntercellSpacing({1, 1});
    tableView_->setRowHeight(double(rowHeight));
    // Both roles must be set before reloadData(), since rows and their count come from this
    // object.
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    scrollView_->setDocumentView(tableView_);
    addSubview(scrollView_);

    tableView_->reloadData();
    // The table fills the list when its rows do not.
    if (tableView_->frame().size.height < tableFrame.size.height)
        tableView_->setFrameSize(tableFrame.size);
    // Comes after the reload, when the table knows its rows.
    tableView_->selectRow(int(dataSource_->tkPopoverViewSelectedCellIndex()));

    scrollView_->setWantsLayer(true);
    scrollView_->layer()->setMasksToBounds(true);
    scrollView_->layer()->setCornerRadius(10);
    scrollView_->layer()->setBorder(1, Color::blackColor());
    // The layer rounds only its own drawing; the mask rounds the rows too.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, double(width), height), 10, 10);
    // Uses the same radius of 10 as the layer, so the clipped rows and the border follow one
    // outline.
    scrollView_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    addTrackingRect(scrollView_->frame(), this, false);
    // Sent by hand so that mouse-moved events and first-responder status are in place without
    // waiting for the pointer to enter the tracking area.
    mouseEntered(Event::mouseEvent(EventType::MouseEntered, convertPointToView(tableViewOrigin_, nullptr), 0, 0,
                                   window()));
}

int TKCustomPopoverView::numberOfRowsInTableView(TableView*)
{
    return dataSource_ ? int(dataSource_->tkPopoverViewTableViewCellsArray().size()) : 0;
}

View* TKCustomPopoverView::tableViewViewForRow(TableView*, int row)
{
    TKPopoverViewCell* cell = dataCellForRow(row);
    // The view belongs to a cell held in the map, so the cell must stay there as long as the table
    // shows it.
    return cell ? cell->contentView() : nullptr;
}

std::optional<bool> TKCustomPopoverView::tableViewShouldSelectRow(TableView*, int row)
{
    // The choice is reported from within the table's question, before the answer that permits the
    // selection.
    if (delegate_)
        delegate_->tkPopoverViewDidSelectCellAtIndex(this, row);
    return true;
}

TKPopoverViewCell* TKCustomPopoverView::dataCellForRow(int row)
{
    // A row already made is returned as it is: title, separator and check mark are fixed at first
    // creation and do not follow later changes in the data source.
    if (const auto found = cells_.find(row); found != cells_.end())
        return found->second.get();
    if (!dataSource_)
        return nullptr;
    const std::vector<std::string> titles = dataSource_->tkPopoverViewTableViewCellsArray();
    // The sign test comes first, because a negative row converted to an unsigned size would become
    // a huge number.
    if (row < 0 || std::size_t(row) >= titles.size())
        return nullptr;

    TextAttributes attributes;
    attributes.font = dataSource_->tkPopoverViewFont();
    attributes.foregroundColor = Color::whiteColor();
    attributes.paragraphStyle = rowParagraphStyle();
    const Size size{double(dataSource_->tkPopoverViewTableViewWidth()),
                    double(dataSource_->tkPopoverViewTableCellHeight())};
    auto cell = std::make_unique<TKPopoverViewCell>(titles[std::size_t(row)], attributes, size);

    // Asked only while the cell is being made, so the delegate has to be set before the rows are
    // first shown.
    if (delegate_ && delegate_->tkPopoverViewHasBottomSeparatorAtIndex(this, row)) {
        const PicturePtr stroke = Picture::imageNamed("title_stroke");
        NGView* separator = cell->bottomSeparator();
        // A missing picture gives a strip of height 0 instead of a null access.
        auto* strokeView = new ImageView(Rect(0, 0, separator->frame().size.width, stroke ? stroke->size().height : 0),
                                         stroke);
        strokeView->setImageScaling(ImageScaling::AxesIndependently);
        separator->addSubview(strokeView);
    }
    cell->backgroundView()->setBackgroundColor(listGrey());
    // The check mark shows the current choice; the highlight is separate and follows the pointer.
    if (row == dataSource_->tkPopoverViewSelectedCellIndex()) {
        cell->setSelected(false);
        cell->setChecked(true);
    } else {
        cell->setChecked(false);
    }
    // Taken before the move, which leaves `cell` empty.
    TKPopoverViewCell* made = cell.get();
    cells_[row] = std::move(cell);
    return made;
}

void TKCustomPopoverView::clickedAction()
{
    delayedRelease();
}

void TKCustomPopoverView::delayedRelease()
{
    // Without a delegate the request goes nowhere and the list stays up.
    if (delegate_)
        delegate_->tkPopoverViewWantsRelease(this, true);
}

void TKCustomPopoverView::deselectAllCells()
{
    for (auto& [row, cell] : cells_)
        cell->deselect();
}

void TKCustomPopoverView::mouseEntered(const Event&)
{
    if (Window* w = window()) {
        w->setAcceptsMouseMovedEvents(true);
        // Makes this view the window's target for events while the pointer is over the list.
        w->makeFirstResponder(this);
    }
    Cursor::arrowCursor()->set();
}

void TKCustomPopoverView::mouseMoved(const Event& event)
{
    Cursor::arrowCursor()->set();
    if (!tableView_)
        return;
    // The event is in window coordinates and the table may be scrolled, so the point is converted
    // to the table's own coordinates before the row is looked up.
    trackingCellIndex_ = tableView_->rowAtPoint(tableView_->convertPointFromView(event.locationInWindow(), nullptr));
    // Between or below the rows the last highlight stays, since this returns before anything is
    // deselected.
    if (trackingCellIndex_ == -1)
        return;
    // Clearing every cell first keeps at most one row highlighted.
    deselectAllCells();
    if (TKPopoverViewCell* cell = dataCellForRow(int(trackingCellIndex_)))
        cell->select();
}

void TKCustomPopoverView::mouseExited(const Event&)
{
    Cursor::arrowCursor()->set();
    // Undoes what mouseEntered() switched on for the window.
    if (Window* w = window())
        w->setAcceptsMouseMovedEvents(false);
    deselectAllCells();
}

void TKCustomPopoverView::releaseOnOutsidePress(const Event& event)
{
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // The list's frame is in this view's coordinates, hence the conversion above. Before show()
    // has built a list, any press counts as outside.
    if (!scrollView_ || !mouseInRect(p, scrollView_->frame()))
        delayedRelease();
}

void TKCustomPopoverView::mouseDown(const Event& event)
{
    releaseOnOutsidePress(event);
}

void TKCustomPopoverView::rightMouseDown(const Event& event)
{
    releaseOnOutsidePress(event);
}
