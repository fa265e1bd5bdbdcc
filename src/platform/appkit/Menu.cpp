/*
 * Keeps an ordered list of owned items and mirrors it in a QMenu that is made only when qMenu() is
 * first called. Until then edits touch the list alone; afterwards an insertion or removal refills
 * the QMenu from it. Showing a menu validates its items first, and a key event walks the tree
 * until an item answers. The main menu and the pass counters are process-wide state.
 */
#include "platform/appkit/Menu.h"

#include "platform/appkit/View.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMenu>

namespace {

std::unique_ptr<Menu>& mainMenuSlot()
{
    static std::unique_ptr<Menu> menu;
    return menu;
}

} // namespace

Menu::Menu(std::string title) : title_(std::move(title))
{
}

Menu::~Menu()
{
    // The QMenu holds the items' actions without owning them; let it go first.
    qMenu_.reset();
}

Menu* Menu::mainMenu()
{
    return mainMenuSlot().get();
}

std::unique_ptr<Menu> Menu::setMainMenu(std::unique_ptr<Menu> menu)
{
    // Moving out leaves the slot null. The caller now owns the old menu, which is destroyed if the
    // result is dropped.
    std::unique_ptr<Menu> previous = std::move(mainMenuSlot());
    mainMenuSlot() = std::move(menu);
    return previous;
}

void Menu::setTitle(const std::string& title)
{
    title_ = title;
    if (qMenu_)
        qMenu_->setTitle(QString::fromStdString(title));
}

MenuItem* Menu::itemAtIndex(int index) const
{
    return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)].get() : nullptr;
}

MenuItem* Menu::itemWithTag(int tag) const
{
    // No match gives -1, which itemAtIndex() turns into null. Among duplicate tags the first item
    // wins.
    return itemAtIndex(indexOfItemWithTag(tag));
}

MenuItem* Menu::itemWithTitle(const std::string& title) const
{
    for (const auto& item : items_)
        if (item->title() == title)
            return item.get();
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (items_[std::size_t(i)].get() == item)
            return i;
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (items_[std::size_t(i)]->tag() == tag)
            return i;
    return -1;
}

MenuItem* Menu::addItem(std::unique_ptr<MenuItem> item)
{
    return insertItemAtIndex(std::move(item), numberOfItems());
}

MenuItem* Menu::addItemWithTitle(const std::string& title, const std::string& keyEquivalent)
{
    return addItem(std::make_unique<MenuItem>(title, keyEquivalent));
}

MenuItem* Menu::insertItemAtIndex(std::unique_ptr<MenuItem> item, int index)
{
    // An item belongs to one menu at a time. A refused item is destroyed with the parameter.
    if (!item || item->menu_)
        return nullptr;
    // With three items, 10 becomes 3 (append) and -1 becomes 0.
    index = std::clamp(index, 0, numberOfItems());
    item->menu_ = this;
    // A submenu set while the item had no menu got a null supermenu from setSubmenu(), so it is
    // filled in here.
    if (item->submenu_)
        item->submenu_->supermenu_ = this;
    MenuItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    rebuild();
    return raw;
}

std::unique_ptr<MenuItem> Menu::removeItemAtIndex(int index)
{
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    // Taken out before erase(), which would otherwise destroy the item with its slot.
    std::unique_ptr<MenuItem> item = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
    item->menu_ = nullptr;
    rebuild();
    return item;
}

std::unique_ptr<MenuItem> Menu::removeItem(MenuItem* item)
{
    return removeItemAtIndex(indexOfItem(item));
}

void Menu::removeAllItems()
{
    if (qMenu_)
        qMenu_->clear();
    items_.clear();
}

namespace {

std::uint64_t currentPass = 0;
int passDepth = 0;

} // namespace

Menu::ValidationPass::ValidationPass()
{
    // Nested passes keep the outer number: update() takes the depth from 0 to 1 and counts up
    // once, then each item's validate() goes to 2 and back without a new number.
    if (passDepth++ == 0)
        ++currentPass;
}

Menu::ValidationPass::~ValidationPass()
{
    --passDepth;
}

std::uint64_t Menu::validationPass()
{
    return currentPass;
}

void Menu::update()
{
    const ValidationPass pass;
    for (const auto& item : items_) {
        item->validate();
        if (item->submenu_)
            item->submenu_->update();
    }
}

bool Menu::performKeyEquivalent(const Event& event)
{
    for (const auto& item : items_) {
        // Submenus are searched before the item itself, and a hidden item's submenu is searched
        // too.
        if (item->submenu_ && item->submenu_->performKeyEquivalent(event))
            return true;
        if (item->isHidden() || !item->matchesKeyEquivalent(event))
            continue;
        // A matching item answers the key even when disabled, so nothing else takes it.
        if (item->validate())
            item->sendAction();
        return true;
    }
    return false;
}

void Menu::popUpMenuPositioningItemAtLocationInView(MenuItem* item, Point location, View* view)
{
    update();
    QPoint global;
    if (view) {
        const Rect b = view->bounds();
        // Qt counts y downwards. In an unflipped view 100 high with its origin at 0, a location at
        // y 30 becomes 70.
        const double y = view->isFlipped() ? location.y - b.origin.y : b.size.height - (location.y - b.origin.y);
        global = view->mapToGlobal(QPoint(int(location.x - b.origin.x), int(y)));
    }
    qMenu()->exec(global, item ? item->qAction() : nullptr);
}

QMenu* Menu::qMenu()
{
    if (!qMenu_) {
        qMenu_ = std::make_unique<QMenu>(QString::fromStdString(title_));
        // Items say why they cannot act in their tool tips.
        qMenu_->setToolTipsVisible(true);
        QObject::connect(qMenu_.get(), &QMenu::aboutToShow, qMenu_.get(), [this] {
            update();
            // Only menus directly below the main menu post this; deeper submenus just validate.
            if (supermenu_ && supermenu_ == mainMenu())
                NotificationCenter::defaultCenter().post({std::string(MenuDidBeginTrackingNotification), {}, {}});
        });
        rebuild();
    }
    return qMenu_.get();
}

void Menu::rebuild()
{
    if (!qMenu_)
        return;
    // The actions have no parent, so clear() removes them without deleting them and they can be
    // added again.
    qMenu_->clear();
    for (const auto& item : items_)
        qMenu_->addAction(item->qAction());
}
