/*
 * Builds the menu items for the small windows, tutorials and links, and carries out their
 * commands. makeItem stores a command number and a tag in an item and points it at the
 * controller's performMenuCommand; perform takes the command and the item and calls the matching
 * window command. The tables tie the two halves together: the add functions turn a row's position
 * into a tag, and perform turns the tag back into a row. Titles and actions therefore stay matched
 * when rows are reordered.
 */
#include "app/PictavoHelpMenus.h"

#include "app/NGDocumentController.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/TKExifViewController.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Picture.h"
#include "platform/services/TKSPluginsInstallWindow.h"

#include <array>

namespace {

using Commands = PictavoWindowCommands;
using Command = PictavoMenus::Command;

// One row of a menu table: the title shown and the PictavoWindowCommands method that perform calls
// for it. The method is a member pointer, so it needs a commands object at the time of the call.
struct Entry
{
    const char* title; // a localisation key, or a product's name
    void (Commands::*action)();
};

// The tutorial videos, by the item's tag.
const std::array<Entry, 11> kTutorials = {{
    {"Erasing Objects", &Commands::eraseHelpVideosClick},
    {"Removing an Unwanted Object", &Commands::removeSingleObjectClick},
    {"Removing Multiple Objects", &Commands::removeMultipleObjectClick},
    {"Removing Objects with Two Methods", &Commands::removeObjectsUsing2AlgorithmsClick},
    {"Removing Skin Imperfections", &Commands::removeSkinClick},
    {"Removing Watermarks", &Commands::removeWatermarksClick},
    {"Removing Wires", &Commands::removeWiresClick},
    {"Clone and Stamp", &Commands::cloneHelpVideoClick},
    {"Retouching a Photo", &Commands::retouchHelpVideoClick},
    {"Adjusting a Photo", &Commands::adjustHelpVideoClick},
    {"Cropping a Photo", &Commands::cropHelpVideoClick},
}};

// The maker's other products, by the item's tag; their names are not translated.
const std::array<Entry, 9> kProducts = {{
    {"Novaglass for iPhone", &Commands::novaglassForIPhone},
    {"Novaglass for iPad", &Commands::novaglassForIPad},
    {"Novaglass", &Commands::novaglassLink},
    {"Novaglass Pro", &Commands::novaglassProLink},
    {"Tintweave", &Commands::tintweaveLink},
    {"Vividon", &Commands::vividonLink},
    {"Graymarsh", &Commands::graymarshLink},
    {"Pickwell", &Commands::pickwellLink},
    {"Lenscroft", &Commands::lenscroftLink},
}};

// The Pro editions, by tag from 23001: title, icon and the link of their product.
struct ProEdition
{
    const char* title;
    const char* icon;
    void (Commands::*action)();
};
// perform checks tags against kLastProEditionTag, not against this array's size, so the constant
// and the number of rows must change together. Two rows may share a link, as a row carries its own
// action.
const std::array<ProEdition, 4> kProEditions = {{
    {"Graymarsh Pro", "export_graymarsh_pro_icon", &Commands::graymarshLink},
    {"Vividon Pro", "export_vividon_pro_icon", &Commands::vividonLink},
    {"Novaglass Pro", "export_novaglass_pro_icon", &Commands::novaglassProLink},
    {"Lenscroft 2 Pro", "export_lenscroft_pro_icon", &Commands::lenscroftLink},
}};

// Items made here share one action, so the command in the represented object, together with the
// tag, is what tells them apart. The defaults give tag 0 and no keyboard shortcut, which suits
// commands that have a single item.
std::unique_ptr<MenuItem> makeItem(std::string title, PictavoViewController& controller, Command command, int tag = 0,
                                   const char* key = "", std::uint64_t modifiers = 0)
{
    auto item = std::make_unique<MenuItem>(std::move(title), key);
    item->setKeyEquivalentModifierMask(modifiers);
    item->setTag(tag);
    item->setRepresentedObject(Value(int(command)));
    item->setTargetAction(&controller, &PictavoViewController::performMenuCommand);
    return item;
}

} // namespace

