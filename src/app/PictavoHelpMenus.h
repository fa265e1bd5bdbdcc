#pragma once

#include "app/PictavoMenus.h"

class Menu;
class MenuItem;
class PictavoViewController;

// The commands of the small windows, the tutorial videos and the links: their menu items and
// what each does (through the controller's window commands).
namespace PictavoHelpMenus {

// Adds Import from Camera to File, Preferences and Install Plug-ins to Edit and Show Info to View.
void addWindowCommands(Menu& file, Menu& edit, Menu& view, PictavoViewController& controller);
// Adds to the Help menu: online help, the tutorial videos, the maker's pages, acknowledgements,
// about.
void addHelpCommands(Menu& help, PictavoViewController& controller);

// Installs the plug-in into the host applications found here, telling the outcome in a sheet.
void installPluginsMenuItemClick(PictavoViewController& controller);

// Carries the command out; false for commands that are not these.
bool perform(PictavoMenus::Command command, const MenuItem& item, PictavoViewController& controller);

} // namespace PictavoHelpMenus
