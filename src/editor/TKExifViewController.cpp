/*
 * Sorts a picture's metadata into named groups and shows them in a panel with one tab and one
 * table per group. The constructor fills groups_ and sortedKeys_, and showEXIFInfo builds the
 * panel and its tabs from them. The tables hold no data of their own: they ask this object, which
 * answers for the selected tab's table, so a table is reloaded when its tab is selected. hidePanel
 * detaches the tables and destroys the panel, and the destructor runs it too. displayString also
 * serves other windows that need a metadata value as one short line.
 */
#include "editor/TKExifViewController.h"

#include "editor/EXIFTabViewItem.h"
#include "editor/MetadataNames.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <QLineEdit> // TextField.h needs the editor class complete
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// File metadata is untrusted: a cell never shows more than this, and nesting is cut off
// before it can exhaust the stack.
constexpr qsizetype kMaxDisplayLength = 1024;
constexpr int kMaxDisplayDepth = 8;
constexpr double kNameColumnWidth = 180.0;
const QString kEllipsis = QStringLiteral("\u2026");

// Drops the braces around a group's key, so "{Exif}" becomes "Exif", the form used for tab names
// and for looking up readable names.
std::string cleanedGroupName(const std::string& key)
{
    std::string name;
    name.reserve(key.size());
    for (char c : key)
        if (c != '{' && c != '}')
            name += c;
    return name;
}

// One line of text: line breaks and other control characters become spaces.
QString singleLine(const QString& text)
{
    // Keeps one character more than the limit, so that displayString can tell a cut text from one
    // that just fits: 5000 characters arrive there as 1025 and get an ellipsis, 1024 do not.
    QString line = text.left(kMaxDisplayLength + 1);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line;
}

// Calls itself for the items of arrays and dictionaries. The outermost value has depth 0, so
// depths up to 8 are written out and anything at depth 9 becomes an ellipsis. The result may
// exceed the length limit; displayString makes the final cut.
QString displayText(const Value& value, int depth)
{
    if (depth > kMaxDisplayDepth)
        return kEllipsis;
    switch (value.type()) {
    case Value::Type::String:
        return singleLine(*value.string());
    case Value::Type::Array: {
        QString text;
        bool first = true;
        for (const Value& item : *value.arrayPointer()) {
            // Items are joined with dots, so an array of "2", "3" and "0" reads 2.3.0.
            if (!first)
                text += QLatin1Char('.');
            first = false;
            text += displayText(item, depth + 1);
            // Checked after each item, so a huge array stops costing time once its text is too
            // long to show in full.
            if (text.size() > kMaxDisplayLength)
                break;
        }
        return text;
    }
    case Value::Type::Dictionary: {
        // Two entries read as {A = 1; B = 2;}, the trim removing the space after the last
        // semicolon. An empty dictionary gives {}.
        QString text = QStringLiteral("{");
        for (const auto& [key, item] : *value.dictionaryPointer()) {
            text += singleLine(QString::fromStdString(key)) + QLatin1String(" = ") + displayText(item, depth + 1)
                + QLatin1String("; ");
            if (text.size() > kMaxDisplayLength)
                break;
        }
        return text.trimmed() + QLatin1Char('}');
    }
    case Value::Type::Double:
        // Writes the fewest digits that read back as the same number, so 0.1 stays 0.1.
        return QString::number(*value.number(), 'g', QLocale::FloatingPointShortest);
    case Value::Type::Bytes:
        // Each byte takes two hex digits, so 512 bytes already fill the 1024 characters. With the
        // brackets that makes 1026, and displayString then cuts the text and adds the ellipsis.
        return QLatin1Char('<') + QString::fromLatin1(value.bytes()->left(kMaxDisplayLength / 2).toHex())
            + QLatin1Char('>');
    default:
        return value.description();
    }
}

} // namespace

TKExifViewController::TKExifViewController(const Dictionary& exifDictionary) : exifDictionary_(exifDictionary)
{
    parceDictionary();
}

TKExifViewController::~TKExifViewController()
{
    hidePanel();
}

// Expects the name without braces, as parceDictionary passes it. A group refused here gets no tab
// at all.
bool TKExifViewController::checkForPermittedKeys(const std::string& name)
{
    return name != "PictureStyle";
}

// Searches depth first and returns the first table found, or null. createView needs it because
// makeTabContentView returns the outer view, with the table inside a scroll view.
TableView* TKExifViewController::getTableViewFrom(View* view)
{
    if (!view)
        return nullptr;
    for (View* subview : view->subviews()) {
        if (auto* table = dynamic_cast<TableView*>(subview))
            return table;
        if (TableView* table = getTableViewFrom(subview))
            return table;
    }
    return nullptr;
}