namespace PictavoHelpMenus {

void addWindowCommands(Menu& file, Menu& edit, Menu& view, PictavoViewController& controller)
{
    // Before the separator above Quit.
    int index = file.numberOfItems();
    // Searches backwards for the last separator. With Open, separator, Close, separator, Quit the
    // index becomes 3, so the new item lands between Close and the second separator. Without a
    // separator the index stays at the item count and the item is appended.
    for (int i = file.numberOfItems() - 1; i >= 0; --i)
        if (file.itemAtIndex(i)->isSeparatorItem()) {
            index = i;
            break;
        }
    file.insertItemAtIndex(makeItem(localizedString("Import from Camera..."), controller, PictavoMenus::ImportFromCamera),
                           index);
    edit.addItem(MenuItem::separatorItem());
    edit.addItem(makeItem(localizedString("Preferences..."), controller, PictavoMenus::Preferences, 0, ",",
                          CommandKeyMask));
    // The tag is not needed to carry this command out, since perform picks the installer by the
    // command alone.
    edit.addItem(makeItem(localizedString("Install Plug-ins..."), controller, PictavoMenus::InstallPlugins,
                          PictavoMenus::kInstallPluginsTag));
    view.addItem(MenuItem::separatorItem());
    view.addItem(makeItem(localizedString("Show Info"), controller, PictavoMenus::ShowInfo, 0, "i", CommandKeyMask));
}

void addHelpCommands(Menu& help, PictavoViewController& controller)
{
    // A separator is added just when something stands above it, so an empty Help menu doesn't open
    // with a line.
    if (help.numberOfItems() > 0)
        help.addItem(MenuItem::separatorItem());
    help.addItem(makeItem(localizedString("Kelvane Help"), controller, PictavoMenus::KelvaneHelp));
    help.addItem(makeItem(localizedString("Kelvane Support"), controller, PictavoMenus::Support));

    auto videos = std::make_unique<Menu>(localizedString("Video Tutorials"));
    // The row number is the tag: "Removing Skin Imperfections" gets 4, and perform uses 4 to reach
    // removeSkinClick.
    for (std::size_t i = 0; i < kTutorials.size(); ++i)
        videos->addItem(makeItem(localizedString(kTutorials[i].title), controller, PictavoMenus::TutorialVideo, int(i)));
    // The submenu hangs on a plain item that has no command or action of its own; the submenu is
    // handed over complete.
    auto videosItem = std::make_unique<MenuItem>(localizedString("Video Tutorials"));
    videosItem->setSubmenu(std::move(videos));
    help.addItem(std::move(videosItem));

    help.addItem(MenuItem::separatorItem());
    help.addItem(makeItem(localizedString("Kelvane on Facebook"), controller, PictavoMenus::FacebookPage));
    for (std::size_t i = 0; i < kProEditions.size(); ++i) {
        // Product names are passed as they stand, without localizedString. Tags count up from the
        // first edition's tag, so with 23001 as the first, the third row gets 23003.
        auto item = makeItem(kProEditions[i].title, controller, PictavoMenus::ProEditionLink,
                             PictavoMenus::kFirstProEditionTag + int(i));
        item->setImage(Picture::imageNamed(kProEditions[i].icon));
        help.addItem(std::move(item));
    }
    auto products = std::make_unique<Menu>(localizedString("More Apps"));
    // These tags also start at 0 and overlap the tutorials' tags: 4 is Tintweave here. The
    // differing command number keeps perform in the right table.
    for (std::size_t i = 0; i < kProducts.size(); ++i)
        products->addItem(makeItem(kProducts[i].title, controller, PictavoMenus::ProductLink, int(i)));
    auto productsItem = std::make_unique<MenuItem>(localizedString("More Apps"));
    productsItem->setSubmenu(std::move(products));
    help.addItem(std::move(productsItem));

    help.addItem(MenuItem::separatorItem());
    help.addItem(makeItem(localizedString("Talvik Website"), controller, PictavoMenus::VisitMakerSite));
    help.addItem(makeItem(localizedString("Acknowledgements"), controller, PictavoMenus::Acknowledgements));
    help.addItem(makeItem(localizedString("About Kelvane"), controller, PictavoMenus::About));
}

void installPluginsMenuItemClick(PictavoViewController& controller)
{
    // The installer is a local object and lives no longer than this call.
    TKSPluginsInstallWindow installer("Kelvane Pro", "KelvanePro");
    installer.startForWindow(controller.window());
}

// The result tells whether the command belongs to this group, not whether anything happened. A tag
// outside its table, or a missing info panel or document controller, still gives true.
bool perform(Command command, const MenuItem& item, PictavoViewController& controller)
{
    PictavoWindowCommands& commands = controller.windowCommands();
    const int tag = item.tag();
    switch (command) {
    case PictavoMenus::ImportFromCamera: commands.importItemClick(); return true;
    case PictavoMenus::Preferences: commands.preferencesMenuItemClick(); return true;
    case PictavoMenus::ShowInfo:
        if (TKExifViewController* panel = controller.state().exifViewController.get())
            panel->togglePanel(controller.window());
        return true;
    case PictavoMenus::About: commands.aboutMenuItemClick(); return true;
    case PictavoMenus::InstallPlugins: installPluginsMenuItemClick(controller); return true;
    case PictavoMenus::Acknowledgements: commands.acknowledgementsMenuItemClick(); return true;
    case PictavoMenus::KelvaneHelp: commands.showKelvaneHelp(); return true;
    case PictavoMenus::FacebookPage: commands.likeToFacebookButtonClick(); return true;
    case PictavoMenus::TutorialVideo:
        // The bound comes from the table itself: with 11 rows, tags 0 to 10 run an action and 11
        // does nothing.
        if (tag >= 0 && std::size_t(tag) < kTutorials.size())
            (commands.*kTutorials[std::size_t(tag)].action)();
        return true;
    case PictavoMenus::ProductLink:
        if (tag >= 0 && std::size_t(tag) < kProducts.size())
            (commands.*kProducts[std::size_t(tag)].action)();
        return true;
    case PictavoMenus::ProEditionLink:
        if (tag >= PictavoMenus::kFirstProEditionTag && tag <= PictavoMenus::kLastProEditionTag)
            (commands.*kProEditions[std::size_t(tag - PictavoMenus::kFirstProEditionTag)].action)();
        return true;
    case PictavoMenus::Support: commands.supportMenuItemClick(); return true;
    case PictavoMenus::VisitMakerSite:
        if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
            documents->visitTalvik();
        return true;
    // False leaves the command to the caller, so a command added to this group needs its own case
    // above.
    default: return false;
    }
}

} // namespace PictavoHelpMenus

// Lets the drawing toolbar ask for a video by name, bypassing the tutorial table and its tags. A
// null name is ignored; an empty one that is not null still goes through, because QString tells
// the two apart.
void PictavoViewController::drawingToolbarControllerShowHelpVideoWithName(DrawingToolbarController*,
                                                                          const QString& name)
{
    if (!name.isNull())
        windowCommands().showHelpVideoWithVideoName(name.toStdString());
}
