#pragma once

#include <QStringList>
#include <memory>
#include <optional>

class Event;
class Window;

// What the kit asks of the editor window and application shell, which sit above it: the
// current main window controller's window and tool panel, and the plug-in mode manager's
// launch arguments. The editor installs its implementation at start-up; until then (and in
// tools that have no editor) the defaults answer as if no document were open.
//
// Answers are read on the main thread, except pluginModeArguments(), which image conversions
// read on background queues and must therefore be thread-safe.
class EditorServices
{
public:
    virtual ~EditorServices();

    // The window of the current main window controller; null when no document is open.
    virtual Window* currentMainWindow() const { return nullptr; }
    // The tool panel's selected tab (0 drawing, 1 adjust, 2 retouch); 0 when there is no
    // controller or no tool panel yet.
    virtual unsigned long selectedDrawingToolbarTabIndex() const { return 0; }
    // The plug-in mode manager's launch arguments; nullopt when it has none, in which case
    // the process's own arguments count.
    virtual std::optional<QStringList> pluginModeArguments() const { return std::nullopt; }
    // Tells the current main window controller to refuse (true) or accept again (false) the
    // user's interactions; does nothing when no document is open. Main thread only.
    virtual void setDisabledInteractions(bool) const {}
    // Hands a key-down event to the current main window controller's key handling (the space
    // bar drives its hand tool); does nothing when no document is open.
    virtual void mainWindowControllerKeyDown(const Event&) const {}

    // The installed services (the defaults above when none is). Thread-safe.
    static std::shared_ptr<const EditorServices> shared();
    // Installs `services` (null restores the defaults). Thread-safe.
    static void install(std::shared_ptr<const EditorServices> services);
};