// The result has at most 1025 characters: 1024 of text and the ellipsis that marks a cut.
QString TKExifViewController::displayString(const Value& value)
{
    QString text = displayText(value, 0);
    if (text.size() > kMaxDisplayLength)
        text = text.left(kMaxDisplayLength) + kEllipsis;
    return text;
}

// Nested dictionaries become groups of their own, and loose values at the top level are gathered
// in the general group.
void TKExifViewController::parceDictionary()
{
    Dictionary general;
    for (const auto& [key, value] : exifDictionary_) {
        if (const Dictionary* group = value.dictionaryPointer()) {
            const std::string name = cleanedGroupName(key);
            if (checkForPermittedKeys(name))
                groups_.set(name, *group);
        } else {
            general.set(key, value);
        }
    }
    // Set even when it is empty, so there is a first tab for createView to select whatever the
    // file holds.
    groups_.set(kGeneralTab, general);

    // The dictionary keeps its keys in string order; only "General" moves to the front.
    sortedKeys_.push_back(kGeneralTab);
    for (const std::string& name : groups_.keys())
        if (name != kGeneralTab)
            sortedKeys_.push_back(name);
}

View* TKExifViewController::makeTabContentView(const Rect& frame)
{
    auto* content = new View(frame);
    content->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    auto* scrollView = new ScrollView({0, 0, frame.size.width, frame.size.height});
    scrollView->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    scrollView->setHasVerticalScroller(true);
    auto* table = new TableView({0, 0, frame.size.width, frame.size.height});
    table->setAutoresizingMask(ViewWidthSizable);
    table->setRowHeight(kRowHeight);
    scrollView->setDocumentView(table);
    content->addSubview(scrollView);
    return content;
}

// Every tab gets controls of its own, laid out as the model tab's.
View* TKExifViewController::copyTabContentView(const View* model)
{
    return makeTabContentView(model ? model->frame() : Rect());
}

