#pragma once

#include "kit/EditorServices.h"

// The kit's view of the editor: the current main window controller's window, tool panel and
// key handling, and the launch arguments as main received them.
class ShellEditorServices : public EditorServices
{
public:
    Window* currentMainWindow() const override;
    unsigned long selectedDrawingToolbarTabIndex() const override;
    std::optional<QStringList> pluginModeArguments() const override;
    void setDisabledInteractions(bool disabled) const override;
    void mainWindowControllerKeyDown(const Event& event) const override;
};
