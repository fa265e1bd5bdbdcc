/*
 * Answers the kit by looking up the document controller's current window controller at each call
 * and forwarding to it, so no pointer is kept that could go stale. Without a current controller
 * the queries give null or 0 and the commands do nothing.
 */
#include "app/ShellEditorServices.h"

#include "app/TKPluginModeManager.h"
#include "app/NGDocumentController.h"
#include "app/PictavoViewController.h"
#include "kit/TKWindow.h"

Window* ShellEditorServices::currentMainWindow() const
{
    PictavoViewController* controller = NGDocumentController::currentController();
    return controller ? controller->window() : nullptr;
}

unsigned long ShellEditorServices::selectedDrawingToolbarTabIndex() const
{
    PictavoViewController* controller = NGDocumentController::currentController();
    return controller ? controller->selectedDrawingToolbarTabIndex() : 0;
}

std::optional<QStringList> ShellEditorServices::pluginModeArguments() const
{
    // The host's arguments when its server gave some, else the launch arguments.
    return TKPluginModeManager::sharedManager().arguments();
}

void ShellEditorServices::setDisabledInteractions(bool disabled) const
{
    if (PictavoViewController* controller = NGDocumentController::currentController())
        controller->setDisabledInteractions(disabled);
}

void ShellEditorServices::mainWindowControllerKeyDown(const Event& event) const
{
    // The result of keyDown is dropped, so the kit does not learn whether the key was used.
    if (PictavoViewController* controller = NGDocumentController::currentController())
        controller->keyDown(event);
}