void TKExifViewController::createPanel()
{
    exifPanel_ = std::make_unique<Window>(Rect(0, 0, 520, 420), WindowStyleTitled | WindowStyleClosable
                                                                     | WindowStyleResizable);
    exifPanel_->setTitle(Bundle::mainBundle().localizedString(QStringLiteral("Metadata")).toStdString());
    // A dialog window: the window system keeps it above the window it belongs to.
    QWidget* frame = exifPanel_->widget();
    // Swaps the window type and keeps the other flags. This is done before the panel is first
    // shown, because Qt hides a window whose flags change.
    frame->setWindowFlags((frame->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    exifPanel_->setClosesOnEscape(true);
    exifPanel_->center();
    View* content = exifPanel_->contentView();
    tabView_ = new EXIFTabView(content->bounds());
    tabView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    tabView_->setDelegate(this);
    content->addSubview(tabView_);

    // A first tab that serves as a pattern: createView takes it out again and reuses the frame of
    // its view for the real tabs.
    auto model = std::make_unique<EXIFTabViewItem>(kGeneralTab);
    model->setLabel(kGeneralTab);
    model->setView(makeTabContentView(tabView_->contentRect()));
    tabView_->addTabViewItem(std::move(model));
}

// Rebuilds the tabs from sortedKeys_ each time the panel is shown. The first call moves the model
// tab into modelTab_, which keeps its frame at hand; later calls find it there and just remove the
// tabs of the previous showing.
void TKExifViewController::createView()
{
    if (!modelTab_)
        modelTab_ = tabView_->removeTabViewItem(tabView_->tabViewItemAtIndex(0));
    while (tabView_->numberOfTabViewItems() > 0)
        tabView_->removeTabViewItem(tabView_->tabViewItemAtIndex(0));

    for (const std::string& name : sortedKeys_) {
        auto item = std::make_unique<EXIFTabViewItem>(name);
        item->setView(copyTabContentView(modelTab_ ? modelTab_->view() : nullptr));
        item->setKey(name);
        item->setLabel(name);
        TableView* table = getTableViewFrom(item->view());
        item->setTableView(table);
        tabView_->addTabViewItem(std::move(item));
        if (table) {
            table->setDelegate(this);
            table->setDataSource(this);
        }
    }
    // Comes after the loop, when the tables have their data source, so a reload caused by the
    // selection finds its rows.
    tabView_->selectTabViewItemAtIndex(0);
}

void TKExifViewController::showEXIFInfo(Window* parent)
{
    if (!exifPanel_)
        createPanel();
    createView();
    // The panel tells about the photo in `parent`: it stays above that window when the user goes
    // back to it, instead of vanishing behind it.
    if (parent && parent != exifPanel_.get())
        exifPanel_->setTransientParentWindow(parent);
    exifPanel_->makeKeyAndOrderFront();
}

bool TKExifViewController::isPanelShown() const
{
    return exifPanel_ && exifPanel_->isVisible();
}

void TKExifViewController::togglePanel(Window* parent)
{
    if (isPanelShown())
        hidePanel();
    else
        showEXIFInfo(parent);
}

// Does nothing without a panel, so the destructor can call it in any state. The tables and the tab
// view are detached before the window closes, so closing calls nothing back here.
void TKExifViewController::hidePanel()
{
    if (!exifPanel_)
        return;
    // The tables point back here; they must not outlive the panel's controller.
    for (int i = 0; i < tabView_->numberOfTabViewItems(); ++i)
        if (TableView* table = tabView_->tabViewItemAtIndex(i)->tableView()) {
            table->setDelegate(nullptr);
            table->setDataSource(nullptr);
        }
    tabView_->setDelegate(nullptr);
    exifPanel_->close();
    modelTab_.reset();
    // Cleared before the panel is destroyed: groupForTable tests this pointer and then finds no
    // tab instead of one that is going away.
    tabView_ = nullptr;
    exifPanel_.reset();
}

// Ties a table to its group through the key of the selected tab. A table in another tab gets
// nothing, and so shows no rows, until its tab is selected and reloaded.
std::optional<Dictionary> TKExifViewController::groupForTable(TableView* tableView) const
{
    EXIFTabViewItem* selected = tabView_ ? tabView_->selectedTabViewItem() : nullptr;
    if (!selected || !tableView || selected->tableView() != tableView)
        return std::nullopt;
    return groups_.dictionary(selected->key());
}

int TKExifViewController::numberOfRowsInTableView(TableView* tableView)
{
    const auto group = groupForTable(tableView);
    return group ? int(group->size()) : 0;
}

QString TKExifViewController::tableViewObjectValue(TableView* tableView, const std::string& columnIdentifier,
                                                   int row) const
{
    // Held in a local for the whole method, because the entry found below is an iterator into it.
    const auto group = groupForTable(tableView);
    if (!group || row < 0 || row >= int(group->size()))
        return {};
    // The dictionary's keys are already in literal order.
    auto entry = std::next(group->begin(), row);
    // The selected tab needs no test here: groupForTable returned a group, so there is one.
    const std::string tab = tabView_->selectedTabViewItem()->key();
    // A wording from MetadataNames comes first, with the plain value as fallback. A column
    // identifier other than this one gets the entry's name.
    if (columnIdentifier == kValueColumn) {
        if (const auto readable = MetadataNames::readableValue(tab, entry->first, entry->second))
            return *readable;
        return displayString(entry->second);
    }
    // The file's own key, in words a reader knows.
    return singleLine(MetadataNames::nameForKey(tab, entry->first)).left(kMaxDisplayLength);
}

double TKExifViewController::tableViewHeightOfRow(TableView*, int) const
{
    return kRowHeight;
}

// Builds a row of two labels, the name in the first 180 units and the value in what is left. On a
// table 150 wide that would be -30, which std::max turns into 0.
View* TKExifViewController::tableViewViewForRow(TableView* tableView, int row)
{
    const double width = tableView->bounds().size.width;
    auto* rowView = new View({0, 0, width, tableViewHeightOfRow(tableView, row)});
    auto* name = TextField::labelWithString(tableViewObjectValue(tableView, kNameColumn, row).toStdString(),
                                            {0, 0, kNameColumnWidth, kRowHeight});
    // The file's own key stays at hand.
    if (const auto group = groupForTable(tableView); group && row >= 0 && row < int(group->size()))
        name->setToolTip(singleLine(QString::fromStdString(std::next(group->begin(), row)->first)));
    auto* value = TextField::labelWithString(tableViewObjectValue(tableView, kValueColumn, row).toStdString(),
                                             {kNameColumnWidth, 0, std::max(0.0, width - kNameColumnWidth), kRowHeight});
    value->setAutoresizingMask(ViewWidthSizable);
    // A value wider than its column reads whole in its tool tip.
    if (value->attributedStringValue().size().width > value->frame().size.width)
        value->setToolTip(QString::fromStdString(value->stringValue()));
    rowView->addSubview(name);
    rowView->addSubview(value);
    return rowView;
}

// This reload is what fills a table, since groupForTable gives it no rows while another tab is
// selected.
void TKExifViewController::tabViewDidSelectTabViewItem(EXIFTabView*, EXIFTabViewItem* item)
{
    if (item && item->tableView())
        item->tableView()->reloadData();
}
